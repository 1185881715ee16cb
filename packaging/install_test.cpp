// What a user installs: the build installed into a prefix of the test's
// own, and the Debian package unpacked, each run from there and from
// another folder: the program finds its module, GStreamer finds the
// element and the element its module.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

    TempFolder temp{"installed"};
    const fs::path folder = temp.path();
};

TEST_F(Installed, InstallIntoAPrefixRunsFromAnyFolder) {
    const fs::path prefix = folder / "prefix";
    const auto installed =
        runProcess("cmake --install '" QUIVELLE_BUILD_DIR "' --prefix '" + prefix.string() + "'");
    ASSERT_EQ(installed.status, 0) << installed.err;
    EXPECT_TRUE(fs::exists(prefix / "share/doc/quivelle/copyright"));
    expectWorking(prefix);
}

// The package holds the program, the module, the element and the papers
// under /usr, and declares the libraries they link.
TEST_F(Installed, DebianPackageHoldsAndDeclaresEverything) {
    const auto packed =
        runProcess("cpack -G DEB --config '" QUIVELLE_BUILD_DIR "/CPackConfig.cmake' -B '" +
                   (folder / "package").string() + "'");
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
    const std::string deb =
        (folder / "package" / "quivelle_" QUIVELLE_VERSION "_amd64.deb").string();
    const auto contents = runProcess("dpkg-deb -c '" + deb + "'");
    ASSERT_EQ(contents.status, 0) << contents.err;
    for (const std::string file :
         {"./usr/bin/quivelle", "./usr/" QUIVELLE_LIBDIR "/quivelle/QuivelleVis.svp",
          "./usr/" QUIVELLE_LIBDIR "/gstreamer-1.0/libgstquivelle.so",
          "./usr/share/doc/quivelle/copyright", "./usr/share/doc/quivelle/changelog.gz",
          "./usr/share/doc/quivelle/README.md", "./usr/share/man/man1/quivelle.1.gz"})
        EXPECT_NE(contents.out.find(file + "\n"), std::string::npos) << file << "\n"
                                                                     << contents.out;
    const auto depends = runProcess("dpkg-deb -f '" + deb + "' Depends");
    for (const std::string library : {"libavformat", "libgstreamer1.0-0", "libsdl2", "zlib1g"})
        EXPECT_NE(depends.out.find(library), std::string::npos) << depends.out;
    // Each player's plugin comes apart, for those who use that player, and
    // needs the module.
    const struct {
        std::string package, folder;
        std::vector<std::string> files, depends;
    } plugins[] = {
#ifdef QUIVELLE_OBS
        {"quivelle-obs",
         "obs-plugins",
         {"./usr/" QUIVELLE_LIBDIR "/obs-plugins/quivelle.so",
          "./usr/share/obs/obs-plugins/quivelle/locale/en-US.ini"},
         {"libobs0 (<< "}},
#endif
#ifdef QUIVELLE_KODI
        {"kodi-visualization-quivelle",
         "kodi/addons",
         {"./usr/" QUIVELLE_LIBDIR "/kodi/addons/visualization.quivelle/visualization.quivelle.so",
          "./usr/share/kodi/addons/visualization.quivelle/addon.xml",
          "./usr/share/kodi/addons/visualization.quivelle/resources/icon.png",
          "./usr/share/kodi/addons/visualization.quivelle/resources/fanart.jpg"},
         {"kodi (>= 2:20)"}},
#endif
#ifdef QUIVELLE_AUDACIOUS
        {"audacious-plugin-quivelle",
         "audacious/",
         {"./usr/" QUIVELLE_LIBDIR "/audacious/Visualization/quivelle.so",
          "./usr/" QUIVELLE_LIBDIR "/audacious/Visualization/quivelle-gtk.so",
          "./usr/" QUIVELLE_LIBDIR "/audacious/Effect/quivelle-capture.so"},
         {"audacious (>= 4.2)", "libaudcore5"}},
#endif
#ifdef QUIVELLE_VLC
        {"vlc-plugin-quivelle",
         "vlc/plugins",
         {"./usr/" QUIVELLE_LIBDIR "/vlc/plugins/visualization/libquivelle_plugin.so"},
         {"libvlccore9", "vlc-plugin-abi-3-0-0f"}},
#endif
    };
    std::vector<std::string> packages{"quivelle"};
    for (const auto &plugin : plugins) {
        SCOPED_TRACE(plugin.package);
        packages.push_back(plugin.package);
        const std::string file =
            (folder / "package" / (plugin.package + "_" QUIVELLE_VERSION "_amd64.deb")).string();
        const auto held = runProcess("dpkg-deb -c '" + file + "'");
        ASSERT_EQ(held.status, 0) << held.err;
        std::vector<std::string> files = plugin.files;
        files.push_back("./usr/share/doc/" + plugin.package + "/copyright");
        files.push_back("./usr/share/doc/" + plugin.package + "/changelog.gz");
        for (const std::string &name : files)
            EXPECT_NE(held.out.find(name + "\n"), std::string::npos) << name << "\n" << held.out;
        EXPECT_EQ(contents.out.find(plugin.folder), std::string::npos) << contents.out;
        const auto depends = runProcess("dpkg-deb -f '" + file + "' Depends");
        std::vector<std::string> needed = plugin.depends;
        needed.push_back("quivelle (= " QUIVELLE_VERSION ")");
        for (const std::string &package : needed)
            EXPECT_NE(depends.out.find(package), std::string::npos) << depends.out;
    }
    // lintian, as strict as it goes, finds no error and no warning in any
    // package: papers, maintainer, descriptions, hardening.
    for (const std::string &package : packages) {
        const auto linted = runProcess(
            "lintian --pedantic --no-tag-display-limit '" +
            (folder / "package" / (package + "_" QUIVELLE_VERSION "_amd64.deb")).string() +
            "' 2>/dev/null");
        std::string complaints;
        for (size_t at = 0; at < linted.out.size();) {
            const size_t end = linted.out.find('\n', at);
            const std::string line = linted.out.substr(at, end - at);
            if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) complaints += line + "\n";
            at = end == std::string::npos ? linted.out.size() : end + 1;
        }
        EXPECT_EQ(complaints, "") << package;
    }
    // Unpacked, it runs as installed: everything is found from where it is.
    ASSERT_EQ(runProcess("dpkg-deb -x '" + deb + "' '" + (folder / "root").string() + "'").status,
              0);
    expectWorking(folder / "root/usr");
}

