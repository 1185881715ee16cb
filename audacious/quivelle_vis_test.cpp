// The Audacious plugins in Audacious itself, on a display of the test's
// own: Debian's audacious, run from a prefix in the test's folder (the
// program copied, its plugin folders linked, the built plugins among them,
// since Audacious finds plugins beside itself), on a D-Bus session of its
// own through which audtool enables Quivelle and drives playback, its
// sound to SDL's silent output. The dock's window is photographed and held
// against quivelle render's pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test/measured.h"
#include "test/run_process.h"
#include "test/temp_folder.h"
#include "test/virtual_display.h"

namespace fs = std::filesystem;

namespace {

const std::string quivelle = "'" QUIVELLE_EXECUTABLE "'";

struct Photo {
    int width = 0, height = 0;
    std::string rgb;
    bool empty() const { return rgb.empty(); }
};

class AudaciousPlugin : public testing::Test {
  public:
    static void SetUpTestSuite() { display = new VirtualDisplay(); }
    static void TearDownTestSuite() { delete display; }

    void SetUp() override {
        const fs::path prefix = folder / "prefix";
        fs::create_directories(prefix / "bin");
        fs::copy_file("/usr/bin/audacious", prefix / "bin/audacious");
        const fs::path plugins = prefix / QUIVELLE_LIBDIR / "audacious";
        for (const auto &kind : fs::directory_iterator(QUIVELLE_AUDACIOUS_PLUGIN_DIR)) {
            fs::create_directories(plugins / kind.path().filename());
            for (const auto &plugin : fs::directory_iterator(kind.path()))
                fs::create_symlink(plugin.path(),
                                   plugins / kind.path().filename() / plugin.path().filename());
        }
        for (const std::string built :
             {QUIVELLE_AUDACIOUS_VIS, QUIVELLE_AUDACIOUS_GTK_VIS, QUIVELLE_AUDACIOUS_EFFECT}) {
            const fs::path path = built;
            fs::create_symlink(path, plugins / path.parent_path().filename() / path.filename());
        }
    }

    std::string song(const std::string &name, const std::string &format,
                     double seconds = 20) const {
        const auto made =
            runProcess("cd '" + folder.string() +
                       "' && ffmpeg -v error -f lavfi -i 'sine=frequency=330:duration=" +
                       std::to_string(seconds) + "' -af 'volume=0.5*(1+sin(3*t)):eval=frame' " +
                       format + " " + name);
        EXPECT_EQ(made.status, 0) << made.err;
        return (folder / name).string();
    }

    // Runs Audacious (its Qt interface, or with `gtk` its GTK one) with
    // `songs`, Quivelle enabled, playing; then `steps`,
    // shell lines that may call audtool and photograph the dock with
    // `photo NAME` (into NAME.xwd); then quits it as a user does, and gives
    // its exit status. `wait_for S` waits until S seconds have played.
    int session(const std::vector<std::string> &songs, const std::string &steps, bool gtk = false) {
        const std::string interface = gtk ? "gtk" : "qt";
        const std::string plugin = gtk ? "quivelle-gtk" : "quivelle";
        std::string list;
        for (const std::string &file : songs)
            list += " '" + file + "'";
        const std::string script =
            "export HOME='" + folder.string() + "' XDG_CONFIG_HOME='" + folder.string() +
            "/config' XDG_RUNTIME_DIR='" + folder.string() + "' DISPLAY=" + display->name() +
            " SDL_AUDIODRIVER=dummy\n"
            "cd '" +
            folder.string() +
            "'\n"
            "prefix/bin/audacious --" +
            interface +
            " -V > audacious.log 2>&1 & pid=$!\n"
            // Audacious answers on D-Bus before it has found its plugins:
            // ready once its interface runs.
            "until audtool --plugin-is-enabled " +
            interface + "ui 2>/dev/null; do kill -0 $pid || exit 90; sleep 0.1; done\n" +
            "audtool --plugin-enable sdlout on && audtool --plugin-enable " + plugin +
            " on && audtool --plugin-is-enabled sdlout && audtool --plugin-is-enabled " + plugin +
            " || exit 91\n"
            "wait_for() { until [ \"$(audtool --current-song-output-length-seconds)\" -ge $1 ]; do "
            "kill -0 $pid || exit 92; sleep 0.05; done; }\n"
            "photo() { w=$(xdotool search --onlyvisible --name '^Quivelle$' | head -1); "
            "[ -n \"$w\" ] && xwd -silent -id $w > $1.xwd; }\n"
            "audtool --playlist-addurl" +
            list + " && audtool --playback-play\n" + steps + "\naudtool --shutdown\nwait $pid\n";
        std::ofstream(folder / "session.sh") << script;
        return runProcess("timeout 120 dbus-run-session -- sh '" +
                          (folder / "session.sh").string() + "' 2>/dev/null")
            .status;
    }

