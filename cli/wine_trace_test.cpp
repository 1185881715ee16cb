// The Windows build under Wine draws exactly what the Linux build draws:
// quivelle.exe trace and quivelle trace agree line for line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "test/run_process.h"
#include "test/temp_folder.h"

namespace {

using Levels = std::vector<uint8_t>;

// One frame whose channels have the given high sums (entries 2..255) and
// low sums (entries 0 and 1).
Levels frame(int high0, int high1, int low0, int low1) {
    Levels bytes(512, 0);
    const int high[2] = {high0, high1};
    const int low[2] = {low0, low1};
    for (int channel = 0; channel < 2; channel++) {
        uint8_t *levels = &bytes[channel * 256];
        // An odd sum gives entry 1 the larger half: 3 becomes 1 and 2. A low sum may be at most
        // 510, or a half no longer fits its byte.
        levels[0] = static_cast<uint8_t>(low[channel] / 2);
        levels[1] = static_cast<uint8_t>(low[channel] - low[channel] / 2);
        // Fills entries from 2 upwards with 255 until the sum is used up. The step runs after k++,
        // so it subtracts the entry just written: 511 gives 255, 255, 1, then zeros. At most 254 *
        // 255 = 64770 fits.
        for (int k = 2, left = high[channel]; k < 256; k++, left -= levels[k - 1])
            levels[k] = static_cast<uint8_t>(left < 255 ? left : 255);
    }
    return bytes;
}

void append(Levels *levels, const Levels &more, int times = 1) {
    for (int i = 0; i < times; i++)
        levels->insert(levels->end(), more.begin(), more.end());
}

Levels thresholds() {
    Levels levels;
    // Sums on both sides of a step: 511 and 512 for a degree of spin, 3 and 4 for the first unit
    // of amplitude, 235 and 236 for amplitudes 58 and 59. 64770 and 510 are the largest a channel
    // can hold.
    const int cases[][4] = {
        {511, 511, 3, 3},   {512, 0, 4, 0},     {0, 512, 0, 4},       {1023, 1024, 3, 4},
        {64770, 0, 510, 0}, {0, 64770, 0, 510}, {511, 512, 235, 236}, {1024, 1023, 236, 235},
    };
    for (const auto &c : cases)
        append(&levels, frame(c[0], c[1], c[2], c[3]));
    // Spin to 90, 180 and 360 degrees a degree at a time, with amplitudes from
    // 58 up: from 59 a negative sine at entry 128 would move index 128.
    for (int degree = 0; degree < 360; degree++) {
        // Runs over 58..127, and 185 minus it runs the same range downwards, so both channels stay
        // within it while moving in opposite directions.
        const int amplitude = 58 + degree % 70;
        append(&levels, frame(512, 0, 4 * amplitude, 4 * (185 - amplitude)));
    }
    // High sums of 0 add no spin, so these 128 frames step through every amplitude alone.
    for (int amplitude = 0; amplitude <= 127; amplitude++)
        append(&levels, frame(0, 0, 4 * amplitude, 4 * amplitude));
    return levels;
}

Levels randomLevels() {
    // The fixed seed makes every run test the same bytes, since the standard prescribes mt19937's
    // output.
    std::mt19937 generator(20261222);
    Levels levels(300 * 512);
    for (auto &level : levels)
        level = static_cast<uint8_t>(generator());
    return levels;
}

const std::map<std::string, Levels> &sequences() {
    // Built on first use and then shared by all tests. The sequences hold 5, 1000, 496 (8 + 360 +
    // 128) and 300 frames of 512 bytes.
    static const std::map<std::string, Levels> all = {
        {"zero", Levels(5 * 512, 0)},
        {"full", Levels(1000 * 512, 255)},
        {"thresholds", thresholds()},
        {"random", randomLevels()},
    };
    return all;
}

std::string levelsFile(const std::string &name) {
    const std::string path = (suiteFolder() / (name + ".levels")).string();
    const Levels &levels = sequences().at(name);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // command reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(levels.data()), levels.size());
    return path;
}

std::string windowsTrace(const std::string &arguments) {
    return QUIVELLE_WINE " '" QUIVELLE_WINDOWS_BIN "/quivelle.exe' trace " + arguments;
}

std::string linuxTrace(const std::string &arguments) {
    return "'" QUIVELLE_EXECUTABLE "' trace " + arguments;
}

void expectSameTrace(const std::string &linuxCommand, const std::string &windowsCommand,
                     size_t frames) {
    const auto linux = runProcess(linuxCommand);
    const auto windows = runProcess(windowsCommand);
    ASSERT_EQ(linux.status, 0) << linux.err;
    ASSERT_EQ(windows.status, 0) << windows.err;
    // One line per frame is required, so two traces that are equally empty or cut short do not
    // pass as a match.
    EXPECT_EQ(static_cast<size_t>(std::count(linux.out.begin(), linux.out.end(), '\n')), frames);
    EXPECT_EQ(windows.out, linux.out);
}

struct Size {
    const char *name;
    const char *options;
};

// googletest finds this by argument-dependent lookup; without it, it would print the struct's raw
// bytes, which are pointers.
void PrintTo(const Size &size, std::ostream *out) {
    *out << size.name;
}

// The names become part of test names, which allow only letters, digits and underscores, hence
// "minus" spelled out.
const Size sizes[] = {
    {"1x1", "--width 1 --height 1"},
    {"3x3", "--width 3 --height 3"},
    {"640x480_pitch_minus_640", "--width 640 --height 480 --pitch -640"},
    {"1920x1080", "--width 1920 --height 1080"},
    {"201x201", "--width 201 --height 201"},
};

class WineTrace : public testing::TestWithParam<std::tuple<std::string, Size>> {};

TEST_P(WineTrace, MatchesLinux) {
    const auto &[name, size] = GetParam();
    const std::string path = levelsFile(name);
    // Wine maps drive Z: to the root of the Unix file system, so both programs read the same file.
    expectSameTrace(linuxTrace("--levels '" + path + "' " + size.options),
                    windowsTrace("--levels 'Z:" + path + "' " + size.options),
                    sequences().at(name).size() / 512);
}

INSTANTIATE_TEST_SUITE_P(Sequences, WineTrace,
                         testing::Combine(testing::Values("zero", "full", "thresholds", "random"),
                                          testing::ValuesIn(sizes)),
                         [](const auto &info) {
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
                         });

TEST(WineTraceOptions, StandardInputSpareAndNoInitMatchLinux) {
    // Random levels hold bytes such as 0x1A and CR LF that a text-mode
    // standard input would eat or rewrite.
    const std::string path = levelsFile("random");
    // The shell opens the redirected file, so the path needs no Z: and both programs can take
    // identical options.
    const std::string options =
        "--levels - --width 256 --height 256 --pitch 300 --spare --fill 12345678 < '" + path + "'";
    expectSameTrace(linuxTrace(options), windowsTrace(options), 300);
    const std::string noInit = "--levels 'Z:" + path + "' --width 5 --height 4 --no-init";
    expectSameTrace(linuxTrace("--levels '" + path + "' --width 5 --height 4 --no-init"),
                    windowsTrace(noInit), 300);
}

TEST(WineInfo, MatchesLinux) {
    const auto linux = runProcess("'" QUIVELLE_EXECUTABLE "' info");
    const auto windows = runProcess(QUIVELLE_WINE " '" QUIVELLE_WINDOWS_BIN "/quivelle.exe' info");
    EXPECT_EQ(windows.status, 0) << windows.err;
    EXPECT_EQ(windows.out, linux.out);
}

// The path names no loadable library, so loading must end in exit status 1 and a message that
// repeats the path as it was given.
TEST(WineModuleLoading, BadModulePathFails) {
    const auto result = runProcess(QUIVELLE_WINE " '" QUIVELLE_WINDOWS_BIN
                                                 "/quivelle.exe' info --module Z:/etc/hostname");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot load module Z:/etc/hostname"), std::string::npos)
        << result.err;
}

}  // namespace
