/*
 * Checks what initialize leaves in the global moduleState: the packed texture, the wave table and
 * the spin. Each test calls initialize itself, so none relies on what an earlier one left there.
 * The last test draws a frame between two calls, to show that the second restores the spin and
 * rebuilds the same data without touching the warped image.
 */
#include "module/synth/texture_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "module/core/module_state.h"
#include "module/render/frame_driver.h"
#include "test/test_images.h"

namespace {

uint32_t texel(int x, int y) {
    return moduleState.sourceTexture.pixel[y * 256 + x];
}

TEST(Initialize, BuildsTheReferenceTexture) {
    initialize();
    // The bytes 0x83, 0x88 and 0x79 are 131, 136 and 121, the first finished cells of seeds 12234,
    // 43543 and 7453.
    EXPECT_EQ(texel(0, 0), 0x00838879u);
    EXPECT_EQ(texel(1, 0), 0x008B887Bu);
    EXPECT_EQ(texel(255, 0), 0x00798A78u);
    EXPECT_EQ(texel(0, 255), 0x0084887Fu);
    EXPECT_EQ(texel(128, 128), 0x00710904u);
    EXPECT_EQ(texel(255, 255), 0x007B8A7Cu);
    uint32_t topBits = 0;
    for (uint32_t pixel : moduleState.sourceTexture.pixel)
        topBits |= pixel & 0xFF000000u;
    EXPECT_EQ(topBits, 0u);
    EXPECT_EQ(crcOf(moduleState.sourceTexture.pixel, sizeof moduleState.sourceTexture),
              0xDE4C5044u);
}

TEST(Initialize, FillsWaveTableBitExactly) {
    initialize();
    // Compared exactly, not within a tolerance: entries 32 and 96 differ in the last digit, so a
    // table mirrored from its first quarter would fail.
    const std::pair<int, double> entries[] = {
        {0, 0.0},
        {1, 0.024541228522912288},
        {16, 0.3826834323650898},
        {32, 0.7071067811865475},
        {64, 1.0},
        {96, 0.7071067811865476},
        {127, 0.024541228522912326},
        {129, -0.02454122852291208},
        {160, -0.7071067811865475},
        {192, -1.0},
        {224, -0.7071067811865477},
        {255, -0.024541228522912448},
    };
    for (const auto &[k, value] : entries)
        EXPECT_EQ(moduleState.waveTable[k], value) << "entry " << k;
    // The sine of the double nearest pi: tiny and positive, never zero or negative.
    EXPECT_GT(moduleState.waveTable[128], 1.2246e-16);
    EXPECT_LT(moduleState.waveTable[128], 1.2247e-16);
}

TEST(Initialize, RepeatsIdenticallyAndRestartsTheSpin) {
    initialize();
    auto firstTexture = std::make_unique<Image256>(moduleState.sourceTexture);
    double firstTable[256];
    std::memcpy(firstTable, moduleState.waveTable, sizeof firstTable);

    auto frame = std::make_unique<FrameData>();
    std::memset(frame->bandLevels, 255, sizeof frame->bandLevels);
    uint32_t pixel;
    renderFrame(&pixel, 1, 1, 1, frame.get());
    // Makes sure the frame really moved the spin; otherwise the check for 0.0 after the second
    // initialize would prove nothing.
    ASSERT_EQ(moduleState.spinDegrees, 252.0);
    auto warped = std::make_unique<Image256>(moduleState.warpedImage);

    initialize();
    EXPECT_EQ(std::memcmp(firstTexture.get(), &moduleState.sourceTexture, sizeof(Image256)), 0);
    EXPECT_EQ(std::memcmp(firstTable, moduleState.waveTable, sizeof firstTable), 0);
    EXPECT_EQ(moduleState.spinDegrees, 0.0);
    // -0.0 compares equal to 0.0, so the sign needs its own check.
    EXPECT_FALSE(std::signbit(moduleState.spinDegrees));
    // The frame images keep the last frame until the next one.
    EXPECT_EQ(std::memcmp(warped.get(), &moduleState.warpedImage, sizeof(Image256)), 0);
}

}  // namespace
