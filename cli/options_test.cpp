/*
 * Checks the time, frame rate and bit rate parsers with tables of texts: accepted ones against the
 * values expected, refused ones against the whole message, so a change of a limit or of the
 * wording has to be made here too.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include "test/expect_failure.h"

namespace {

TEST(ParseTime, SecondsOrClockTimes) {
    const std::pair<const char *, double> cases[] = {
        {"90", 90},          {"1.5", 1.5},          {"0", 0},         {"1:30", 90},
        {"01:30.25", 90.25}, {"1:02:03.5", 3723.5}, {"100:00", 6000}, {"-2", -2},
    };
    for (const auto &[text, seconds] : cases)
        EXPECT_DOUBLE_EQ(parseTime(text, "--start"), seconds) << text;
    // "1:60" and "1:60:00" fail on their seconds and minutes, while "100:00" above passes because
    // the first field has no upper limit.
    for (const char *text : {"", "1:", ":30", "1:60", "1:60:00", "1:2:3:4", "abc", "1e3", "5s"})
        expectFailure([&] { parseTime(text, "--at"); },
                      std::string("--at ") + text + ": expected seconds or [[HH:]MM:]SS[.frac]");
}

TEST(ParseFrameRate, WholeDecimalOrFraction) {
    // The long fractions test the order of steps: 60000000000/1000000000 is reduced before its
    // denominator is held to a million, and the thirteenth decimal of 1.0000000000001 is cut off,
    // leaving 1/1.
    const struct {
        const char *text;
        int64_t num, den;
    } cases[] = {{"60", 60, 1},
                 {"1", 1, 1},
                 {"240", 240, 1},
                 {"29.97", 2997, 100},
                 {"23.976", 2997, 125},
                 {"30000/1001", 30000, 1001},
                 {"50/2", 25, 1},
                 {"59.940060", 2997003, 50000},
                 {"29.97003", 2997003, 100000},
                 {"239.999999", 239999999, 1000000},
                 {"240.000", 240, 1},
                 {"2997002997/50000000", 2997003, 50000},
                 {"60000000000/1000000000", 60, 1},
                 {"1.0000000000001", 1, 1}};
    for (const auto &c : cases) {
        const FrameRate rate = parseFrameRate(c.text);
        EXPECT_EQ(rate.num, c.num) << c.text;
        EXPECT_EQ(rate.den, c.den) << c.text;
    }
    // "240.0000001" needs the remainder check at the upper limit, "29.-1" the digits-only rule for
    // decimals, and "30/0" the test made before dividing.
    for (const char *text : {"0", "241", "0.5", "240.01", "240.0000001", "-30", "30/0", "1/2", "x",
                             "30/", "", "29.", ".5", "29.9x", "29.-1"})
        expectFailure([&] { parseFrameRate(text); },
                      std::string("--fps ") + text +
                          ": expected frames a second from 1 to 240, such as 60, 29.97 or "
                          "30000/1001");
}

TEST(ParseBitrate, FfmpegSuffixes) {
    EXPECT_EQ(parseBitrate("192k", "--audio-bitrate"), 192000);
    EXPECT_EQ(parseBitrate("2.5M", "--video-bitrate"), 2500000);
    EXPECT_EQ(parseBitrate("800000", "--video-bitrate"), 800000);
    // "12" is a well-formed number but below 1000 bits a second; "4G" and "1.5x" end in suffixes
    // the parser does not know.
    for (const char *text : {"", "fast", "12", "4G", "-1M", "1.5x"})
        expectFailure([&] { parseBitrate(text, "--video-bitrate"); },
                      std::string("--video-bitrate ") + text +
                          ": expected bits a second such as 192k or 2.5M");
}

}  // namespace
