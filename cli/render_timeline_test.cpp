#include "cli/render_timeline.h"

#include <gtest/gtest.h>

#include "engine/failure.h"

namespace {

constexpr int64_t tenSeconds = 480000;  // samples at 48 kHz

TEST(PlanTimeline, CoversTheChosenStretch) {
    const struct {
        RenderTimes times;
        int64_t sampleCount;
        int64_t startSample, endSample, frames, firstDrawn;
    } cases[] = {
        {{60, 0, {}, {}}, tenSeconds, 0, tenSeconds, 600, 0},
        {{60, 2, 3.0, {}}, tenSeconds, 96000, 240000, 180, 0},
        {{30, 8, 5.0, {}}, tenSeconds, 384000, tenSeconds, 60, 0},  // cut at the end
        {{60, 0, {}, {}}, 100, 0, 100, 1, 0},                       // always one frame
        {{25, 0.5, {}, {}}, tenSeconds, 24000, tenSeconds, 238, 0},
        // --at: the frames up to the one shown then, which alone is drawn.
        {{60, 0, {}, 1.5}, tenSeconds, 0, tenSeconds, 91, 90},
        {{60, 0.5, {}, 1.0}, tenSeconds, 24000, tenSeconds, 31, 30},
        {{60, 0, {}, 0.0}, tenSeconds, 0, tenSeconds, 1, 0},
        {{60, 0, {}, 10.0}, tenSeconds, 0, tenSeconds, 600, 599},  // the end: the last frame
        {{60, 0, 2.0, 9.0}, tenSeconds, 0, 96000, 120, 119},       // beyond --duration too
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "fps " << c.times.fps << " start " << c.times.start
                                        << " at " << c.times.at.value_or(-1));
        const RenderTimeline timeline = planTimeline(c.times, c.sampleCount, "song.wav");
        EXPECT_EQ(timeline.startSample, c.startSample);
        EXPECT_EQ(timeline.endSample, c.endSample);
        EXPECT_EQ(timeline.frames, c.frames);
        EXPECT_EQ(timeline.firstDrawn, c.firstDrawn);
    }
}

TEST(PlanTimeline, FrameSamplesStepByTheFrameRate) {
    const RenderTimeline at60 = planTimeline({60, 1, {}, {}}, tenSeconds, "song.wav");
    EXPECT_EQ(at60.frameSample(0), 48000);
    EXPECT_EQ(at60.frameSample(1), 48800);
    EXPECT_EQ(at60.frameSample(540), tenSeconds);
    // Rates that do not divide 48 kHz truncate each frame's time on its own,
    // so the error never builds up.
    const RenderTimeline at7 = planTimeline({7, 0, {}, {}}, tenSeconds, "song.wav");
    EXPECT_EQ(at7.frameSample(1), 6857);
    EXPECT_EQ(at7.frameSample(7), 48000);
}

TEST(PlanTimeline, RefusesTimesOutsideTheSong) {
    const struct {
        RenderTimes times;
        const char *message;
    } cases[] = {
        {{60, 10.0, {}, {}}, "--start 10.000000 is beyond the end of song.wav"},
        {{60, 12.0, {}, {}}, "--start 12.000000 is beyond the end of song.wav"},
        {{60, 2.0, {}, 1.0}, "--at 1.000000 is outside song.wav (0 to 10.000000 s, from --start)"},
        {{60, 0, {}, 10.5}, "--at 10.500000 is outside song.wav (0 to 10.000000 s, from --start)"},
    };
    for (const auto &c : cases) {
        try {
            planTimeline(c.times, tenSeconds, "song.wav");
            ADD_FAILURE() << "no failure for " << c.message;
        } catch (const Failure &failure) {
            EXPECT_STREQ(failure.what(), c.message);
        }
    }
}

}  // namespace
