// The Kodi add-on in Kodi itself: Debian's kodi on a display of the test's
// own with Mesa's software OpenGL, its home (and so its add-on folder, which
// holds a link to the built add-on) in the test's folder, its sound to a
// PulseAudio server of the test's own, driven through its JSON-RPC port as
// a remote control drives it; its own screenshot action photographs the
// full-screen visualisation.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test/measured.h"
#include "test/run_process.h"
#include "test/sound_server.h"
#include "test/temp_folder.h"
#include "test/virtual_display.h"

namespace fs = std::filesystem;

namespace {

// Kodi's JSON-RPC over TCP, on a port of the test's own (advancedsettings.xml
// says which), so that no other Kodi on the machine is reached.
int rpcPort = 0;

// A port free now on the loopback interface.
int freePort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                       getsockname(probe, reinterpret_cast<sockaddr *>(&address), &size) == 0;
    close(probe);
    return bound ? ntohs(address.sin_port) : 0;
}

// One JSON-RPC call to Kodi: the reply to it (Kodi's notifications, which
// come on the same connection, are passed over), or "" when Kodi did not
// answer.
std::string call(const std::string &method, const std::string &params = "{}") {
    const int connection = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(rpcPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{10, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string reply;
    if (connect(connection, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        const std::string request =
            R"({"jsonrpc":"2.0","id":1,"method":")" + method + R"(","params":)" + params + "}";
        if (send(connection, request.data(), request.size(), 0) ==
            static_cast<ssize_t>(request.size())) {
            // Whole objects, by their braces outside strings.
            std::string object;
            int depth = 0;
            bool quoted = false, escaped = false;
            char c;
            while (recv(connection, &c, 1, 0) == 1) {
                object += c;
                if (quoted) {
                    escaped = !escaped && c == '\\';
                    if (c == '"' && !escaped) quoted = false;
                    if (c != '\\') escaped = false;
                    continue;
                }
                if (c == '"') quoted = true;
                if (c == '{') depth++;
                if (c == '}' && --depth == 0) {
                    if (object.find("\"id\":1") != std::string::npos) {
                        reply = object;
                        break;
                    }
                    object.clear();
                }
            }
        }
    }
    close(connection);
    return reply;
}

// Waits until `done()` holds, for at most `limit` by the clock (a loaded
// Kodi may take seconds to answer each call): whether it came to hold.
bool waitUntil(const std::function<bool()> &done,
               std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The window Kodi shows, as GUI.GetProperties answers.
std::string currentWindow() {
    return call("GUI.GetProperties", R"({"properties":["currentwindow"]})");
}

struct Photo {
    int width = 0, height = 0;
    std::string rgb;
};

class KodiAddon : public testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(home / ".kodi/addons");
        fs::create_directories(home / ".kodi/userdata");
        rpcPort = freePort();
        ASSERT_NE(rpcPort, 0);
        std::ofstream(home / ".kodi/userdata/advancedsettings.xml")
            << "<advancedsettings><jsonrpc><tcpport>" << rpcPort
            << "</tcpport></jsonrpc></advancedsettings>\n";
        fs::create_symlink(QUIVELLE_KODI_ADDON_DIR, home / ".kodi/addons/visualization.quivelle");
        fs::create_directories(folder / "shots");
        ASSERT_TRUE(sound.running());
        ASSERT_FALSE(display.name().empty());
        pid = runProcess("cd '" + folder.string() + "' && " + sound.environment() + "HOME='" +
                         home.string() + "' KODI_AE_SINK=PULSE DISPLAY=" + display.name() +
                         " kodi > kodi.out 2>&1 & echo $!")
                  .out;
        pid.erase(pid.find_last_not_of('\n') + 1);
        ASSERT_TRUE(waitUntil([] { return !call("JSONRPC.Ping").empty(); }))
            << runProcess("tail -20 '" + (folder / "kodi.out").string() + "'").out;
        // Kodi asks, at its first start, whether to enable each add-on the
        // system installed: each is declined, and Quivelle enabled below.
        int quiet = 0;  // polls since the last question
        waitUntil([&quiet] {
            if (currentWindow().find("\"id\":10100") != std::string::npos) {
                call("Input.Back");
                quiet = 0;
                return false;
            }
            return ++quiet > 20;
        });
    }
    void TearDown() override {
        call("Application.Quit");
        if (!waitUntil([&] { return runProcess("kill -0 " + pid + " 2>/dev/null").status != 0; }))
            runProcess("kill -9 " + pid);
    }

    std::string song(const std::string &name, const std::string &format) const {
        const auto made =
            runProcess("cd '" + folder.string() +
                       "' && ffmpeg -v error -f lavfi -i 'sine=frequency=330:duration=30' -af "
                       "'volume=0.5*(1+sin(3*t)):eval=frame' " +
                       format + " " + name);
        EXPECT_EQ(made.status, 0) << made.err;
        return (folder / name).string();
    }

    // Plays `file` and waits until `seconds` of it are heard.
    static void playUntil(const std::string &file, int seconds) {
        call("Player.Open", R"({"item":{"file":")" + file + R"("}})");
        heardUntil(seconds);
    }
    static void heardUntil(int seconds) {
        waitUntil([&] {
            const std::string time =
                call("Player.GetProperties", R"({"playerid":0,"properties":["time"]})");
            const size_t at = time.find("\"seconds\":");
            return at != std::string::npos && std::stoi(time.substr(at + 10)) >= seconds;
        });
    }

    // Kodi's own screenshot of what it shows, a band of rows away from its
    // on-screen texts, as RGB.
    Photo screenshot() {
        const size_t before = std::distance(fs::directory_iterator(folder / "shots"), {});
        call("Input.ExecuteAction", R"({"action":"screenshot"})");
        waitUntil([&] {
            return static_cast<size_t>(
                       std::distance(fs::directory_iterator(folder / "shots"), {})) > before;
        });
        std::vector<fs::path> shots;
        for (const auto &entry : fs::directory_iterator(folder / "shots"))
            shots.push_back(entry.path());
        std::sort(shots.begin(), shots.end());
        Photo photo;
        if (shots.empty()) return photo;
        // Kodi writes it aside and renames it: whole once it is there.
        const auto size = runProcess(
            "ffprobe -v error -show_entries stream=width,height -of "
            "csv=p=0 '" +
            shots.back().string() + "'");
        int width = 0, height = 0;
        sscanf(size.out.c_str(), "%d,%d", &width, &height);
        photo.width = width;
        photo.height = height / 4;
        photo.rgb =
            decodedPixels(shots.back().string(), "rgb24", "",
                          "-vf crop=" + std::to_string(width) + ":" + std::to_string(photo.height) +
                              ":0:" + std::to_string(height / 4 & ~1));
        return photo;
    }

    // Screenshots until one is the module's picture, for at most half a
    // minute: a visualisation Kodi has just started, or started again for a
    // song in another format, is black until its first sound comes.
    Photo moduleScreenshot() {
        Photo photo;
        waitUntil(
            [&] {
                photo = screenshot();
                return scanlines(photo);
            },
            std::chrono::seconds(30));
        return photo;
    }

    // Kodi's full-screen visualisation, asked for until it shows: the first
    // asking may come before Kodi has taken the song in. Asked for as full
    // screen on, which Kodi does nothing about once it is full screen, and
    // not by the toggling action, which a retry while a loaded Kodi is still
    // switching would switch back.
    static bool showFullScreen() {
        const auto shown = [] { return currentWindow().find("\"id\":12006") != std::string::npos; };
        return waitUntil([&] {
            if (shown()) return true;
            call("GUI.SetFullscreen", R"({"fullscreen":true})");
            return waitUntil(shown, std::chrono::seconds(10));
        });
    }

    // What Kodi shows and said last, for a failure's message.
    std::string state() const {
        return currentWindow() + "\n" +
               call("Player.GetProperties", R"({"playerid":0,"properties":["time","speed"]})") +
               "\n" + runProcess("tail -30 '" + (home / ".kodi/temp/kodi.log").string() + "'").out;
    }

    // The module's picture: its drawn rows lit, its odd rows black, one
    // texel a pixel.
    static bool scanlines(const Photo &photo) {
        if (photo.rgb.empty()) return false;
        for (int y = 0; y < photo.height; y++) {
            const std::string row =
                photo.rgb.substr(static_cast<size_t>(y) * photo.width * 3, photo.width * 3);
            if ((row.find_first_not_of('\0') == std::string::npos) != (y % 2 == 1)) return false;
        }
        return true;
    }

    TempFolder temp{"kodi"};
    const fs::path folder = temp.path();
    const fs::path home = folder / "home";
    SoundServer sound{folder / "sound", {"module-null-sink sink_name=speakers"}};
    VirtualDisplay display;
    std::string pid;
};

// Kodi lists it among its music visualisations; chosen, it draws while music
// plays full screen, and the picture moves with the music. A seek, a pause,
// another song (mono, 44.1 kHz), being switched off and on, a song at 96 kHz
// and quitting mid-song: the picture is the module's after each.
TEST_F(KodiAddon, ListedChosenAndDrawnFullScreen) {
    const std::string listed =
        call("Addons.GetAddons", R"({"type":"xbmc.player.musicviz","enabled":"all"})");
    EXPECT_NE(listed.find("visualization.quivelle"), std::string::npos) << listed;
    EXPECT_NE(
        call("Addons.SetAddonEnabled", R"({"addonid":"visualization.quivelle","enabled":true})")
            .find("OK"),
        std::string::npos);
    EXPECT_NE(call("Settings.SetSettingValue",
                   R"({"setting":"musicplayer.visualisation","value":"visualization.quivelle"})")
                  .find("true"),
              std::string::npos);
    call("Settings.SetSettingValue",
         R"({"setting":"debug.screenshotpath","value":")" + (folder / "shots").string() + R"(/"})");

    playUntil(song("song.wav", "-ac 2 -ar 48000 -c:a pcm_f32le"), 1);
    ASSERT_TRUE(showFullScreen()) << state();
    heardUntil(3);
    const Photo first = moduleScreenshot();
    heardUntil(4);
    const Photo second = moduleScreenshot();
    EXPECT_TRUE(scanlines(first));
    EXPECT_TRUE(scanlines(second));
    EXPECT_NE(first.rgb, second.rgb) << "the picture must move with the music";

    call("Player.Seek", R"({"playerid":0,"value":{"seconds":20}})");
    heardUntil(21);
    EXPECT_TRUE(scanlines(moduleScreenshot())) << "after a seek" << state();
    call("Player.PlayPause", R"({"playerid":0,"play":false})");
    EXPECT_TRUE(scanlines(moduleScreenshot())) << "paused";
    call("Player.PlayPause", R"({"playerid":0,"play":true})");
    playUntil(song("mono.flac", "-ac 1 -ar 44100"), 2);
    EXPECT_TRUE(scanlines(moduleScreenshot())) << "another song, mono at 44.1 kHz" << state();

    // Switched off and on again while it shows, then another song at 96 kHz.
    for (const char *choice : {"", "visualization.quivelle"})
        call("Settings.SetSettingValue",
             R"({"setting":"musicplayer.visualisation","value":")" + std::string(choice) + R"("})");
    playUntil(song("high.flac", "-ac 2 -ar 96000"), 2);
    EXPECT_TRUE(showFullScreen()) << state();
    heardUntil(3);
    EXPECT_TRUE(scanlines(moduleScreenshot())) << "switched off and on, then 96 kHz" << state();
}

}  // namespace
