#include "cli/render_timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "test/expect_failure.h"

namespace {

// The frames of a render of a song `songSamples` long: the stretch in
// seconds times the rate, rounded, at least one; one for a still.
int64_t framesFor(const RenderTimeline &timeline, int64_t songSamples) {
    if (timeline.still) return 1;
    return std::max<int64_t>(1, std::llround(static_cast<double>(timeline.endSample(songSamples) -
                                                                 timeline.startSample) *
                                             timeline.fps.num / (48000.0 * timeline.fps.den)));
}

constexpr int64_t tenSeconds = 480000;  // samples at 48 kHz

TEST(PlanTimeline, CoversTheChosenStretch) {
    const struct {
        RenderTimes times;
        int64_t songSamples;
        int64_t startSample, firstMoment, endSample, frames;
    } cases[] = {
        {{{60, 1}, 0, {}, {}}, tenSeconds, 0, 0, tenSeconds, 600},
        {{{60, 1}, 2, 3.0, {}}, tenSeconds, 96000, 96000, 240000, 180},
        {{{30, 1}, 8, 5.0, {}}, tenSeconds, 384000, 384000, tenSeconds, 60},  // cut at the end
        {{{60, 1}, 0, {}, {}}, 100, 0, 0, 100, 1},                            // always one frame
        {{{25, 1}, 0.5, {}, {}}, tenSeconds, 24000, 24000, tenSeconds, 238},
        // --at: one picture, of that moment, whatever the frame rate.
        {{{60, 1}, 0, {}, 1.5}, tenSeconds, 0, 72000, tenSeconds, 1},
        {{{15, 1}, 0, {}, 1.5}, tenSeconds, 0, 72000, tenSeconds, 1},
        {{{60, 1}, 0.5, {}, 1.0}, tenSeconds, 24000, 48000, tenSeconds, 1},
        {{{60, 1}, 0, {}, 0.0}, tenSeconds, 0, 0, tenSeconds, 1},
        {{{60, 1}, 0, {}, 0.98333333}, tenSeconds, 0, 47200, tenSeconds, 1},  // rounded to a sample
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "fps " << c.times.fps.value() << " start "
                                        << c.times.start << " at " << c.times.at.value_or(-1));
        const RenderTimeline timeline = planTimeline(c.times);
        EXPECT_EQ(timeline.startSample, c.startSample);
        EXPECT_EQ(timeline.firstMoment, c.firstMoment);
        EXPECT_EQ(timeline.endSample(c.songSamples), c.endSample);
        EXPECT_EQ(framesFor(timeline, c.songSamples), c.frames);
    }
}

// The song's length is found only at its end: a frame must be rendered
// exactly when the whole length would count it.
TEST(PlanTimeline, AFrameIsRenderedWhenTheSongReachesIt) {
    const FrameRate rates[] = {{1, 1},  {7, 1},  {15, 1},  {24, 1},  {25, 1},       {29, 1},
                               {30, 1}, {60, 1}, {120, 1}, {240, 1}, {30000, 1001}, {2997, 100}};
    for (const FrameRate fps : rates) {
        for (const auto &times : {RenderTimes{fps, 0, {}, {}}, RenderTimes{fps, 1.3, {}, {}},
                                  RenderTimes{fps, 0.7, 2.5, {}}}) {
            const RenderTimeline timeline = planTimeline(times);
            for (int64_t song = timeline.startSample + 1; song < 5 * 48000; song += 97) {
                const int64_t frames = framesFor(timeline, song);
                for (int64_t frame = 0; frame <= frames; frame++)
                    ASSERT_EQ(song >= timeline.sampleNeededFor(frame), frame < frames)
                        << "fps " << fps.num << "/" << fps.den << ", start " << times.start
                        << ", song " << song << ", frame " << frame << " of " << frames;
            }
        }
    }
}

TEST(PlanTimeline, FrameSamplesStepByTheFrameRate) {
    const RenderTimeline at60 = planTimeline({{60, 1}, 1, {}, {}});
    EXPECT_EQ(at60.frameSample(0), 48000);
    EXPECT_EQ(at60.frameSample(1), 48800);
    EXPECT_EQ(at60.frameSample(540), tenSeconds);
    // Rates that do not divide 48 kHz truncate each frame's time on its own,
    // so the error never builds up.
    const RenderTimeline at7 = planTimeline({{7, 1}, 0, {}, {}});
    EXPECT_EQ(at7.frameSample(1), 6857);
    EXPECT_EQ(at7.frameSample(7), 48000);
    const RenderTimeline ntsc = planTimeline({{30000, 1001}, 0, {}, {}});
    EXPECT_EQ(ntsc.frameSample(1), 1601);  // 1001 / 30000 s
    EXPECT_EQ(ntsc.frameSample(30000), 1001 * 48000);
    EXPECT_EQ(framesFor(ntsc, tenSeconds), 300);  // 299.7, rounded
}

TEST(PlanTimeline, RefusesTimesThatMakeNoRender) {
    const struct {
        RenderTimes times;
        const char *message;
    } cases[] = {
        {{{60, 1}, -1, {}, {}}, "--start must not be negative"},
        {{{60, 1}, 0, 0.0, {}}, "--duration must be positive"},
        {{{60, 1}, 2.0, {}, 1.0}, "--at 1 is before --start 2"},
    };
    for (const auto &c : cases) {
        expectFailure([&] { planTimeline(c.times); }, c.message);
    }
}

}  // namespace