    // The dock's picture in photograph NAME, at the size it says it draws.
    Photo photo(const std::string &name) const {
        std::ifstream log(folder / "audacious.log");
        std::string line, size;
        while (std::getline(log, line))
            if (const size_t at = line.find("Quivelle: drawing at "); at != std::string::npos)
                size = line.substr(at + 21);
        Photo photo;
        const fs::path file = folder / (name + ".xwd");
        if (size.empty() || !fs::exists(file)) return photo;
        sscanf(size.c_str(), "%dx%d", &photo.width, &photo.height);
        const auto window = runProcess(
            "ffprobe -v error -show_entries stream=width,height -of "
            "csv=p=0 '" +
            file.string() + "'");
        int width = 0, height = 0;
        sscanf(window.out.c_str(), "%d,%d", &width, &height);
        // The dock's frame is as wide on every side; its title lies above.
        const int x = (width - photo.width) / 2, y = height - photo.height - x;
        photo.rgb = decodedPixels(file.string(), "rgb24", "",
                                  "-vf crop=" + std::to_string(photo.width) + ":" +
                                      std::to_string(photo.height) + ":" + std::to_string(x) + ":" +
                                      std::to_string(y));
        return photo;
    }

    // quivelle render's pictures of `file` at 60 a second (one a call of
    // the module) at the dock's size, the first `seconds`.
    std::vector<std::string> rendered(const std::string &file, const Photo &size, int seconds) {
        fs::create_directories(folder / "render");
        const auto made =
            runProcess(quivelle + " render --quiet --pixel-scale 1 '" + file + "' --duration " +
                       std::to_string(seconds) + " -o '" + (folder / "render").string() +
                       "/%05d.png' --size " + std::to_string(size.width) + "x" +
                       std::to_string(size.height) + " --fps 60");
        EXPECT_EQ(made.status, 0) << made.err;
        const std::string all =
            decodedPixels((folder / "render").string() + "/*.png", "rgb24", "-pattern_type glob");
        std::vector<std::string> pictures;
        const size_t bytes = static_cast<size_t>(size.width) * size.height * 3;
        for (size_t at = 0; at + bytes <= all.size(); at += bytes)
            pictures.push_back(all.substr(at, bytes));
        return pictures;
    }

    // Drawn rows lit, odd rows black.
    static bool scanlines(const Photo &photo) {
        for (int y = 0; y < photo.height; y++) {
            const std::string row =
                photo.rgb.substr(static_cast<size_t>(y) * photo.width * 3, photo.width * 3);
            const bool dark = row.find_first_not_of('\0') == std::string::npos;
            if (dark != (y % 2 == 1)) return false;
        }
        return true;
    }

