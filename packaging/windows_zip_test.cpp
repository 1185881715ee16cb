// The zip a Windows user downloads: unpacked, one folder of the module,
// quivelle.exe, and texts with Windows' line endings that say where the
// module goes and carry every notice; the exe stripped of its symbols, and
// listing, run under Wine with no command, only the commands it has.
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
                                               "README.txt", "quivelle.exe"}));
    for (const std::string name : {"README.txt", "LICENSE.txt", "NOTICES.txt"}) {
        const std::string content = text(name);
        ASSERT_FALSE(content.empty()) << name;
        for (size_t at = content.find('\n'); at != std::string::npos;
             at = content.find('\n', at + 1))
            ASSERT_TRUE(at > 0 && content[at - 1] == '\r') << name << ": a bare LF at byte " << at;
    }
    const std::string readme = text("README.txt");
    for (const std::string said : {"Plugins", "beside its .exe", "console program"})
        EXPECT_NE(readme.find(said), std::string::npos) << said;
    const std::string notices = text("NOTICES.txt");
    for (const std::string notice : {"CLI11", "KISS FFT", "libebur128", "the MinGW-w64 runtime",
                                     "License: ZPL-2.1", "Servicemarks (sm) or"})
        EXPECT_NE(notices.find(notice), std::string::npos) << notice;
}

TEST_F(WindowsZip, TheExeHasNoSymbolsAndNamesOnlyItsCommands) {
    const auto symbols =
        runProcess(QUIVELLE_MINGW_NM " '" + (unpacked / "quivelle.exe").string() + "'");
    EXPECT_NE(symbols.err.find("no symbols"), std::string::npos) << symbols.out.substr(0, 400);
    const auto bare = runProcess(QUIVELLE_WINE " '" + (unpacked / "quivelle.exe").string() + "'");
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.err.find("expected a command: trace or info"), std::string::npos) << bare.err;
    const auto unknown =
        runProcess(QUIVELLE_WINE " '" + (unpacked / "quivelle.exe").string() + "' render");
    EXPECT_NE(unknown.err.find("render: no such command; expected trace or info"),
              std::string::npos)
        << unknown.err;
}

}  // namespace
