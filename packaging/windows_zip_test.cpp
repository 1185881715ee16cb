// The zip a Windows user downloads: unpacked, one folder of the module,
// quivelle.exe, and texts with Windows' line endings that say where the
// module goes and carry every notice; the exe stripped of its symbols, and
// listing, run under Wine with no command, only the commands it has; the
// same bytes from another build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test/run_process.h"
#include "test/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class WindowsZip : public testing::Test {
  protected:
    void SetUp() override {
        const auto unpacked = runProcess("cd '" + folder.string() + "' && cmake -E tar xf '" +
                                         QUIVELLE_WINDOWS_ZIP "'");
        ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    }

    std::string text(const std::string &name) const {
        std::ifstream in(unpacked / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TempFolder temp{"windows-zip"};
    const fs::path folder = temp.path();
    const fs::path unpacked = folder / ("quivelle-" QUIVELLE_VERSION "-win32");
};

TEST_F(WindowsZip, OneFolderOfTheModuleTheToolAndTheirPapers) {
    std::vector<std::string> top;
    for (const auto &entry : fs::directory_iterator(folder))
        top.push_back(entry.path().filename());
    EXPECT_EQ(top, std::vector<std::string>{unpacked.filename()});
    std::vector<std::string> files;
    for (const auto &entry : fs::directory_iterator(unpacked))
        files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"LICENSE.txt", "NOTICES.txt", "QuivelleVis.svp",
                                               "README.txt", "demo.levels", "quivelle.exe"}));
    for (const std::string name : {"README.txt", "LICENSE.txt", "NOTICES.txt"}) {
        const std::string content = text(name);
        ASSERT_FALSE(content.empty()) << name;
        for (size_t at = content.find('\n'); at != std::string::npos;
             at = content.find('\n', at + 1))
            ASSERT_TRUE(at > 0 && content[at - 1] == '\r') << name << ": a bare LF at byte " << at;
    }
    const std::string readme = text("README.txt");
    for (const std::string said : {"Plugins", "beside its .exe", "console program",
                                   "Tarrow's Quivelle v1.03 (Speed by Brenn)"})
        EXPECT_NE(readme.find(said), std::string::npos) << said;
    const std::string notices = text("NOTICES.txt");
    for (const std::string notice : {"CLI11", "KISS FFT", "libebur128", "the MinGW-w64 runtime",
                                     "License: ZPL-2.1", "Servicemarks (sm) or"})
        EXPECT_NE(notices.find(notice), std::string::npos) << notice;
}

TEST_F(WindowsZip, TheExeNamesOnlyItsCommands) {
    const auto bare = runProcess(QUIVELLE_WINE " '" + (unpacked / "quivelle.exe").string() + "'");
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.err.find("expected a command: trace or info"), std::string::npos) << bare.err;
    const auto unknown =
        runProcess(QUIVELLE_WINE " '" + (unpacked / "quivelle.exe").string() + "' render");
    EXPECT_NE(unknown.err.find("render: no such command; expected trace or info"),
              std::string::npos)
        << unknown.err;
    // What its help says is of Windows, not of an installed Linux tree.
    const auto help =
        runProcess(QUIVELLE_WINE " '" + (unpacked / "quivelle.exe").string() + "' info --help");
    EXPECT_NE(help.out.find("beside quivelle.exe"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("LIBDIR"), std::string::npos) << help.out;
}

// The README's command, run as written from the unpacked folder, draws
// its 100 frames; a file it cannot open is named with the reason.
TEST_F(WindowsZip, TheReadmesTraceRunsAsWritten) {
    const std::string exe = "'" + (unpacked / "quivelle.exe").string() + "'";
    const auto traced = runProcess("cd '" + unpacked.string() + "' && " QUIVELLE_WINE " " + exe +
                                   " trace --levels demo.levels");
    EXPECT_EQ(traced.status, 0) << traced.err;
    EXPECT_EQ(std::count(traced.out.begin(), traced.out.end(), '\n'), 100) << traced.out;
    const auto missing = runProcess("cd '" + unpacked.string() + "' && " QUIVELLE_WINE " " + exe +
                                    " trace --levels nosuch.levels");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nosuch.levels: cannot open the level file (No such file or "
                               "directory)"),
              std::string::npos)
        << missing.err;
}

// Both binaries as Windows shows them: no symbols (the DLL keeps its one
// export), a version resource saying what they are, the exe's icon, and
// the release's date in the PE header, not the build's.
TEST_F(WindowsZip, EachBinaryIsStrippedAndSaysWhatItIs) {
    const std::string released =
        runProcess("LC_ALL=C date -u -d @" QUIVELLE_RELEASE_EPOCH " '+%a %b %e %H:%M:%S %Y'").out;
    for (const std::string binary : {"quivelle.exe", "QuivelleVis.svp"}) {
        SCOPED_TRACE(binary);
        const std::string path = (unpacked / binary).string();
        const auto symbols = runProcess(QUIVELLE_MINGW_NM " '" + path + "'");
        EXPECT_NE(symbols.err.find("no symbols"), std::string::npos) << symbols.out.substr(0, 400);
        const auto headers = runProcess("TZ=UTC " QUIVELLE_MINGW_OBJDUMP " -p '" + path + "'");
        EXPECT_NE(headers.out.find("Time/Date\t\t" + released), std::string::npos)
            << released << headers.out.substr(0, 600);
        const auto resources = runProcess("wrestool -l '" + path + "'");
        EXPECT_NE(resources.out.find("[type=version"), std::string::npos) << resources.out;
        const auto strings = runProcess("strings -el '" + path + "'").out;
        for (const std::string said : {"ProductName", "Quivelle", "FileVersion", QUIVELLE_VERSION,
                                       "Copyright 2026 The Quivelle authors; MIT licence"})
            EXPECT_NE(strings.find(said + "\n"), std::string::npos) << said;
    }
    const auto exports =
        runProcess(QUIVELLE_MINGW_OBJDUMP " -p '" + (unpacked / "QuivelleVis.svp").string() + "'");
    EXPECT_NE(exports.out.find("QueryModule"), std::string::npos);
    EXPECT_NE(runProcess("wrestool -l '" + (unpacked / "quivelle.exe").string() + "'")
                  .out.find("[type=group_icon"),
              std::string::npos);
}

// The Windows build made again in another folder gives the same zip, to
// the byte.
TEST_F(WindowsZip, TwoBuildsInTwoFoldersGiveTheSameZip) {
    const std::string again = (folder / "another-build").string();
    const auto built =
        runProcess("cmake -S '" QUIVELLE_SOURCE_DIR "' -B '" + again +
                       "' -G Ninja -DCMAKE_BUILD_TYPE=" QUIVELLE_BUILD_TYPE
                       " -DQUIVELLE_TESTS=OFF -DQUIVELLE_PAGE=OFF -DQUIVELLE_WINDOWS=ON "
                       "> /dev/null && cmake --build '" +
                       again + "' --target windows_zip 2>&1 | tail -20",
                   1800);
    const std::string zip = again + "/" + fs::path(QUIVELLE_WINDOWS_ZIP).filename().string();
    ASSERT_TRUE(fs::exists(zip)) << built.out << built.err;
    EXPECT_EQ(runProcess("cmp '" QUIVELLE_WINDOWS_ZIP "' '" + zip + "'").status, 0);
}

}  // namespace
