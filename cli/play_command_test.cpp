// quivelle play in a real window on a virtual X display, looked at with
// real X tools: xdotool finds and drives the window, xwd photographs it and
// ffmpeg decodes the photograph.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "test/run_process.h"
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

    void TearDown() override { runProcess("kill " + pid + " 2>/dev/null; sleep 0.2"); }

    // Starts quivelle play in the background and waits for its window.
    void start(const std::string &arguments, const std::string &moreEnvironment = "") {
        pid = runProcess("cd '" + folder.string() + "' && " + env() + moreEnvironment + quivelle +
                         " play " + arguments + " >play.out 2>play.err & echo $!")
                  .out;
        pid.erase(pid.find_last_not_of('\n') + 1);
        // Searched again and again rather than with one --sync search: a
        // search that meets a window SDL is just creating or destroying can
        // fail outright, and a player under the sanitizers on a busy machine
        // may take many seconds to open its window.
        std::string searchErrors;
        for (int attempt = 0; attempt < 300 && window.empty(); attempt++) {
            const auto found =
                runProcess(env() + "xdotool search --name 'Quivelle.*built-in demo' | head -1");
            window = found.out.substr(0, found.out.find('\n'));
            searchErrors = found.err;
            if (window.empty() && runProcess("kill -0 " + pid).status != 0) break;
            if (window.empty()) usleep(200000);
        }
        ASSERT_FALSE(window.empty())
            << "no window appeared; xdotool said: " << searchErrors
            << "the player said: " << runProcess("cat '" + folder.string() + "/play.err'").out;
    }

    Photo photograph() {
        const std::string file = (folder / "window.xwd").string();
        const auto taken = runProcess(env() + "xwd -silent -id " + window + " > '" + file + "'");
        EXPECT_EQ(taken.status, 0) << taken.err;
        const auto size = runProcess(
            "ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + file + "'");
        Photo photo;
        sscanf(size.out.c_str(), "%d,%d", &photo.width, &photo.height);
        const auto raw =
            runProcess("ffmpeg -v error -i '" + file + "' -f rawvideo -pix_fmt bgr0 -");
        photo.pixels.resize(raw.out.size() / 4);
        std::memcpy(photo.pixels.data(), raw.out.data(), photo.pixels.size() * 4);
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

    static int drawnRows(const Photo &photo) {
        int lit = 0;
        for (int y = 0; y < photo.height; y += 2)
            lit += !photo.rowBlack(y);
        return lit;
    }

    void key(const std::string &name) {
        runProcess(env() + "xdotool key --window " + window + " " + name);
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
    usleep(1000000);
    const Photo second = photograph();
    expectScanlinePicture(second);
    EXPECT_NE(first.pixels, second.pixels) << "the picture must move with the music";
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
    usleep(300000);
    const Photo paused = photograph();
    usleep(700000);
    EXPECT_EQ(photograph().pixels, paused.pixels) << "paused, the picture stands still";
    key("s");
    key("s");
    usleep(500000);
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

TEST(PlayWithoutDisplay, PointsToRender) {
    const auto result =
        runProcess("env -u DISPLAY -u WAYLAND_DISPLAY " + quivelle + " play --duration 1");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("no display"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("quivelle render"), std::string::npos) << result.err;
}

}  // namespace
