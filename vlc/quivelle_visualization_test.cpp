// The VLC plugin in VLC itself: libvlc (which, unlike the vlc program,
// runs as root, as the suite does) plays songs with --audio-visual=quivelle
// from the built plugin folder, and VLC's scene filter writes every
// picture its video output shows; they are held against quivelle render's.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <vlc/vlc.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "test/measured.h"
#include "test/run_process.h"
#include "test/temp_folder.h"

namespace fs = std::filesystem;

namespace {

const std::string quivelle = "'" QUIVELLE_EXECUTABLE "'";
constexpr int width = 160, height = 100;

class VlcPlugin : public testing::Test {
  protected:
    void SetUp() override {
        setenv("VLC_PLUGIN_PATH", QUIVELLE_VLC_PLUGIN_DIR, 1);
        // VLC keeps its settings and caches under these, which are the test's.
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }

    // Waits, for at most a minute, until `done()` holds.
    static void waitUntil(const std::function<bool()> &done) {
        for (int i = 0; i < 1200 && !done(); i++)
            usleep(50000);
    }

    std::string song(const std::string &name, const std::string &format) const {
        const auto made = runProcess("cd '" + folder.string() +
                                     "' && ffmpeg -v error -f lavfi -i "
                                     "'sine=frequency=330:duration=4' -af "
                                     "'volume=0.5*(1+sin(3*t)):eval=frame' " +
                                     format + " " + name);
        EXPECT_EQ(made.status, 0) << made.err;
        return (folder / name).string();
    }

    // Plays `file` in libvlc with Quivelle, its pictures into `scenes`;
    // `during(player)` runs once it plays, before it is left to end.
    void play(const std::string &file, const std::string &scenes,
              const std::function<void(libvlc_media_player_t *)> &during = {}) {
        fs::create_directories(folder / scenes);
        const std::string path = (folder / scenes).string();
        const std::string size[] = {"--quivelle-width=" + std::to_string(width),
                                    "--quivelle-height=" + std::to_string(height),
                                    "--scene-path=" + path};
        const char *arguments[] = {"--no-plugins-cache",
                                   "--audio-visual=quivelle",
                                   size[0].c_str(),
                                   size[1].c_str(),
                                   "--video-filter=scene",
                                   size[2].c_str(),
                                   "--scene-format=png",
                                   "--scene-ratio=1",
                                   "--vout=dummy",
                                   "--aout=dummy",
                                   "--quiet"};
        libvlc_instance_t *vlc = libvlc_new(std::size(arguments), arguments);
        ASSERT_NE(vlc, nullptr);
        libvlc_media_t *media = libvlc_media_new_path(vlc, file.c_str());
        libvlc_media_player_t *player = libvlc_media_player_new_from_media(media);
        libvlc_media_release(media);
        libvlc_media_player_play(player);
        waitUntil([&] { return libvlc_media_player_get_time(player) > 0; });
        if (during) during(player);
        waitUntil([&] {
            const libvlc_state_t state = libvlc_media_player_get_state(player);
            return state == libvlc_Ended || state == libvlc_Error || state == libvlc_Stopped;
        });
        EXPECT_NE(libvlc_media_player_get_state(player), libvlc_Error);
        libvlc_media_player_release(player);
        libvlc_release(vlc);
    }

    // The pictures of a folder, in the order of their names, decoded by one
    // ffmpeg to B, G, R, A bytes.
    std::vector<std::string> pictures(const std::string &subfolder) const {
        const std::string all =
            decodedPixels((folder / subfolder).string() + "/*.png", "bgra", "-pattern_type glob");
        const size_t size = static_cast<size_t>(width) * height * 4;
        std::vector<std::string> decoded;
        for (size_t at = 0; at + size <= all.size(); at += size)
            decoded.push_back(all.substr(at, size));
        return decoded;
    }

    // quivelle render's pictures of the same song at VLC's 30 frames a second.
    std::vector<std::string> rendered(const std::string &file) {
        fs::create_directories(folder / "render");
        const auto made =
            runProcess(quivelle + " render --quiet --pixel-scale 1 '" + file + "' -o '" +
                       (folder / "render").string() + "/%05d.png' --size " + std::to_string(width) +
                       "x" + std::to_string(height) + " --fps 30");
        EXPECT_EQ(made.status, 0) << made.err;
        return pictures("render");
    }

    // Which of render's pictures each shown one is, or -1: the first at or
    // after the one before (a tone comes back to pictures it showed).
    static std::vector<int> framesShown(const std::vector<std::string> &shown,
                                        const std::vector<std::string> &render) {
        std::vector<int> frames;
        auto from = render.begin();
        for (const std::string &picture : shown) {
            auto found = std::find(from, render.end(), picture);
            if (found == render.end()) {
                found = std::find(render.begin(), from, picture);
                if (found == from) found = render.end();
            }
            frames.push_back(found == render.end() ? -1 : static_cast<int>(found - render.begin()));
            if (found != render.end()) from = found;
        }
        return frames;
    }

