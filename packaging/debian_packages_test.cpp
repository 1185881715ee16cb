// The Debian packages as a distribution builds them: the source package
// and every binary package, built from a copy of the tree without network
// (the debian_packages_build fixture, packaging/build_debs_offline), each
// holding its part, declaring what it needs, passing lintian, installing
// and passing its autopkgtests, and the same to the byte when built again
// in another folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test/run_process.h"
#include "test/temp_folder.h"

namespace fs = std::filesystem;

namespace {

const std::string debs = QUIVELLE_DEBS;
const std::string version = QUIVELLE_VERSION "-1";
const std::string libdir = "./usr/" QUIVELLE_LIBDIR;

std::string debOf(const std::string &package, const std::string &folder = debs) {
    return folder + "/" + package + "_" + version + "_amd64.deb";
}

std::string field(const std::string &package, const std::string &name) {
    return runProcess("dpkg-deb -f '" + debOf(package) + "' " + name).out;
}

// Every package, what it holds, what it must depend on, and what it must
// not: the program alone links FFmpeg's encoders, no plugin needs SDL.
const struct {
    std::string package;
    std::vector<std::string> files, depends, notDepends;
} packages[] = {
    {"quivelle-module", {libdir + "/quivelle/QuivelleVis.svp"}, {"libc6"}, {"libav", "quivelle"}},
    {"quivelle",
     {"./usr/bin/quivelle", "./usr/share/man/man1/quivelle.1.gz",
      "./usr/share/applications/" QUIVELLE_APP_ID ".desktop",
      "./usr/share/metainfo/" QUIVELLE_APP_ID ".metainfo.xml",
      "./usr/share/icons/hicolor/scalable/apps/quivelle.svg",
      "./usr/share/icons/hicolor/48x48/apps/quivelle.png", "./usr/share/doc/quivelle/README.md",
      "./usr/share/doc/quivelle/manual/quivelle.md"},
     {"quivelle-module (= " + version + ")", "libavformat", "libsdl2"},
     {"libgstreamer"}},
    {"gstreamer1.0-quivelle",
     {libdir + "/gstreamer-1.0/libgstquivelle.so"},
     {"quivelle-module (= " + version + ")", "libgstreamer1.0-0"},
     {"libav", "libsdl2"}},
    {"obs-quivelle",
     {libdir + "/obs-plugins/quivelle.so", "./usr/share/obs/obs-plugins/quivelle/locale/en-US.ini"},
     {"quivelle-module (= " + version + ")", "libobs0 (>= ", "libobs0 (<< "},
     {"libav", "libsdl2"}},
    {"vlc-plugin-quivelle",
     {libdir + "/vlc/plugins/visualization/libquivelle_plugin.so"},
     {"quivelle-module (= " + version + ")", "vlc-plugin-abi-", "libvlccore9"},
     {"libsdl2"}},
    {"audacious-plugin-quivelle",
     {libdir + "/audacious/Visualization/quivelle.so",
      libdir + "/audacious/Visualization/quivelle-gtk.so",
      libdir + "/audacious/Effect/quivelle-capture.so"},
     {"quivelle-module (= " + version + ")", "audacious (>= 4.2)", "libaudcore5"},
     {"libsdl2"}},
    {"kodi-visualization-quivelle",
     {libdir + "/kodi/addons/visualization.quivelle/visualization.quivelle.so",
      "./usr/share/kodi/addons/visualization.quivelle/addon.xml",
      "./usr/share/kodi/addons/visualization.quivelle/resources/icon.png"},
     {"quivelle-module (= " + version + ")", "kodi-api-visualization (>= "},
     {"libsdl2"}},
};

TEST(DebianPackages, EachHoldsItsPartAndDeclaresWhatItNeeds) {
    for (const auto &expected : packages) {
        SCOPED_TRACE(expected.package);
        const auto contents = runProcess("dpkg-deb -c '" + debOf(expected.package) + "'");
        ASSERT_EQ(contents.status, 0) << contents.err;
        std::vector<std::string> files = expected.files;
        files.push_back("./usr/share/doc/" + expected.package + "/copyright");
        files.push_back("./usr/share/doc/" + expected.package + "/changelog.Debian.gz");
        for (const std::string &file : files)
            EXPECT_NE(contents.out.find(" " + file + "\n"), std::string::npos) << file << "\n"
                                                                               << contents.out;
        const std::string depends = field(expected.package, "Depends");
        for (const std::string &needed : expected.depends)
            EXPECT_NE(depends.find(needed), std::string::npos) << needed << " in " << depends;
        for (const std::string &unneeded : expected.notDepends)
            EXPECT_EQ(depends.find(unneeded), std::string::npos) << unneeded << " in " << depends;
        // debhelper's debug symbols, apart.
        EXPECT_TRUE(
            fs::exists(debs + "/" + expected.package + "-dbgsym_" + version + "_amd64.deb"));
    }
    // The fields GStreamer's package tools read, written from the plugin.
    EXPECT_EQ(field("gstreamer1.0-quivelle", "Gstreamer-Elements"), "quivelle, quivellevis\n");
    EXPECT_NE(field("gstreamer1.0-quivelle", "Gstreamer-Version"), "");
    EXPECT_EQ(field("obs-quivelle", "Enhances"), "obs-studio\n");
    // A package's own copyright says what its binaries are under.
    const auto papers = runProcess("dpkg-deb --fsys-tarfile '" + debOf("quivelle") +
                                   "' | tar -xOf - ./usr/share/doc/quivelle/copyright");
    EXPECT_NE(papers.out.find("under the GNU GPL, version 2 or later"), std::string::npos);
}

// lintian, as strict as it goes, on the .changes: the source package, the
// .dsc and every binary package.
TEST(DebianPackages, LintianFindsNoErrorOrWarning) {
    const auto linted = runProcess("lintian --pedantic --tag-display-limit 0 '" + debs +
                                       "/quivelle_" + version + "_amd64.changes' 2>/dev/null",
                                   900);
    std::string complaints;
    for (size_t at = 0; at < linted.out.size();) {
        const size_t end = linted.out.find('\n', at);
        const std::string line = linted.out.substr(at, end - at);
        if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) complaints += line + "\n";
        at = end == std::string::npos ? linted.out.size() : end + 1;
    }
    EXPECT_EQ(complaints, "");
    EXPECT_NE(linted.out.find("quivelle source"), std::string::npos)
        << "lintian did not read the source package:\n"
        << linted.out;
}

