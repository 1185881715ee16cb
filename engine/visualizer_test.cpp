// The Visualizer driving the built library, loaded by path as every front
// end loads it.
#include "engine/visualizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/demo_track.h"
#include "engine/module_loader.h"
#include "test/test_images.h"

namespace {

constexpr int width = 64, height = 48;
constexpr int64_t start = 4 * AudioTrack::sampleRate;  // where the kick comes in
constexpr int64_t calls = 3 * Visualizer::callsPerSecond;

class VisualizerClock : public testing::Test {
  protected:
    static void SetUpTestSuite() { track = new AudioTrack(synthesizeDemoTrack()); }
    static void TearDownTestSuite() { delete track; }

    uint32_t pictureCrc() const { return crcOf(pixels.data(), pixels.size() * 4); }

    // The pictures of calls 0, 1, 2, ...: one show() per call, as a render
    // at 60 frames a second asks for them.
    std::vector<uint32_t> everyCall() {
        visualizer.restart(start);
        std::vector<uint32_t> crcs;
        for (int64_t call = 0; call < calls; call++) {
            EXPECT_TRUE(
                visualizer.show(*track, start + call * Visualizer::samplesPerCall, surface));
            crcs.push_back(pictureCrc());
        }
        return crcs;
    }

    static AudioTrack *track;
    const LoadedModule module{QUIVELLE_MODULE_PATH};
    Visualizer visualizer{module.descriptor, false};
    std::vector<uint32_t> pixels = std::vector<uint32_t>(width * height);
    const HostSurface surface{pixels.data(), width, height, width};
};
AudioTrack *VisualizerClock::track;

TEST_F(VisualizerClock, EveryRateShowsThePicturesOfTheSameMoments) {
    const std::vector<uint32_t> reference = everyCall();
    EXPECT_NE(reference.front(), reference.back());
    // Output frame rates and display refresh rates, below and above the
    // clock's; a display's moments also fall anywhere between two calls.
    for (const int rate : {15, 24, 25, 30, 50, 75, 120, 144, 240}) {
        SCOPED_TRACE(rate);
        visualizer.restart(start);
        int64_t drawn = 0, repeated = 0;
        for (int64_t frame = 0; frame * Visualizer::callsPerSecond < calls * rate; frame++) {
            const int64_t sample = start + frame * AudioTrack::sampleRate / rate + frame % 7;
            const int64_t call = (sample - start) / Visualizer::samplesPerCall;
            const bool due = visualizer.due(sample);
            const bool shown = visualizer.show(*track, sample, surface);
            ASSERT_EQ(due, shown) << "frame " << frame;
            (shown ? drawn : repeated)++;
            ASSERT_EQ(pictureCrc(), reference[call]) << "frame " << frame << ", call " << call;
        }
        EXPECT_EQ(repeated > 0, rate > Visualizer::callsPerSecond);
        EXPECT_EQ(drawn, std::min<int64_t>(calls, calls * rate / Visualizer::callsPerSecond));
    }
}

TEST_F(VisualizerClock, NothingBeforeTheStartAndGoingBackKeepsTheSpin) {
    const std::vector<uint32_t> reference = everyCall();
    visualizer.restart(start);
    pixels.assign(pixels.size(), 0x12345678);
    EXPECT_FALSE(visualizer.due(start - 1));
    EXPECT_FALSE(visualizer.show(*track, start - 1, surface));
    EXPECT_EQ(pixels[0], 0x12345678u);
    ASSERT_TRUE(visualizer.show(*track, start + 100 * Visualizer::samplesPerCall, surface));
    EXPECT_EQ(pictureCrc(), reference[100]);
    // Back to call 50: drawn again, with the spin of 101 calls, not 51.
    EXPECT_TRUE(visualizer.due(start + 50 * Visualizer::samplesPerCall));
    ASSERT_TRUE(visualizer.show(*track, start + 50 * Visualizer::samplesPerCall, surface));
    EXPECT_NE(pictureCrc(), reference[50]);
}

TEST_F(VisualizerClock, SkippingAheadLeavesOutTheCallsBetween) {
    const std::vector<uint32_t> reference = everyCall();
    visualizer.restart(start);
    ASSERT_TRUE(visualizer.show(*track, start, surface));
    EXPECT_EQ(pictureCrc(), reference[0]);
    // To call 100 with the spin of call 0 alone: another picture than the
    // one the calls between lead to, and the next call is drawn once.
    visualizer.skipTo(start + 100 * Visualizer::samplesPerCall);
    ASSERT_TRUE(visualizer.show(*track, start + 100 * Visualizer::samplesPerCall, surface));
    EXPECT_NE(pictureCrc(), reference[100]);
    EXPECT_FALSE(visualizer.show(*track, start + 100 * Visualizer::samplesPerCall, surface));
    // Skipping back, or to before the start, changes nothing.
    visualizer.skipTo(start + 10 * Visualizer::samplesPerCall);
    visualizer.skipTo(start - 1);
    EXPECT_FALSE(visualizer.due(start + 100 * Visualizer::samplesPerCall));
}

// A module whose renderFrame says it drew nothing: show() says so too, so
// that the host shows the last picture, and leaves the surface alone.
int32_t QV_CALL drawsNothing(uint32_t *, int32_t, int32_t, int32_t, const FrameData *) {
    return 0;
}
void QV_CALL initializesNothing() {}

TEST(Visualizer, AModuleThatDrewNothingLeavesTheLastPicture) {
    ModuleDescriptor module{};
    module.initialize = initializesNothing;
    module.renderFrame = drawsNothing;
    Visualizer visualizer(&module, true);
    visualizer.restart();
    std::vector<uint32_t> pixels(width * height, 0x123456);
    const AudioTrack silence;
    EXPECT_FALSE(visualizer.show(silence, 0, HostSurface{pixels.data(), width, height, width}));
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0x123456u), width * height);
}

}  // namespace
