#include "engine/band_analyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "engine/demo_track.h"

namespace {

std::vector<uint8_t> levelsOf(double hz, double amplitude) {
    std::vector<float> samples(BandAnalyzer::windowSize);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] =
            static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / AudioTrack::sampleRate));
    std::vector<uint8_t> levels(256);
    BandAnalyzer().channelLevels(samples.data(), levels.data());
    return levels;
}

int highSum(const std::vector<uint8_t> &levels) {
    return std::accumulate(levels.begin() + 2, levels.end(), 0);
}

TEST(BandAnalyzer, LowToneRaisesTheWarpEntriesOnly) {
    const auto levels = levelsOf(60, 0.5);
    EXPECT_GT(levels[0], 200);
    EXPECT_GT(levels[1], 150);
    // Only the window's leakage reaches the bands just above.
    for (int k = 16; k < 64; k++)
        EXPECT_LE(levels[k], 4) << "entry " << k;
    for (int k = 64; k < 256; k++)
        EXPECT_EQ(levels[k], 0) << "entry " << k;
    EXPECT_LT(highSum(levels), 512) << "a bass tone alone must not spin the picture";
}

TEST(BandAnalyzer, HighToneRaisesTheEntriesNearItsFrequency) {
    const auto levels = levelsOf(5000, 0.5);
    const int peak =
        static_cast<int>(std::max_element(levels.begin(), levels.end()) - levels.begin());
    // 5 kHz lies at entry 2 + 254 * log(5000 / 120) / log(16000 / 120), about 195.
    EXPECT_NEAR(peak, 195, 3);
    EXPECT_GE(levels[peak], 14);
    for (int k = 0; k < 150; k++)
        EXPECT_EQ(levels[k], 0) << "entry " << k;
    for (int k = 240; k < 256; k++)
        EXPECT_EQ(levels[k], 0) << "entry " << k;
}

TEST(BandAnalyzer, LouderSpinsFaster) {
    EXPECT_LT(highSum(levelsOf(1000, 0.05)), highSum(levelsOf(1000, 0.5)));
}

TEST(BandAnalyzer, SilenceGivesZerosAndTheHostBytesCarryTheFrame) {
    AudioTrack track;
    track.left.assign(48000, 0.0f);
    track.right.assign(48000, 0.0f);
    track.right[47999] = 1.0f;  // the last sample before the frame's moment
    track.right[46976] = 1.0f;  // a click mid-window: every band hears it
    FrameData frame;
    BandAnalyzer analyzer;
    analyzer.analyze(track, 24000, 77, &frame);
    EXPECT_TRUE(std::all_of(&frame.bandLevels[0][0], &frame.bandLevels[1][255] + 1,
                            [](uint8_t v) { return v == 0; }));
    uint32_t index;
    std::memcpy(&index, frame.hostData, 4);
    EXPECT_EQ(index, 77u);
    EXPECT_EQ(frame.hostData[4], 128);  // the waveform's zero

    analyzer.analyze(track, 48000, 78, &frame);
    EXPECT_EQ(frame.hostData[4 + 512 + 511], 255);  // channel 1's last sample, full scale
    EXPECT_GT(frame.bandLevels[1][200], 0);
    EXPECT_EQ(frame.bandLevels[0][200], 0);
}

TEST(DemoTrack, IsThirtySecondsOfStereoThatBothWarpsAndSpins) {
    const AudioTrack demo = synthesizeDemoTrack();
    EXPECT_EQ(demo.sampleCount(), 30 * AudioTrack::sampleRate);
    EXPECT_NE(demo.left, demo.right);
    BandAnalyzer analyzer;
    FrameData frame;
    int maxLow = 0, frames = 0, spin = 0, stillFrames = 0;
    for (int64_t at = 0; at < demo.sampleCount(); at += 800, frames++) {  // 60 frames a second
        analyzer.analyze(demo, at, 0, &frame);
        maxLow = std::max(maxLow, frame.bandLevels[0][0] + frame.bandLevels[0][1]);
        int frameSpin = 0;
        for (const auto &channel : frame.bandLevels)
            frameSpin += std::accumulate(channel + 2, channel + 256, 0) >> 9;
        spin += frameSpin;
        stillFrames += frameSpin == 0;
        EXPECT_LE(std::abs(demo.left[at]), 1.0f);
    }
    EXPECT_GE(maxLow >> 2, 80) << "the kick drum must warp the picture strongly";
    const double degreesPerSecond = spin / (frames / 60.0);
    EXPECT_GT(degreesPerSecond, 30);
    EXPECT_LT(degreesPerSecond, 400);
    EXPECT_GT(stillFrames, 60) << "the break near silence stops the spin";
}

}  // namespace
