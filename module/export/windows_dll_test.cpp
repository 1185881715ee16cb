// The Windows DLL's headers, as the Windows loader reads them.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "test/run_process.h"
#include "test/temp_folder.h"

namespace {

const std::string dll = QUIVELLE_WINDOWS_BIN "/QuivelleVis.svp";

// Runs objdump for the file header and the format's private headers (imports and exports among
// them). A failed run is reported here but does not stop the test, so the caller still gets
// whatever text was printed.
std::string headers(const std::string &file) {
    const auto result = runProcess(QUIVELLE_MINGW_OBJDUMP " -p -f '" + file + "'");
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

// Collects the first capture group of each match, in text order, so a pattern needs a group:
// without one the entries would be empty strings. No match gives an empty vector.
std::vector<std::string> matches(const std::string &text, const std::string &pattern) {
    std::vector<std::string> found;
    const std::regex expression(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), expression);
         it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

TEST(WindowsDll, IsA32BitDll) {
    const std::string text = headers(dll);
    EXPECT_NE(text.find("file format pei-i386"), std::string::npos);
    EXPECT_NE(text.find("architecture: i386"), std::string::npos);
    // The closing parenthesis matters: the 64-bit format is printed as PE32+ and must not pass.
    EXPECT_NE(text.find("(PE32)"), std::string::npos);
    EXPECT_NE(text.find("DLL"), std::string::npos);
}

TEST(WindowsDll, ExportsOnlyQueryModuleAtOrdinal1) {
    const std::string text = headers(dll);
    EXPECT_EQ(matches(text, R"(\nName\s+[0-9a-f]+ (\S+))"),
              std::vector<std::string>{"QuivelleVis.svp"});
    EXPECT_EQ(matches(text, R"(\nOrdinal Base\s+(\d+))"), std::vector<std::string>{"1"});
    // The group spans all the entry lines of the table at once, so a second export would lengthen
    // the one captured string and fail the comparison.
    EXPECT_EQ(matches(text, R"(\[Ordinal/Name Pointer\] Table((?:\n\s+\[\s*\d+\] \S+)+))"),
              std::vector<std::string>{"\n\t[   0] QueryModule"});
    // Index 0 in the name table plus the base of 1 gives the ordinal 1.
    EXPECT_EQ(matches(text, R"(\n\s+\[\s*\d+\] \+base\[\s*(\d+)\])"),
              std::vector<std::string>{"1"});
}

TEST(WindowsDll, ImportsOnlySystemDlls) {
    for (const std::string &file : {dll, std::string(QUIVELLE_WINDOWS_BIN "/quivelle.exe")}) {
        const auto imports = matches(headers(file), R"(DLL Name: (\S+))");
        // With an empty list the loop below would check nothing and pass.
        EXPECT_FALSE(imports.empty());
        for (const auto &name : imports)
            EXPECT_TRUE(name == "KERNEL32.dll" || name == "msvcrt.dll" ||
                        name.starts_with("api-ms-win-crt-"))
                << file << " imports " << name;
    }
}

// The zip for Windows users: the DLL and the program without their debug
// information, still exporting the entry, with the note and the licence.
TEST(WindowsZip, HoldsTheStrippedDllAndProgram) {
    const TempFolder folder("windows-zip");
    const std::string name = folder.path().string() + "/quivelle-" QUIVELLE_VERSION "-win32";
    // unzip extracts into the current directory, hence the cd in the same shell command.
    const auto unpacked =
        runProcess("cd '" + folder.path().string() + "' && unzip -q '" QUIVELLE_WINDOWS_ZIP "'");
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    // test -s asks for a file that exists and is not empty.
    for (const std::string file : {"QuivelleVis.svp", "quivelle.exe", "README.txt", "LICENSE.txt"})
        EXPECT_EQ(runProcess("test -s '" + name + "/" + file + "'").status, 0) << file;
    const std::string stripped = name + "/QuivelleVis.svp";
    const auto sections = runProcess(QUIVELLE_MINGW_OBJDUMP " -h '" + stripped + "'");
    EXPECT_EQ(sections.out.find(".debug"), std::string::npos) << sections.out;
    // Stripping must leave the export table as it was in the unstripped DLL.
    EXPECT_EQ(
        matches(headers(stripped), R"(\[Ordinal/Name Pointer\] Table((?:\n\s+\[\s*\d+\] \S+)+))"),
        std::vector<std::string>{"\n\t[   0] QueryModule"});
}

}  // namespace