    static VirtualDisplay *display;
    TempFolder temp{"audacious"};
    const fs::path folder = temp.path();
};

VirtualDisplay *AudaciousPlugin::display = nullptr;

// Enabled through Audacious's own plugin switch, the dock of the Qt
// interface, or with `gtk` the GTK one, shows, at the moments photographed,
// quivelle render's pictures of those moments, and they move with the
// music; quitting mid-song ends Audacious cleanly.
void expectRendersPictures(AudaciousPlugin *test, bool gtk) {
    const std::string file = test->song("song.wav", "-ac 2 -ar 48000 -c:a pcm_f32le");
    ASSERT_EQ(test->session({file}, "wait_for 2; photo first; wait_for 3; photo second", gtk), 0);
    const Photo first = test->photo("first"), second = test->photo("second");
    ASSERT_FALSE(first.empty() || second.empty());
    const std::vector<std::string> render = test->rendered(file, first, 6);
    EXPECT_NE(std::find(render.begin(), render.end(), first.rgb), render.end());
    EXPECT_NE(std::find(render.begin(), render.end(), second.rgb), render.end());
    EXPECT_NE(first.rgb, second.rgb);
}

TEST_F(AudaciousPlugin, TheDockShowsRendersPicturesAsTheSongPlays) {
    expectRendersPictures(this, false);
}

TEST_F(AudaciousPlugin, TheGtkDockShowsRendersPicturesToo) {
    expectRendersPictures(this, true);
}

// Songs as files carry them (mono at 44.1 kHz, 96 kHz, 16-bit), a seek, a
// pause, the next song, and Quivelle switched off and on again: the
// picture is the module's and moves on after each, and Audacious ends
// cleanly.
TEST_F(AudaciousPlugin, FollowsSeeksPausesSongsAndBeingSwitchedOffAndOn) {
    const std::vector<std::string> songs{song("mono.flac", "-ac 1 -ar 44100"),
                                         song("high.flac", "-ac 2 -ar 96000"),
                                         song("cd.wav", "-ac 2 -ar 44100 -c:a pcm_s16le")};
    ASSERT_EQ(session(songs,
                      "wait_for 1; photo mono\n"
                      "audtool --playback-seek 10; wait_for 11; photo seeked\n"
                      "audtool --playback-pause; photo paused; sleep 0.5; photo still\n"
                      "audtool --playback-play; audtool --playlist-advance; wait_for 1; "
                      "photo high\n"
                      // A new dock: drawn once it says at what size.
                      "drawn=$(grep -c 'drawing at' audacious.log)\n"
                      "audtool --plugin-enable quivelle off; audtool --plugin-enable "
                      "quivelle on; audtool --playlist-advance\n"
                      "until [ $(grep -c 'drawing at' audacious.log) -gt $drawn ]; do "
                      "sleep 0.05; done; wait_for 2; photo cd"),
              0);
    for (const std::string name : {"mono", "seeked", "high", "cd"}) {
        SCOPED_TRACE(name);
        const Photo shown = photo(name);
        ASSERT_FALSE(shown.empty());
        EXPECT_TRUE(scanlines(shown));
    }
    EXPECT_EQ(photo("paused").rgb, photo("still").rgb) << "paused, the picture stands";
    EXPECT_NE(photo("mono").rgb, photo("seeked").rgb);
}

// Switched off and on a hundred times while a song plays (each time a new
// dock, a private copy of the module, the capture enabled again): Audacious
// keeps the memory it had after the first ten, and still shows Quivelle.
TEST_F(AudaciousPlugin, SwitchedOffAndOnAHundredTimesKeepsItsMemory) {
    const std::string toggle =
        "audtool --plugin-enable quivelle off; audtool --plugin-enable quivelle on; ";
    ASSERT_EQ(session({song("song.flac", "-ac 2 -ar 48000", 120)},
                      "wait_for 1\n"
                      "for i in $(seq 10); do " +
                          toggle +
                          "done\n"
                          "grep VmRSS /proc/$pid/status > ten\n"
                          "for i in $(seq 90); do " +
                          toggle +
                          "done\n"
                          "grep VmRSS /proc/$pid/status > hundred\n"
                          // Once more, and shown: drawn once it says at what size.
                          "drawn=$(grep -c 'drawing at' audacious.log)\n" +
                          toggle +
                          "\nuntil [ $(grep -c 'drawing at' audacious.log) -gt $drawn ]; do "
                          "sleep 0.05; done\n"
                          "wait_for $(($(audtool --current-song-output-length-seconds) + 1)); "
                          "photo after"),
              0);
    const auto kilobytes = [&](const std::string &name) {
        std::ifstream in(folder / name);
        std::string label;
        long value = 0;
        in >> label >> value;
        return value;
    };
    EXPECT_GT(kilobytes("ten"), 0);
    EXPECT_LT(kilobytes("hundred"), kilobytes("ten") + 16 * 1024)
        << kilobytes("ten") << " kB after ten";
    EXPECT_TRUE(scanlines(photo("after")));
}

}  // namespace
