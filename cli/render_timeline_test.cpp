#include "cli/render_timeline.h"

#include <gtest/gtest.h>

#include "engine/failure.h"

namespace {

constexpr int64_t tenSeconds = 480000;  // samples at 48 kHz

TEST(PlanTimeline, CoversTheChosenStretch) {
    const struct {
        RenderTimes times;
        int64_t sampleCount;
        int64_t startSample, firstSample, endSample, frames;
    } cases[] = {
        {{60, 0, {}, {}}, tenSeconds, 0, 0, tenSeconds, 600},
        {{60, 2, 3.0, {}}, tenSeconds, 96000, 96000, 240000, 180},
        {{30, 8, 5.0, {}}, tenSeconds, 384000, 384000, tenSeconds, 60},  // cut at the end
        {{60, 0, {}, {}}, 100, 0, 0, 100, 1},                            // always one frame
        {{25, 0.5, {}, {}}, tenSeconds, 24000, 24000, tenSeconds, 238},
        // --at: one picture, of that moment, whatever the frame rate.
        {{60, 0, {}, 1.5}, tenSeconds, 0, 72000, tenSeconds, 1},
        {{15, 0, {}, 1.5}, tenSeconds, 0, 72000, tenSeconds, 1},
        {{60, 0.5, {}, 1.0}, tenSeconds, 24000, 48000, tenSeconds, 1},
        {{60, 0, {}, 0.0}, tenSeconds, 0, 0, tenSeconds, 1},
        {{60, 0, {}, 10.0}, tenSeconds, 0, tenSeconds, tenSeconds, 1},   // the very end
        {{60, 0, {}, 0.98333333}, tenSeconds, 0, 47200, tenSeconds, 1},  // rounded to a sample
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "fps " << c.times.fps << " start " << c.times.start
                                        << " at " << c.times.at.value_or(-1));
        const RenderTimeline timeline = planTimeline(c.times, c.sampleCount, "song.wav");
        EXPECT_EQ(timeline.startSample, c.startSample);
        EXPECT_EQ(timeline.firstSample, c.firstSample);
        EXPECT_EQ(timeline.endSample, c.endSample);
        EXPECT_EQ(timeline.frames, c.frames);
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
