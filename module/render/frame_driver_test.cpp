/*
 * Each test builds a FrameData with chosen band levels, passes it to renderFrame and then reads
 * the outcome from the global moduleState: the spin, the rotated image and the warped image. That
 * state outlives a call and the spin adds up, so the fixture initializes it and zeroes the frame
 * before each test. Expected rotations are drawn again with the plain form and compared byte for
 * byte, which holds on any processor because all forms give identical pictures.
 */
#include "module/render/frame_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "module/core/module_state.h"
#include "module/render/rotate.h"
#include "module/synth/texture_setup.h"

namespace {

// Spreads `sum` over entries 2..255 of one channel.
void setHighSum(FrameData *frame, int channel, int sum) {
    // Fills greedily from entry 2: 512 becomes 255, 255, 2 and then zeros, which also clears what
    // an earlier case left. The 254 entries hold at most 254 * 255 = 64770.
    for (int k = 2; k < 256; k++) {
        const int level = sum < 255 ? sum : 255;
        frame->bandLevels[channel][k] = static_cast<uint8_t>(level);
        sum -= level;
    }
}

// The halves may differ by one, so 3 is stored as 1 and 2. A sum must not exceed 510, or the
// second half no longer fits its byte.
void setLowSum(FrameData *frame, int channel, int sum) {
    frame->bandLevels[channel][0] = static_cast<uint8_t>(sum / 2);
    frame->bandLevels[channel][1] = static_cast<uint8_t>(sum - sum / 2);
}

class RenderFrame : public testing::Test {
  protected:
    void SetUp() override {
        initialize();
        std::memset(frame.get(), 0, sizeof(FrameData));
    }
    // One surface pixel is enough, because the tests that use this read the stage images in
    // moduleState.
    int32_t render() { return renderFrame(&pixel, 1, 1, 1, frame.get()); }
    // Amplitude 1 moves only the second half of the axis, by one.
    bool columnsWarped() const {
        // Looks at row 0, which a row amplitude of 1 leaves in place, so a row warp cannot disturb
        // the column check.
        return moduleState.warpedImage.pixel[129] == moduleState.rotatedImage.pixel[128];
    }
    bool rowsWarped() const {
        return moduleState.warpedImage.pixel[129 * 256] ==
               moduleState.rotatedImage.pixel[128 * 256];
    }

    std::unique_ptr<FrameData> frame = std::make_unique<FrameData>();
    uint32_t pixel = 0;
};

TEST_F(RenderFrame, SpinThresholdsPerChannel) {
    // Each channel is shifted before the two are added: 1023 >> 9 is 1, so 1023 and 1023 give 2,
    // where their joint sum 2046 would give 3.
    const struct {
        int high0, high1;
        double increment;
    } cases[] = {
        {0, 0, 0},       {511, 511, 0}, {512, 0, 1},     {0, 512, 1},     {512, 511, 1},
        {1023, 1023, 2}, {1024, 0, 2},  {1024, 1024, 4}, {64770, 0, 126}, {64770, 64770, 252},
    };
    for (const auto &c : cases) {
        // Puts the spin back to 0, so that it equals this case's increment alone.
        initialize();
        setHighSum(frame.get(), 0, c.high0);
        setHighSum(frame.get(), 1, c.high1);
        EXPECT_EQ(render(), 1);
        EXPECT_EQ(moduleState.spinDegrees, c.increment) << c.high0 << " " << c.high1;
    }
}

TEST_F(RenderFrame, AmplitudeThresholdsPerChannel) {
    // The shift by 2 is also per channel: 3 and 3 move nothing, though 6 >> 2 would be 1. Channel
    // 0 drives the columns and channel 1 the rows.
    const struct {
        int low0, low1;
        bool columns, rows;
    } cases[] = {{0, 0, false, false}, {3, 3, false, false}, {4, 0, true, false},
                 {0, 4, false, true},  {4, 4, true, true},   {3, 7, false, true}};
    for (const auto &c : cases) {
        setLowSum(frame.get(), 0, c.low0);
        setLowSum(frame.get(), 1, c.low1);
        render();
        EXPECT_EQ(columnsWarped(), c.columns) << c.low0 << " " << c.low1;
        EXPECT_EQ(rowsWarped(), c.rows) << c.low0 << " " << c.low1;
    }
}

TEST_F(RenderFrame, RotatesByTheWholeAccumulatedSpin) {
    std::memset(frame->bandLevels, 255, sizeof frame->bandLevels);
    render();
    EXPECT_EQ(moduleState.spinDegrees, 252.0);
    EXPECT_EQ(moduleState.spinDegrees * DEGREE_TO_RADIAN, 4.398225999999999);
    for (int i = 1; i < 1000; i++)
        render();
    EXPECT_EQ(moduleState.spinDegrees, 252000.0);  // never wrapped to 360

    auto expected = std::make_unique<Image256>();
    // 252000 is 700 * 360, so a wrapped spin would draw angle 0. With the rounded factor the angle
    // falls about 0.0037 radians short of 700 turns, which gives a sine step of -3 and a different
    // picture.
    rotateImage(simdPlain, expected.get(), &moduleState.sourceTexture, 252000.0 * DEGREE_TO_RADIAN);
    EXPECT_EQ(std::memcmp(expected.get(), &moduleState.rotatedImage, sizeof(Image256)), 0);
}

TEST_F(RenderFrame, DegreeFactorIsTheRounded3_14159) {
    EXPECT_EQ(DEGREE_TO_RADIAN, 0.017453277777777776);
    setHighSum(frame.get(), 0, 512);  // one degree a frame
    for (int i = 0; i < 90; i++)
        render();
    auto expected = std::make_unique<Image256>();
    // 90 * 3.14159 / 180 is 1.570795, slightly less than a quarter turn.
    rotateImage(simdPlain, expected.get(), &moduleState.sourceTexture, 1.570795);
    EXPECT_EQ(std::memcmp(expected.get(), &moduleState.rotatedImage, sizeof(Image256)), 0);
}

TEST_F(RenderFrame, EmptySurfaceStillAdvances) {
    std::memset(frame->bandLevels, 255, sizeof frame->bandLevels);
    // With no width or a negative height no pixel may be touched, hence the null surface, yet each
    // call still adds 252 degrees.
    EXPECT_EQ(renderFrame(nullptr, 0, 100, 0, frame.get()), 1);
    EXPECT_EQ(renderFrame(nullptr, 100, -1, 100, frame.get()), 1);
    EXPECT_EQ(moduleState.spinDegrees, 504.0);
}

TEST_F(RenderFrame, BeforeInitializeDrawsZerosAndStillSpins) {
    std::memset(&moduleState, 0, sizeof moduleState);
    std::memset(frame->bandLevels, 255, sizeof frame->bandLevels);
    uint32_t surface[4] = {1, 2, 3, 4};
    EXPECT_EQ(renderFrame(surface, 2, 2, 2, frame.get()), 1);
    EXPECT_EQ(surface[0], 0u);
    EXPECT_EQ(surface[1], 0u);
    // Row 1 is odd and is not drawn, so it keeps its old values.
    EXPECT_EQ(surface[2], 3u);
    EXPECT_EQ(surface[3], 4u);
    EXPECT_EQ(moduleState.spinDegrees, 252.0);
}

}  // namespace