// The installed man page, read by man, covers the program and each of its
// commands with their options.
TEST_F(Installed, ManPageCoversEveryCommand) {
    const fs::path prefix = folder / "prefix";
    ASSERT_EQ(
        runProcess("cmake --install '" QUIVELLE_BUILD_DIR "' --prefix '" + prefix.string() + "'")
            .status,
        0);
    const auto page = runProcess("MANWIDTH=100 man --no-hyphenation --no-justification -l '" +
                                 (prefix / "share/man/man1/quivelle.1.gz").string() + "'");
    ASSERT_EQ(page.status, 0) << page.err;
    for (const std::string said : {"quivelle - music visualization", "quivelle trace", "--levels",
                                   "quivelle info", "quivelle render", "--fps", "--video-codec",
                                   "quivelle play", "--double-rows", "quivelle 0.1.0"})
        EXPECT_NE(page.out.find(said), std::string::npos) << said << "\n" << page.out;
}

#ifdef QUIVELLE_SOURCE_DIR
// The same sources built again in another folder, without the tests, give
// the same packages to the byte: nothing of the folder or the day of the
// build is in them, and nothing is downloaded to make them.
TEST_F(Installed, TwoBuildsInTwoFoldersGiveTheSamePackages) {
    const std::string again = (folder / "another build").string();
    // Built without a network, as a distribution's build machine builds:
    // in a network namespace of its own where this machine can make one.
    const bool offline = runProcess("unshare -n true").status == 0;
    const std::string script = "cmake -S '" QUIVELLE_SOURCE_DIR "' -B '" + again +
                               "' -G Ninja -DCMAKE_BUILD_TYPE=" QUIVELLE_BUILD_TYPE
                               " -DQUIVELLE_TESTS=OFF -DQUIVELLE_PAGE=OFF -DQUIVELLE_WINDOWS=OFF "
                               "> /dev/null && cmake --build '" +
                               again + "'";
    const auto built = runProcess(
        (offline ? "unshare -n sh -c " + shellQuoted(script) : script) + " 2>&1 | tail -20", 1800);
    if (!offline) std::printf("no network namespace here: built with the network\n");
    ASSERT_TRUE(built.status == 0 && built.out.find("FAILED") == std::string::npos)
        << built.out << built.err;
    for (const auto &[build, into] :
         {std::pair{std::string(QUIVELLE_BUILD_DIR), "first"}, std::pair{again, "second"}}) {
        const auto packed = runProcess("cpack -G DEB --config '" + build +
                                       "/CPackConfig.cmake' -B '" + (folder / into).string() + "'");
        ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
    }
    std::vector<std::string> packages{"quivelle_" QUIVELLE_VERSION "_amd64.deb"};
#ifdef QUIVELLE_OBS
    packages.push_back("quivelle-obs_" QUIVELLE_VERSION "_amd64.deb");
#endif
#ifdef QUIVELLE_VLC
    packages.push_back("vlc-plugin-quivelle_" QUIVELLE_VERSION "_amd64.deb");
#endif
#ifdef QUIVELLE_AUDACIOUS
    packages.push_back("audacious-plugin-quivelle_" QUIVELLE_VERSION "_amd64.deb");
#endif
#ifdef QUIVELLE_KODI
    packages.push_back("kodi-visualization-quivelle_" QUIVELLE_VERSION "_amd64.deb");
#endif
    for (const std::string &package : packages) {
        const auto compared = runProcess("cmp '" + (folder / "first" / package).string() + "' '" +
                                         (folder / "second" / package).string() + "'");
        EXPECT_EQ(compared.status, 0) << package << ": " << compared.out;
    }
}
#endif

}  // namespace