    // Drawn rows lit, odd rows black: the module's picture, not a blend of one.
    static bool scanlines(const std::string &picture) {
        const auto dark = [&](int y) {
            for (size_t at = static_cast<size_t>(y) * width * 4, x = 0; x < width; x++, at += 4)
                if (picture[at] || picture[at + 1] || picture[at + 2]) return false;
            return true;
        };
        for (int y = 0; y < height; y++)
            if (dark(y) != (y % 2 == 1)) return false;
        return true;
    }

    TempFolder temp{"vlc"};
    const fs::path folder = temp.path();
};

// A song at the analysis' own rate: VLC's pictures are quivelle render's,
// frame for frame, in order, moving with the music.
TEST_F(VlcPlugin, ShowsRendersPicturesInStepWithTheSound) {
    const std::string file = song("song.wav", "-ac 2 -ar 48000 -c:a pcm_f32le");
    const std::vector<std::string> render = rendered(file);
    ASSERT_EQ(render.size(), 120u);
    play(file, "shown");
    const std::vector<int> frames = framesShown(pictures("shown"), render);
    ASSERT_GT(frames.size(), 60u);
    for (size_t i = 0; i < frames.size(); i++) {
        ASSERT_GE(frames[i], 0) << "picture " << i << " is none of render's";
        if (i > 0) {
            EXPECT_GE(frames[i], frames[i - 1]) << "picture " << i;
        }
    }
    EXPECT_GT(std::set<int>(frames.begin(), frames.end()).size(), 60u);
}

// Sound as files carry it, which VLC converts and resamples for the plugin:
// mono, 44.1 and 96 kHz, 16-bit. The pictures have the scanlines and move.
TEST_F(VlcPlugin, TakesEveryRateAndLayout) {
    for (const auto &[name, format] : std::vector<std::pair<std::string, std::string>>{
             {"mono.flac", "-ac 1 -ar 44100"},
             {"high.flac", "-ac 2 -ar 96000"},
             {"cd.wav", "-ac 2 -ar 44100 -c:a pcm_s16le"}}) {
        SCOPED_TRACE(name);
        play(song(name, format), name + "-shown");
        const std::vector<std::string> shown = pictures(name + "-shown");
        ASSERT_GT(shown.size(), 60u);
        EXPECT_TRUE(scanlines(shown[40]));
        EXPECT_NE(shown[20], shown[60]);
    }
}

// Seeking, pausing and stopping mid-song: the pictures after a seek start
// the clock again and move on, and nothing crashes or hangs.
TEST_F(VlcPlugin, SeeksPausesAndStopsMidSong) {
    const std::string file = song("song.flac", "-ac 2 -ar 48000");
    play(file, "seeked", [](libvlc_media_player_t *player) {
        waitUntil([&] { return libvlc_media_player_get_time(player) >= 500; });
        libvlc_media_player_set_time(player, 2500);
        waitUntil([&] { return libvlc_media_player_get_time(player) >= 2700; });
        libvlc_media_player_set_pause(player, 1);
        waitUntil([&] { return libvlc_media_player_get_state(player) == libvlc_Paused; });
        libvlc_media_player_set_pause(player, 0);
    });
    const std::vector<std::string> seeked = pictures("seeked");
    ASSERT_GT(seeked.size(), 20u);
    EXPECT_NE(seeked[seeked.size() / 2], seeked.back());
    play(file, "stopped", [](libvlc_media_player_t *player) {
        waitUntil([&] { return libvlc_media_player_get_time(player) >= 800; });
        libvlc_media_player_stop(player);
    });
    EXPECT_GT(pictures("stopped").size(), 5u);
}

// The module's life, a hundred times over in one VLC: each song played
// opens the plugin (a private copy of the module, its thread, its video
// output) and closes it. Memory stays where it was after the first ten.
TEST_F(VlcPlugin, OpenedAndClosedAHundredTimesKeepsItsMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers keep freed memory for a while";
#endif
    const std::string file = song("short.wav", "-ac 2 -ar 48000 -t 0.3");
    const char *arguments[] = {"--no-plugins-cache",
                               "--audio-visual=quivelle",
                               "--quivelle-width=320",
                               "--quivelle-height=200",
                               "--vout=dummy",
                               "--aout=dummy",
                               "--quiet"};
    libvlc_instance_t *vlc = libvlc_new(std::size(arguments), arguments);
    ASSERT_NE(vlc, nullptr);
    const auto resident = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
        return 0L;
    };
    long afterTen = 0;
    for (int round = 0; round < 100; round++) {
        libvlc_media_t *media = libvlc_media_new_path(vlc, file.c_str());
        libvlc_media_player_t *player = libvlc_media_player_new_from_media(media);
        libvlc_media_release(media);
        libvlc_media_player_play(player);
        waitUntil([&] {
            const libvlc_state_t state = libvlc_media_player_get_state(player);
            return state == libvlc_Ended || state == libvlc_Error;
        });
        libvlc_media_player_release(player);
        if (round == 9) afterTen = resident();
    }
    const long afterHundred = resident();
    libvlc_release(vlc);
    EXPECT_LT(afterHundred, afterTen + 8 * 1024) << afterTen << " kB after ten";
}

}  // namespace
