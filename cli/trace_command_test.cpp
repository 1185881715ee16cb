// quivelle trace and quivelle info, run as a user runs them, on the built
// library.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "module/core/module_state.h"
#include "module/synth/texture_setup.h"
#include "test/run_process.h"
#include "test/temp_folder.h"
#include "test/test_images.h"

namespace {

// Quoted for the shell. The macro must be a string literal, as it is joined to its neighbours by
// the compiler.
const std::string quivelle = "'" QUIVELLE_EXECUTABLE "'";

// Any number of bytes is accepted, so a test can write a broken frame on purpose. The stream is a
// temporary that closes at the end of its statement, so the file is complete before its path is
// returned, and a file of the same name is overwritten.
std::string writeLevels(const std::string &name, const std::vector<uint8_t> &bytes) {
    const std::string path = (suiteFolder() / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    return path;
}

// Eight digits and the closing null; the format matches the one runTrace prints with.
std::string hex(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// The path is quoted but `options` is not, so that the shell splits it into separate arguments.
ProcessResult trace(const std::string &levels, const std::string &options = "") {
    return runProcess(quivelle + " trace --levels '" + levels + "' " + options);
}

TEST(Trace, SilenceAfterInitializeShowsTheTextureOnEvenRows) {
    // Runs the module's own code inside the test, to have the texture from which the expected
    // surface is built. The trace itself is another process and does its own initialize.
    initialize();
    // Checked first, so that a wrong texture is reported as such and not as a wrong drawing.
    ASSERT_EQ(crcOf(&moduleState.sourceTexture, sizeof(Image256)), 0xDE4C5044u);
    // Starts as the default fill, which the odd rows must still hold at the end.
    std::vector<uint32_t> expected(256 * 512, 0xDEADBEEF);
    // Texture row 1 goes to surface row 2, that is to pixel 512; 1024 bytes are one row of 256
    // four-byte pixels.
    for (int row = 0; row < 256; row++)
        std::memcpy(&expected[2 * row * 256], &moduleState.sourceTexture.pixel[row * 256], 1024);
    const std::string line = "0 " + hex(crcOf(expected.data(), expected.size() * 4)) + " 1\n";

    const auto levels = writeLevels("silence.levels", std::vector<uint8_t>(512, 0));
    const auto result = trace(levels, "--width 256 --height 512");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, line);
    // A pitch equal to the width and working spare callbacks must leave the output as it was.
    EXPECT_EQ(trace(levels, "--width 256 --height 512 --pitch 256 --spare").out, line);
}

TEST(Trace, SurfaceAndFillFollowTheOptions) {
    // 1024 bytes are two frames of 512, hence two lines in each result.
    const auto twoFrames = writeLevels("two.levels", std::vector<uint8_t>(1024, 0));
    // Six pixels, enough for the largest buffer below: two rows of pitch 3, or 24 bytes.
    const uint32_t zeros[6] = {};
    // The CRC covers height times the pitch's size in pixels, not just the drawn width: height 2
    // and pitch 3 make 24 bytes even at width 0, and height 0 makes an empty buffer.
    const struct {
        std::string options;
        uint32_t crc;
    } cases[] = {
        // Without initialize the texture is all zeros, so drawn rows are zeros.
        {"--no-init --width 1 --height 1", crcOf(zeros, 4)},
        // Nothing drawn: the buffer keeps its fill.
        {"--width 0 --height 2 --pitch 3 --fill 0", crcOf(zeros, 24)},
        {"--width -5 --height 0", crcOf(nullptr, 0)},
        // Row 1 is never drawn; with a negative pitch row 0 is the buffer's last.
        {"--no-init --width 3 --height 2 --pitch -3 --fill 0", crcOf(zeros, 24)},
    };
    for (const auto &c : cases) {
        const auto result = trace(twoFrames, c.options);
        EXPECT_EQ(result.status, 0) << c.options << ": " << result.err;
        // The second frame repeats the first one's CRC, as neither the levels nor the surface
        // differ between them.
        EXPECT_EQ(result.out, "0 " + hex(c.crc) + " 1\n1 " + hex(c.crc) + " 1\n") << c.options;
    }
    // A negative pitch draws row 0 at the end of the buffer, row 1 kept its fill.
    const uint32_t fillThenZeros[6] = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0, 0, 0};
    // Twelve characters are the first line without its line break: "0 ", eight hex digits and "
    // 1".
    EXPECT_EQ(trace(twoFrames, "--no-init --width 3 --height 2 --pitch -3").out.substr(0, 12),
              "0 " + hex(crcOf(fillThenZeros, 24)) + " 1");
}

TEST(Trace, ReadsStandardInput) {
    // 1536 bytes are three frames of 512, so three lines are counted below; without that count two
    // empty outputs would also be equal.
    const auto levels = writeLevels("stdin.levels", std::vector<uint8_t>(1536, 9));
    const auto fromFile = trace(levels, "--width 7 --height 5");
    const auto fromStdin =
        runProcess(quivelle + " trace --levels - --width 7 --height 5 < '" + levels + "'");
    EXPECT_EQ(fromStdin.status, 0);
    EXPECT_EQ(fromStdin.out, fromFile.out);
    EXPECT_EQ(std::count(fromFile.out.begin(), fromFile.out.end(), '\n'), 3);
}

TEST(Trace, PartialFrameFailsAfterTheCompleteFrames) {
    // One whole frame and 100 bytes of a second.
    const auto result = trace(writeLevels("partial.levels", std::vector<uint8_t>(512 + 100, 0)));
    // Status 1 is a failure while running; mistakes on the command line give 2.
    EXPECT_EQ(result.status, 1);
    // The line of the complete frame must have been printed although the command fails after it.
    EXPECT_EQ(result.out.substr(0, 2), "0 ");
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
    EXPECT_NE(result.err.find("partial frame"), std::string::npos) << result.err;
}

// A processor without AVX2 (qemu's Nehalem) gets the module's other forms:
// every surface, the awkward ones too, must come out bit for bit the same.
TEST(Trace, SameOnAProcessorWithoutAvx2) {
#ifndef QUIVELLE_QEMU_X86_64
    GTEST_SKIP() << "no qemu-x86_64 for this build";
#else
    // Six frames of scattered but repeatable levels: each byte is bits 11 to 18 of its index times
    // a large odd number, so both runs read the same file and a failure can be repeated.
    std::vector<uint8_t> bytes(512 * 6);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<uint8_t>((i * 2654435761u) >> 11);
    const auto levels = writeLevels("varied.levels", bytes);
    // An AVX2 register holds eight 32-bit pixels, and several widths are no multiple of that: 1283
    // leaves 3 over, 100 leaves 4, and 33 and 300001 leave 1. The negative pitch adds unused
    // pixels between rows.
    const std::string sizes[] = {"--width 256 --height 256",          "--width 640 --height 480",
                                 "--width 1283 --height 7",           "--width 100 --height 301",
                                 "--width 33 --height 5 --pitch -40", "--width 5000 --height 3",
                                 "--width 300001 --height 1"};
    for (const auto &size : sizes) {
        const auto native = trace(levels, size);
        const auto emulated = runProcess("'" QUIVELLE_QEMU_X86_64 "' -cpu Nehalem " + quivelle +
                                         " trace --levels '" + levels + "' " + size);
        // The native run has to succeed first, as its output is what the emulated one is measured
        // against.
        ASSERT_EQ(native.status, 0) << native.err;
        EXPECT_EQ(emulated.status, 0) << emulated.err;
        EXPECT_EQ(emulated.out, native.out) << size;
    }
#endif
}

TEST(Trace, RejectsBadArguments) {
    const auto levels = writeLevels("one.levels", std::vector<uint8_t>(512, 0));
    // Pitches one short of the width in either direction, a fill without hex digits, one of nine
    // digits, and a word where a number belongs.
    const std::string cases[] = {
        "--width 10 --pitch 9", "--width 10 --pitch -9", "--fill XYZ",
        "--fill 123456789",     "--width twelve",
    };
    for (const auto &options : cases) {
        const auto result = trace(levels, options);
        EXPECT_EQ(result.status, 2) << options;
        // Nothing may be printed before the arguments have been accepted, or a script could take
        // it for a result.
        EXPECT_EQ(result.out, "") << options;
        EXPECT_NE(result.err, "") << options;
    }
    // A level file that is not there is a failure of the run and not of the usage, hence status 1,
    // with the file's name in the message.
    const auto missing = trace((suiteFolder() / "no-such.levels").string());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no-such.levels"), std::string::npos) << missing.err;
}

TEST(ModuleLoading, BadModulesFailWithOneLineNamingThePath) {
    const std::string notLibrary = writeLevels("not-a-library.svp", std::vector<uint8_t>(100, 'x'));
    // Each module path comes with the reason the message must give, so that the different ways to
    // fail stay distinguishable.
    const std::string cases[][2] = {
        {(suiteFolder() / "missing.svp").string(), "no such file"},
        {notLibrary, "not a loadable library"},
        {QUIVELLE_LIBRARY_WITHOUT_ENTRY, "no QueryModule export"},
        {QUIVELLE_LIBRARY_WITHOUT_CALLBACKS, "its descriptor has no initialize callback"},
        {suiteFolder().string(), "is a directory"},
    };
    for (const auto &[path, reason] : cases) {
        // Both commands load the module, so both must report it alike. /dev/null serves as a level
        // file without frames.
        for (const std::string command : {"info", "trace --levels /dev/null"}) {
            const auto result = runProcess(quivelle + " " + command + " --module '" + path + "'");
            EXPECT_EQ(result.status, 1) << path;
            EXPECT_EQ(result.out, "");
            EXPECT_NE(result.err.find(path), std::string::npos) << result.err;
            EXPECT_NE(result.err.find(reason), std::string::npos) << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        }
    }
}

TEST(Info, PrintsTheDescriptor) {
    const auto result = runProcess(quivelle + " info");
    EXPECT_EQ(result.status, 0) << result.err;
    // Compared whole, so a line added, dropped or moved in the output shows up here.
    EXPECT_EQ(result.out,
              "headerWord: 0\n"
              "displayName: Tarrow's Quivelle v1.03 (Speed by Brenn)\n"
              "flagWord: 6\n"
              "spareSlotsShareOneFunction: yes\n"
              "queryModuleSameAddress: yes\n");
}

// The printed lines are the result: when they cannot be written, to a
// closed standard output or a full disk, the command fails.
TEST(Quivelle, OutputThatCannotBeWrittenFails) {
    const auto levels = writeLevels("many.levels", std::vector<uint8_t>(512 * 200, 7));
    // ">&-" has the shell start the program with standard output closed.
    std::vector<std::string> places = {">&-"};
    // A full device of the test's own (making one needs root).
    const std::string full = (suiteFolder() / "full").string();
    // Character device 1, 7 on Linux is the one on which each write fails for lack of space. Where
    // mknod is not permitted, only the closed output is tried.
    if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0)
        places.push_back("> '" + full + "'");
    for (const std::string &place : places) {
        for (const std::string &command :
             {std::string("info"), "trace --levels '" + levels + "'"}) {
            const auto result = runProcess(quivelle + " " + command + " " + place);
            EXPECT_EQ(result.status, 1) << command << " " << place;
            // rfind with position 0 can match only at the start, so this asks whether the message
            // begins with the text.
            EXPECT_EQ(result.err.rfind("quivelle: cannot write to standard output", 0), 0u)
                << result.err;
        }
    }
    // The node was made outside the C++ streams and is removed by hand; if it was never made, this
    // call has no effect.
    std::remove(full.c_str());
}

