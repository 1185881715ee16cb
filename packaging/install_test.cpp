// What a user installs: the build installed into a prefix of the test's
// own, run from there and from another folder: the program finds its
// module, GStreamer finds the element and the element its module. (The
// Debian packages have their own tests, debian_packages_test.cpp.)
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "test/run_process.h"
#include "test/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class Installed : public testing::Test {
  protected:
    void SetUp() override { fs::create_directory(folder / "elsewhere"); }

    // The program under `prefix` renders the demo from another folder, and
    // the element under it draws: both find the installed module.
    void expectWorking(const fs::path &prefix) const {
        const std::string elsewhere = (folder / "elsewhere").string();
        const auto rendered =
            runProcess("cd '" + elsewhere + "' && '" + (prefix / "bin/quivelle").string() +
                       "' render --quiet --duration 1 --size 64x36 -o demo.mp4");
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        const auto frames = runProcess(
            "ffprobe -v error -count_frames -show_entries stream=nb_read_frames -select_streams v "
            "-of csv=p=0 '" +
            elsewhere + "/demo.mp4'");
        EXPECT_EQ(frames.out, "60\n");

        const std::string gstreamer = "cd '" + elsewhere + "' && GST_PLUGIN_PATH='" +
                                      (prefix / QUIVELLE_LIBDIR / "gstreamer-1.0").string() +
                                      "' GST_REGISTRY='" + (folder / "registry.bin").string() +
                                      "' ";
        const auto inspected = runProcess(gstreamer + "gst-inspect-1.0 quivellevis");
        ASSERT_EQ(inspected.status, 0) << inspected.err;
        EXPECT_NE(
            inspected.out.find((prefix / QUIVELLE_LIBDIR / "quivelle/QuivelleVis.svp").string()),
            std::string::npos)
            << inspected.out;
        const auto drawn = runProcess(
            gstreamer +
            "gst-launch-1.0 -q audiotestsrc num-buffers=20 ! audioconvert ! audioresample ! "
            "quivellevis ! video/x-raw,width=64,height=36 ! fakesink");
        EXPECT_EQ(drawn.status, 0) << drawn.out << drawn.err;
    }

    // The build installed under a prefix of the test's own; empty if that
    // fails (the failure said).
    fs::path install() const {
        const fs::path prefix = folder / "prefix";
        const auto installed = runProcess("cmake --install '" QUIVELLE_BUILD_DIR "' --prefix '" +
                                          prefix.string() + "'");
        EXPECT_EQ(installed.status, 0) << installed.err;
        return installed.status == 0 ? prefix : fs::path();
    }

    TempFolder temp{"installed"};
    const fs::path folder = temp.path();
};

TEST_F(Installed, InstallIntoAPrefixRunsFromAnyFolder) {
    const fs::path prefix = install();
    ASSERT_FALSE(prefix.empty());
    EXPECT_TRUE(fs::exists(prefix / "share/doc/quivelle/copyright"));
    expectWorking(prefix);
}

// The desktop knows the installed program: its entry (in the app menu and
// in "Open with" for audio) and AppStream metainfo pass their validators,
// and its icon is there at every size the entry may be drawn at.
TEST_F(Installed, TheDesktopKnowsTheProgram) {
    const fs::path prefix = install();
    ASSERT_FALSE(prefix.empty());
    const std::string entry = (prefix / "share/applications" / QUIVELLE_APP_ID ".desktop").string();
    const auto valid = runProcess("desktop-file-validate '" + entry + "'");
    EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
    EXPECT_EQ(valid.out + valid.err, "");
    const auto fields = runProcess("cat '" + entry + "'").out;
    for (const std::string field :
         {"Exec=quivelle play %f\n", "Icon=quivelle\n", "StartupWMClass=quivelle\n", "audio/mpeg;",
          "audio/flac;", "audio/x-vorbis+ogg;", "audio/x-wav;"})
        EXPECT_NE(fields.find(field), std::string::npos) << field << "\n" << fields;
    const auto metainfo =
        runProcess("appstreamcli validate --no-net '" +
                   (prefix / "share/metainfo" / QUIVELLE_APP_ID ".metainfo.xml").string() + "'");
    EXPECT_EQ(metainfo.status, 0) << metainfo.out << metainfo.err;
    const fs::path icons = prefix / "share/icons/hicolor";
    EXPECT_TRUE(fs::exists(icons / "scalable/apps/quivelle.svg"));
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::string png =
            (icons / (std::to_string(size) + "x" + std::to_string(size)) / "apps/quivelle.png")
                .string();
        const auto probed = runProcess(
            "ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + png + "'");
        EXPECT_EQ(probed.out, std::to_string(size) + "," + std::to_string(size) + "\n") << png;
    }
}

// The installed man page, read by man, covers the program and each of its
// commands with their options.
TEST_F(Installed, ManPageCoversEveryCommand) {
    const fs::path prefix = install();
    ASSERT_FALSE(prefix.empty());
    const auto page = runProcess("LANG=C.UTF-8 MANWIDTH=80 man --no-hyphenation -l '" +
                                 (prefix / "share/man/man1/quivelle.1.gz").string() + "'");
    ASSERT_EQ(page.status, 0) << page.err;
    for (const std::string said :
         {"quivelle - music visualization", "quivelle trace", "--levels", "quivelle info",
          "quivelle render", "--fps", "--video-codec", "quivelle play", "--double-rows",
          "quivelle 0.1.0", "\nEXIT STATUS\n", "\nENVIRONMENT\n", "\nFILES\n", "\nCOPYRIGHT\n",
          "\nSEE ALSO\n", "Artist \xe2\x80\x94", "/" QUIVELLE_LIBDIR "/quivelle/QuivelleVis.svp"})
        EXPECT_NE(page.out.find(said), std::string::npos) << said << "\n" << page.out;
    // Every line within the terminal man was given, nothing lost to "?".
    std::istringstream lines(page.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size() - std::count(line.begin(), line.end(), '\xe2') * 2, 80u) << line;
        EXPECT_EQ(line.find("??"), std::string::npos) << line;
    }
}

}  // namespace
