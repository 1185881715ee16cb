/*
 * Runs chooseOutputType over two tables: names and formats it accepts, with the muxer and kind
 * expected, and those it refuses, with the message expected.
 */
#include "cli/media/output_type.h"

#include <gtest/gtest.h>

#include <string>

#include "test/expect_failure.h"

namespace {

// A named muxer outranks the extension: song.bin with mp4 is written as mp4, and demo.mp4 with
// null is discarded.
TEST(ChooseOutputType, FollowsTheNameOrTheNamedMuxer) {
    const struct {
        const char *outputName, *formatName, *muxer;
        OutputKind kind;
    } cases[] = {
        {"song.mp4", "", "mp4", OutputKind::file},
        {"song.webm", "", "webm", OutputKind::file},
        {"clip.mkv", "", "matroska", OutputKind::file},
        {"frames/%05d.png", "", "image2", OutputKind::sequence},
        {"still.png", "", "image2", OutputKind::still},
        // The number pattern belongs to the file name, not to its folder.
        {"100%/still.png", "", "image2", OutputKind::still},
        {"out/demo.mp4", "null", "null", OutputKind::discard},
        {"song.bin", "mp4", "mp4", OutputKind::file},
    };
    for (const auto &c : cases) {
        // Names the row in a failure's report, as all rows share the two expectations below.
        SCOPED_TRACE(std::string(c.outputName) + " --format " + c.formatName);
        const OutputType type = chooseOutputType(c.outputName, c.formatName);
        EXPECT_STREQ(type.format->name, c.muxer);
        EXPECT_EQ(type.kind, c.kind);
    }
}

// A valid extension does not rescue a bad --format: both song.mp4 rows are refused for the muxer
// they name.
TEST(ChooseOutputType, RefusesWhatIsNoFile) {
    const struct {
        const char *outputName, *formatName, *message;
    } cases[] = {
        {"song.nosuchtype", "",
         "song.nosuchtype: unknown output type; use an extension such as .mp4, .webm or .png, "
         "or --format"},
        {"song.mp4", "nosuchmuxer", "--format nosuchmuxer: FFmpeg has no such muxer"},
        {"song.mp4", "rtsp", "--format rtsp is not supported"},
    };
    for (const auto &c : cases) {
        // Wrapped in a lambda so that the throw happens inside expectFailure.
        expectFailure([&] { chooseOutputType(c.outputName, c.formatName); }, c.message);
    }
}

}  // namespace
