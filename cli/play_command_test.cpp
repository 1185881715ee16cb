// quivelle play in a real window on a virtual X display, looked at with
// real X tools: xdotool finds and drives the window, xwd photographs it and
// ffmpeg decodes the photograph.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "test/measured.h"
#include "test/ocr_likeness.h"
#include "test/run_process.h"
#include "test/sound_server.h"
#include "test/temp_folder.h"
#include "test/virtual_display.h"

namespace fs = std::filesystem;

namespace {

const std::string quivelle = "'" QUIVELLE_EXECUTABLE "'";

struct Photo {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
    uint32_t at(int x, int y) const {
        return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
    }
    bool rowBlack(int y) const {
        for (int x = 0; x < width; x++)
            if (at(x, y) != 0) return false;
        return true;
    }
};

class Play : public testing::Test {
  protected:
    // A display of the suite's own.
    static void SetUpTestSuite() { xvfb = new VirtualDisplay(); }
    static void TearDownTestSuite() { delete xvfb; }
    // Under the sanitizers, the window system's libraries, which SDL loads and
    // unloads itself, leave allocations that are not the player's own.
    static std::string env() {
        return "DISPLAY=" + xvfb->name() + " SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 ";
    }
    // Screenshots go to the Pictures folder the XDG user directories name.
    std::string pictures() const { return "XDG_PICTURES_DIR='" + folder.string() + "' "; }

    void TearDown() override { runProcess("kill " + pid + " 2>/dev/null; sleep 0.2"); }

    // Starts quivelle play in the background and waits for its window, the
    // one whose title holds `heard`.
    void start(const std::string &arguments, const std::string &moreEnvironment = "",
               const std::string &heard = "built-in demo") {
        // A shell of its own waits for the player, and keeps its exit
        // status in play.status.
        pid = runProcess("cd '" + folder.string() + "' && { (" + env() + pictures() +
                         moreEnvironment + quivelle + " play " + arguments +
                         " >play.out 2>play.err & echo $! >play.pid; wait $!; echo $? >play.status)"
                         " >/dev/null 2>&1 & while [ ! -s play.pid ]; do sleep 0.01; done; "
                         "cat play.pid; }")
                  .out;
        pid.erase(pid.find_last_not_of('\n') + 1);
        // Searched again and again rather than with one --sync search: a
        // search that meets a window SDL is just creating or destroying can
        // fail outright, and a player under the sanitizers on a busy machine
        // may take many seconds to open its window. Only a shown window is
        // the one that stays: SDL may make the window again while it sets up
        // its renderer.
        std::string searchErrors;
        for (int attempt = 0; attempt < 300 && window.empty(); attempt++) {
            const auto found =
                runProcess(env() + "xdotool search --onlyvisible --name '^Quivelle .+ " + heard +
                           "' | head -1");
            window = found.out.substr(0, found.out.find('\n'));
            searchErrors = found.err;
            if (window.empty() && runProcess("kill -0 " + pid).status != 0) break;
            if (window.empty()) usleep(200000);
        }
        ASSERT_FALSE(window.empty())
            << "no window appeared; xdotool said: " << searchErrors
            << "the player said: " << runProcess("cat '" + folder.string() + "/play.err'").out;
        // Its class, as the desktop entry's StartupWMClass names it.
        EXPECT_EQ(runProcess(env() + "xprop -id " + window + " WM_CLASS").out,
                  "WM_CLASS(STRING) = \"quivelle\", \"quivelle\"\n");
    }

    Photo photograph() {
        const std::string file = (folder / "window.xwd").string();
        const auto taken = runProcess(env() + "xwd -silent -id " + window + " > '" + file + "'");
        EXPECT_EQ(taken.status, 0) << taken.err;
        return decoded(file);
    }