// Whatever goes wrong on the command line, the parser's own complaints
// included, is one line in the program's words, starting "quivelle: ",
// pointing at the help of the command it was in, and exit status 2.
TEST(Quivelle, EveryCommandLineErrorIsOneLine) {
    // `message` is searched for within the line, so a case may give just the part that matters, as
    // "--at nan" does.
    const struct {
        std::string arguments, message;
    } cases[] = {
        {"", "expected a command: trace, info"},
        {"nosuch", "nosuch: no such command"},
        {"--bogus", "--bogus: no such option before the command (see quivelle --help)"},
        {"trace --width x --levels a", "--width x: expected a number (see quivelle trace --help)"},
        {"trace", "no --levels given; it is required (see quivelle trace --help)"},
        {"trace --levels", "--levels needs a value"},
        {"info --what", "--what: no such option (see quivelle info --help)"},
        {"info what", "what: unexpected argument"},
#if QUIVELLE_MEDIA
        {"render --bogus", "--bogus: no such option (see quivelle render --help)"},
        {"render --jobs many", "--jobs many: expected a number"},
        {"render -o x.mp4 --jobs 100", "--jobs 100: expected a number from 1 to 64"},
        {"render -o x.mp4 --at nan", "--at nan"},
        {"render -o x.mp4 --duration inf", "--duration inf"},
        {"render -o x.mp4 --start -1", "--start must not be negative"},
        {"render -o ''", "-o \"\": expected the name of a file"},
        {"play --duration -1", "--duration -1: must be more than 0 seconds"},
        {"play --duration 0", "--duration 0: must be more than 0 seconds"},
        {"play --duration nan", "--duration nan"},
#endif
    };
    for (const auto &c : cases) {
        // Runs in the suite's folder, where relative names such as x.mp4 would land, and with
        // empty standard input, so that a command which wrongly got past its arguments does not
        // wait for typing.
        const auto result = runProcess("cd '" + suiteFolder().string() + "' && " + quivelle + " " +
                                       c.arguments + " < /dev/null");
        EXPECT_EQ(result.status, 2) << c.arguments;
        EXPECT_EQ(result.err.rfind("quivelle: ", 0), 0u) << c.arguments << ": " << result.err;
        // CLI11 words its own complaint about unexpected arguments as "The following argument was
        // not expected", so finding this would mean that the parser's text came through unchanged.
        EXPECT_EQ(result.err.find("The following"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Exactly one line break: the parser's usual extra line pointing at --help must not
        // follow.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

// Without /proc (a container, a chroot), every command still finds the
// module beside the program. Unmounting it needs root and a mount
// namespace of the test's own, which leaves the machine's /proc alone.
TEST(Quivelle, WorksWithoutProc) {
    if (geteuid() != 0) GTEST_SKIP() << "unmounting /proc in a namespace of its own needs root";
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' runtime cannot run without /proc";
#endif
    // Private propagation keeps the unmount inside the new namespace, and -l detaches /proc even
    // while something still uses it. The && makes a failed unmount fail the test instead of
    // letting info run with /proc in place.
    const auto result = runProcess(
        "unshare --mount --propagation private sh -c 'umount -l /proc && " + quivelle + " info'");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("displayName:"), std::string::npos) << result.out;
}

// Every command's help fits the width it is given (the terminal's, or
// COLUMNS), and --version says what the program runs with.
TEST(Quivelle, HelpAndVersion) {
    // COLUMNS is set for the one command only, so the widths do not affect each other.
    for (const int width : {60, 80, 100}) {
        // The empty name asks for the program's own help. The media commands are listed only in
        // builds that have them.
        for (const std::string command : {
                 "", "trace", "info"
#if QUIVELLE_MEDIA
                     ,
                     "render", "play"
#endif
             }) {
            const auto help = runProcess("COLUMNS=" + std::to_string(width) + " " + quivelle + " " +
                                         command + " --help");
            EXPECT_EQ(help.status, 0) << command;
            EXPECT_NE(help.out.find("Usage: quivelle"), std::string::npos) << help.out;
            // Read line by line because the limit is on each line. size() counts bytes, so a
            // character outside ASCII counts for more than the one column it usually takes, which
            // makes the check stricter, not looser.
            std::istringstream lines(help.out);
            for (std::string line; std::getline(lines, line);)
                EXPECT_LE(line.size(), static_cast<size_t>(width)) << command << ": " << line;
        }
    }
    const auto version = runProcess(quivelle + " --version");
    EXPECT_EQ(version.status, 0);
    // The version must open the output, with the licence at the start of the second line.
    EXPECT_EQ(version.out.rfind("quivelle " QUIVELLE_VERSION "\nLicence: ", 0), 0u) << version.out;
    EXPECT_NE(version.out.find("\nModule: "), std::string::npos) << version.out;
    EXPECT_NE(version.out.find("Quivelle v1.03"), std::string::npos) << version.out;
#if QUIVELLE_MEDIA
    // Only a build with the media commands has to name FFmpeg's libraries and this licence.
    EXPECT_NE(version.out.find("GNU GPL, version 2 or later"), std::string::npos) << version.out;
    EXPECT_NE(version.out.find("\nFFmpeg: "), std::string::npos) << version.out;
    EXPECT_NE(version.out.find("libavcodec "), std::string::npos) << version.out;
#endif
}

}  // namespace