// debian/tests, run against the packages installed with dpkg into a root
// laid over this system (packaging/run_autopkgtests), not the build tree.
TEST(DebianPackages, AutopkgtestsPassWithThePackagesInstalled) {
    TempFolder layer{"autopkgtest"};
    const auto ran =
        runProcess("'" QUIVELLE_SOURCE_DIR "/packaging/run_autopkgtests' '" + debs +
                       "' '" QUIVELLE_SOURCE_DIR "/debian/tests' '" + layer.path().string() + "'",
                   900);
    if (ran.status == 77) GTEST_SKIP() << ran.err;
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    for (const std::string test : {"program PASS", "gstreamer-element PASS", "players PASS"})
        EXPECT_NE(ran.out.find(test), std::string::npos) << ran.out << ran.err;
}

// The same tree built again in another folder, without network, gives the
// same packages to the byte: nothing of the folder or the day of the build
// is in them.
TEST(DebianPackages, TwoBuildsInTwoFoldersGiveTheSamePackages) {
    TempFolder temp{"again"};
    const std::string again = (temp.path() / "another-build").string();
    const auto built = runProcess("'" QUIVELLE_SOURCE_DIR
                                  "/packaging/build_debs_offline' '" QUIVELLE_SOURCE_DIR "' '" +
                                      again + "' 2>&1 | tail -20",
                                  1800);
    ASSERT_TRUE(fs::exists(debOf("quivelle", again))) << built.out << built.err;
    int compared = 0;
    for (const auto &entry : fs::directory_iterator(debs)) {
        if (entry.path().extension() != ".deb") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++compared;
        EXPECT_EQ(runProcess("cmp '" + entry.path().string() + "' '" + again + "/" +
                             entry.path().filename().string() + "'")
                      .status,
                  0);
    }
    EXPECT_EQ(compared, 14);
}

}  // namespace