    // A picture file (a photograph, a screenshot) as FFmpeg decodes it.
    static Photo decoded(const std::string &file) {
        const auto size = runProcess(
            "ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + file + "'");
        Photo photo;
        sscanf(size.out.c_str(), "%d,%d", &photo.width, &photo.height);
        const std::string raw = decodedPixels(file, "bgr0");
        photo.pixels.resize(raw.size() / 4);
        std::memcpy(photo.pixels.data(), raw.data(), photo.pixels.size() * 4);
        EXPECT_EQ(photo.pixels.size(), static_cast<size_t>(photo.width) * photo.height);
        return photo;
    }

    // Photographs until the window shows a drawn picture at the given size
    // (the player may still be starting on a busy machine).
    Photo photographDrawn(int width, int height) {
        Photo photo;
        for (int attempt = 0; attempt < 100; attempt++) {
            photo = photograph();
            if (photo.width == width && photo.height == height &&
                drawnRows(photo) == (height + 1) / 2)
                break;
            usleep(200000);
        }
        return photo;
    }

    // Photographs until `wanted` holds of the photograph, for at most 20 s,
    // and gives the last one.
    Photo photographUntil(const std::function<bool(const Photo &)> &wanted) {
        Photo photo = photograph();
        for (int attempt = 0; attempt < 100 && !wanted(photo); attempt++) {
            usleep(200000);
            photo = photograph();
        }
        return photo;
    }
    // A photograph that differs from `before`: the picture has moved.
    Photo photographMoved(const Photo &before) {
        return photographUntil([&](const Photo &p) { return p.pixels != before.pixels; });
    }
    // A photograph the same as the one before it: the picture has stopped.
    Photo photographStill() {
        Photo last = photograph();
        return photographUntil([&](const Photo &p) {
            const bool still = p.pixels == last.pixels;
            last = p;
            return still;
        });
    }

    static int drawnRows(const Photo &photo) {
        int lit = 0;
        for (int y = 0; y < photo.height; y += 2)
            lit += !photo.rowBlack(y);
        return lit;
    }

    void key(const std::string &name) {
        runProcess(env() + "xdotool key --window " + window + " " + name);
    }

    // The screenshot S saves, the first in the Pictures folder, once it is
    // there (written aside, then renamed, it appears whole).
    Photo screenshotSaved() {
        key("s");
        const fs::path saved = folder / "quivelle-0001.png";
        for (int i = 0; i < 100 && !fs::exists(saved); i++)
            usleep(100000);
        EXPECT_TRUE(fs::exists(saved));
        return fs::exists(saved) ? decoded(saved.string()) : Photo{};
    }

    static VirtualDisplay *xvfb;
    TempFolder temp{"play"};
    const fs::path folder = temp.path();
    std::string pid;
    std::string window;
};

VirtualDisplay *Play::xvfb = nullptr;

// The module's scanline look: every odd row black, the even rows a picture.
void expectScanlinePicture(const Photo &photo) {
    int litRows = 0, blackOddRows = 0;
    for (int y = 0; y < photo.height; y++) {
        if (y % 2 == 1)
            blackOddRows += photo.rowBlack(y);
        else
            litRows += !photo.rowBlack(y);
    }
    EXPECT_EQ(blackOddRows, photo.height / 2);
    EXPECT_EQ(litRows, (photo.height + 1) / 2);
}

TEST_F(Play, ShowsTheMovingVisualization) {
    start("--size 320x240 --duration 8");
    const Photo first = photographDrawn(320, 240);
    EXPECT_EQ(first.width, 320);
    EXPECT_EQ(first.height, 240);
    expectScanlinePicture(first);
    const Photo second = photographMoved(first);
    expectScanlinePicture(second);
    EXPECT_NE(first.pixels, second.pixels) << "the picture must move with the music";
}

// The icon the window carries for the task bar is the desktop entry's own
// at 64x64 (the build's PNG of Quivelle's SVG), pixel for pixel, as
// _NET_WM_ICON holds it: width, height, then ARGB.
TEST_F(Play, TheWindowShowsTheDesktopEntrysIcon) {
    start("--size 320x240 --duration 8");
    const auto property = runProcess(env() + "xprop -id " + window + " -notype 32c _NET_WM_ICON");
    ASSERT_EQ(property.status, 0) << property.err;
    std::vector<uint32_t> carried;
    const char *cursor = std::strchr(property.out.c_str(), '=');
    ASSERT_NE(cursor, nullptr) << property.out;
    char *end = nullptr;
    for (cursor++;; cursor = end + 1) {
        carried.push_back(static_cast<uint32_t>(std::strtoul(cursor, &end, 10)));
        if (*end != ',') break;
    }
    const std::string raw = decodedPixels(QUIVELLE_ICON_64, "bgra");
    std::vector<uint32_t> expected = {64, 64};
    expected.resize(2 + raw.size() / 4);
    std::memcpy(expected.data() + 2, raw.data(), raw.size());
    ASSERT_EQ(carried.size(), expected.size()) << property.out.substr(0, 200);
    EXPECT_TRUE(carried == expected) << "the window's icon is not the desktop entry's";
}

TEST_F(Play, PictureFollowsTheWindowSize) {
    start("--size 320x240 --duration 12");
    photographDrawn(320, 240);
    runProcess(env() + "xdotool windowsize " + window + " 400 300");
    const Photo photo = photographDrawn(400, 300);
    EXPECT_EQ(photo.width, 400);
    EXPECT_EQ(photo.height, 300);
    expectScanlinePicture(photo);  // drawn at 400x300, not a stretched 320x240
}

TEST_F(Play, KeysPauseSaveAndQuit) {
    start("--size 160x120 --duration 20");
    photographDrawn(160, 120);
    key("space");
    // Once two photographs agree the pause has come; then, watched for a
    // while, the picture stands still.
    const Photo paused = photographStill();
    usleep(700000);
    EXPECT_EQ(photograph().pixels, paused.pixels) << "paused, the picture stands still";
    key("s");
    key("s");
    for (int i = 0; i < 100 && !fs::exists(folder / "quivelle-0002.png"); i++)
        usleep(100000);
    key("q");
    EXPECT_EQ(runProcess("for i in $(seq 50); do kill -0 " + pid +
                         " 2>/dev/null || exit 0; sleep 0.1; done; exit 1")
                  .status,
              0)
        << "q quits";
    EXPECT_TRUE(fs::exists(folder / "quivelle-0001.png"));
    EXPECT_TRUE(fs::exists(folder / "quivelle-0002.png"));
    const auto size =
        runProcess("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" +
                   (folder / "quivelle-0001.png").string() + "'");
    EXPECT_EQ(size.out, "160,120\n");
}

// A termination request or a closed terminal ends the player as it ends
// every command: by the signal, 128 + its number to the shell, not as if Q
// had been pressed.
TEST_F(Play, ASignalEndsItAsInterrupted) {
    for (const char *signal : {"TERM", "HUP"}) {
        SCOPED_TRACE(signal);
        fs::remove(folder / "play.status");
        fs::remove(folder / "play.pid");
        window.clear();
        start("--size 160x120 --duration 20");
        photographDrawn(160, 120);
        runProcess("kill -" + std::string(signal) + " " + pid);
        const auto status = runProcess("cd '" + folder.string() +
                                       "' && while [ ! -s play.status ]; do sleep 0.05; done; "
                                       "cat play.status");
        EXPECT_EQ(status.out, std::string(signal) == "TERM" ? "143\n" : "129\n");
    }
}

TEST_F(Play, WithoutSoundDeviceWarnsOnceAndStillShows) {
    // Long enough to be photographed while the machine is busy with the rest
    // of the suite; the test then waits for the player to finish on its own.
    start("--size 160x120 --duration 15", "SDL_AUDIODRIVER=none ");
    expectScanlinePicture(photographDrawn(160, 120));
    runProcess("while kill -0 " + pid + " 2>/dev/null; do sleep 0.1; done");
    const std::string err = runProcess("cat '" + (folder / "play.err").string() + "'").out;
    EXPECT_NE(err.find("warning: no audio output"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// On a display of 16 bits a pixel, the window's surface is not in the
// module's format: the picture goes through a texture of SDL's software
// renderer instead, locked and drawn into, and a screenshot reads back what
// the window shows.
class PlayOnSixteenBitDisplay : public Play {
  protected:
    static void SetUpTestSuite() { xvfb = new VirtualDisplay(16); }
};

TEST_F(PlayOnSixteenBitDisplay, DrawsThroughATextureAndSavesWhatItShows) {
    start("--size 160x120 --duration 20");
    const Photo first = photographDrawn(160, 120);
    expectScanlinePicture(first);
    EXPECT_NE(photographMoved(first).pixels, first.pixels)
        << "the picture must move with the music";
    const Photo screenshot = screenshotSaved();
    EXPECT_EQ(screenshot.width, 160);
    EXPECT_EQ(screenshot.height, 120);
    expectScanlinePicture(screenshot);
}

// Live sound from a sound server of the test's own, set up as a desktop is:
// the default recording device a microphone, and the music played on the
// default playback device, heard on that device's monitor. A second device
// whose name holds the first's has a monitor that hears nothing.
class PlayInput : public Play {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.running()) << "pulseaudio did not start";
        runProcess(server.environment() + "pactl set-default-sink speakers && " +
                   server.environment() + "pactl set-default-source microphone");
        tone = (folder / "tone.wav").string();
        const auto made = runProcess(
            "ffmpeg -v error -f lavfi -i 'sine=frequency=110:beep_factor=4:duration=3' "
            "-ac 2 -ar 48000 '" +
            tone + "'");
        ASSERT_EQ(made.status, 0) << made.err;
    }

    std::string listening() const { return server.environment() + "SDL_AUDIODRIVER=pulseaudio "; }

    // Photographs taken half a second apart, for as long as `seconds`.
    std::vector<Photo> watch(double seconds) {
        std::vector<Photo> photos;
        for (double at = 0; at < seconds; at += 0.5) {
            photos.push_back(photograph());
            usleep(500000);
        }
        return photos;
    }

    static int changes(const std::vector<Photo> &photos) {
        int changed = 0;
        for (size_t i = 1; i < photos.size(); i++)
            changed += photos[i].pixels != photos[i - 1].pixels;
        return changed;
    }

    SoundServer server{
        folder,
        {"module-null-sink sink_name=speakers sink_properties=device.description=Test-Speakers",
         "module-null-sink sink_name=speakers2 "
         "sink_properties=device.description=Test-Speakers-Two",
         "module-null-source source_name=microphone description=Test-Microphone"}};
    std::string tone;
};

TEST_F(PlayInput, ListsTheDevicesWithTheMonitorsMarked) {
    const auto listed = runProcess(env() + listening() + quivelle + " play --list-devices");
    EXPECT_EQ(listed.status, 0) << listed.err;
    for (const char *line :
         {"playback   Test-Speakers (default)\n", "playback   Test-Speakers-Two\n",
          "monitor    Monitor of Test-Speakers (default)\n",
          "monitor    Monitor of Test-Speakers-Two\n", "recording  Test-Microphone (default)\n"})
        EXPECT_NE(listed.out.find(line), std::string::npos) << line << "in:\n" << listed.out;
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 5) << listed.out;
}

TEST_F(PlayInput, ListensToWhatTheDesktopPlays) {
    start("--input --size 160x120 --duration 40", listening(), "Monitor of Test-Speakers$");
    const Photo before = photographDrawn(160, 120);
    expectScanlinePicture(before);
    EXPECT_EQ(changes(watch(1.5)), 0) << "before the music, the picture stands still";

    const std::string played = (folder / "played").string();
    runProcess("(" + server.environment() + "paplay '" + tone + "'; touch '" + played +
               "') >/dev/null 2>&1 &");
    photographMoved(before);
    const std::vector<Photo> playing = watch(2);
    EXPECT_EQ(changes(playing), static_cast<int>(playing.size()) - 1)
        << "the picture moves with the music";
    runProcess("for i in $(seq 100); do [ -e '" + played + "' ] && exit 0; sleep 0.1; done");
    photographStill();  // the levels fall away over a second and a bit
    EXPECT_EQ(changes(watch(1.5)), 0) << "after the music, the picture stands still";
    const std::string err = runProcess("cat '" + (folder / "play.err").string() + "'").out;
    EXPECT_EQ(err, "");
}

TEST_F(PlayInput, ListensToADeviceNamedByAPartOfItsName) {
    start("--input-device test-micro --size 160x120 --duration 20", listening(),
          "Test-Microphone$");
    expectScanlinePicture(photographDrawn(160, 120));

    const auto several =
        runProcess(env() + listening() + quivelle + " play --input-device speakers --duration 1");
    EXPECT_EQ(several.status, 1);
    EXPECT_EQ(several.err,
              "quivelle: --input-device 'speakers': matches 2 devices, 'Monitor of "
              "Test-Speakers', 'Monitor of Test-Speakers-Two'; give more of the name\n");
}

// A sound driver that knows no monitors (SDL's dummy, as ALSA): --input
// says so once and listens to the default recording device.
TEST_F(Play, InputWithoutAMonitorListensToTheRecordingDevice) {
    start("--input --size 160x120 --duration 15", "", "default recording device$");
    expectScanlinePicture(photographDrawn(160, 120));
    key("q");
    runProcess("while kill -0 " + pid + " 2>/dev/null; do sleep 0.1; done");
    EXPECT_EQ(runProcess("cat '" + (folder / "play.err").string() + "'").out,
              "quivelle: warning: --input: no monitor of the default playback device; listening "
              "to the default recording device\n");
}

// A song is decoded as it plays: an hour holds what three minutes hold.
TEST_F(Play, MemoryStaysTheSameForASongOfAnyLength) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers keep freed memory for a while";
#endif
    const auto peak = [&](const std::string &seconds) {
        const std::string song = seconds + ".flac";
        const auto made = runProcess("cd '" + folder.string() +
                                     "' && ffmpeg -v error -f lavfi -i anullsrc=r=48000:cl=stereo "
                                     "-t " +
                                     seconds + " " + song);
        EXPECT_EQ(made.status, 0) << made.err;
        return peakKilobytes("cd '" + folder.string() + "' && " + env() + quivelle + " play " +
                             song + " --duration 3 --size 160x120");
    };
    const long threeMinutes = peak("180");
    const long anHour = peak("3600");
    EXPECT_LT(anHour, threeMinutes * 13 / 10) << threeMinutes << " KB for three minutes";
}

// A live stream on standard input: the window opens while the sound is
// still coming, and the picture moves with it.
TEST_F(Play, ALiveStreamShowsAsItComes) {
    ASSERT_EQ(mkfifo((folder / "live").c_str(), 0600), 0);
    // ffmpeg opens the FIFO itself, once the player opens its end.
    runProcess("cd '" + folder.string() +
               "' && ffmpeg -v error -y -re -f lavfi -i sine=frequency=300 -af "
               "'volume=0.5*(1+sin(5*t)):eval=frame' -ac 2 -t 20 -f wav live "
               "</dev/null >/dev/null 2>&1 &");
    start("- --size 160x120 --duration 12 < live", "", "standard input");
    const Photo first = photographDrawn(160, 120);
    expectScanlinePicture(first);
    EXPECT_NE(photographMoved(first).pixels, first.pixels)
        << "the picture must move with the stream";
}

// Right seeks 5 s on: three presses into a 20-s song end it about 15 s early.
TEST_F(Play, SeekingMovesThroughTheSong) {
    const auto made = runProcess("cd '" + folder.string() +
                                 "' && ffmpeg -v error -f lavfi -i sine=duration=20 -ac 2 "
                                 "song.flac");
    ASSERT_EQ(made.status, 0) << made.err;
    start("song.flac --size 160x120 --duration 60", "", "song.flac");
    photographDrawn(160, 120);
    for (int press = 0; press < 3; press++)
        key("Right");
    // Ended by the song, not by --duration: well before the 20 s it lasts.
    EXPECT_EQ(runProcess("for i in $(seq 120); do kill -0 " + pid +
                         " 2>/dev/null || exit 0; sleep 0.1; done; exit 1")
                  .status,
              0)
        << "the song should have ended 12 s after the seeks";
}

// What plays, at a glance: the window's title is the song's from its tags;
// a mouse move shows its name, its position and length over the bottom of
// the picture for a few seconds; paused, they stay with a pause mark. A
// screenshot is the module's picture alone.
TEST_F(Play, TheSongShowsOverThePictureButNotInScreenshots) {
    const auto made = runProcess("cd '" + folder.string() +
                                 "' && ffmpeg -v error -f lavfi -i sine=duration=45 -ac 2 "
                                 "-metadata title='Night Drive' -metadata artist='Example Band' "
                                 "song.flac");
    ASSERT_EQ(made.status, 0) << made.err;
    start("song.flac --size 640x360", "", "Night Drive$");
    EXPECT_EQ(runProcess(env() + "xdotool getwindowname " + window).out,
              "Quivelle \xe2\x80\x94 Example Band \xe2\x80\x94 Night Drive\n");
    const Photo clean = photographDrawn(640, 360);
    expectScanlinePicture(clean);

    // The band of rows it covers: some odd row there is lit.
    const int bandTop = 360 - 51;
    const auto covered = [&](const Photo &photo) {
        if (photo.height != 360) return false;
        for (int y = bandTop | 1; y < 360; y += 2)
            if (!photo.rowBlack(y)) return true;
        return false;
    };
    // What tesseract reads in the band of the last photograph, dark on
    // light and tripled in size.
    const auto read = [&] {
        const std::string band = (folder / "band.png").string();
        runProcess("ffmpeg -v error -y -i '" + (folder / "window.xwd").string() +
                   "' -vf \"crop=640:51:0:" + std::to_string(bandTop) +
                   ",format=gray,negate,scale=iw*3:ih*3\" '" + band + "'");
        return runProcess("tesseract '" + band + "' - --psm 7 2>/dev/null").out;
    };
    // White pixels left of the name, where the pause mark goes.
    const auto marked = [&](const Photo &photo) {
        int white = 0;
        for (int y = bandTop; y < bandTop + 30; y++)
            for (int x = 0; x < 22; x++)
                white += photo.at(x, y) == 0xFFFFFF;
        return white > 20;
    };

    runProcess(env() + "xdotool mousemove --window " + window + " 300 100 mousemove --window " +
               window + " 320 120");
    const Photo shown = photographUntil(covered);
    ASSERT_TRUE(covered(shown)) << "a mouse move shows what plays";
    // The name, the position's minute and the length, as OCR reads them:
    // it may miss a stroke.
    const std::string text = read();
    EXPECT_GE(likeness(text, "Example Band \u2014 Night Drive 0:0 / 0:45"), 0.85) << text;
    EXPECT_FALSE(marked(shown));
    for (int y = 0; y < bandTop; y++)
        ASSERT_EQ(shown.rowBlack(y), y % 2 == 1) << "only the band is covered, at row " << y;
    EXPECT_FALSE(covered(photographUntil([&](const Photo &p) { return !covered(p); })))
        << "a few seconds later it is gone";

    key("space");
    const Photo paused = photographUntil(covered);
    EXPECT_TRUE(covered(paused)) << "paused, it shows";
    EXPECT_TRUE(marked(paused)) << "with the pause mark";
    const Photo screenshot = screenshotSaved();
    ASSERT_EQ(screenshot.height, 360);
    expectScanlinePicture(screenshot);
    const Photo still = photograph();
    EXPECT_TRUE(covered(still)) << "it stays while paused";
    for (int y = 0; y < bandTop; y++)
        for (int x = 0; x < 640; x++)
            ASSERT_EQ(still.at(x, y), screenshot.at(x, y)) << "the screenshot is what shows";
}

// A playlist is no song in the window either.
TEST_F(Play, APlaylistIsRefused) {
    std::ofstream(folder / "song.mp3")
        << "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nother.flac\n#EXT-X-ENDLIST\n";
    const auto result = runProcess("cd '" + folder.string() + "' && " + env() + quivelle +
                                   " play song.mp3 --duration 3");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("song.mp3: is a playlist"), std::string::npos) << result.err;
}

TEST(PlayWithoutDisplay, PointsToRender) {
    const auto result =
        runProcess("env -u DISPLAY -u WAYLAND_DISPLAY " + quivelle + " play --duration 1");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("no display"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("quivelle render"), std::string::npos) << result.err;
}

}  // namespace
