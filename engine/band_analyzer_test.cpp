#include "engine/band_analyzer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>
#include <vector>

#include "engine/demo_track.h"

namespace {

constexpr int samplesPerCall = AudioTrack::sampleRate / 60;

AudioTrack toneTrack(double hz, double amplitude, double seconds) {
    AudioTrack track;
    for (int i = 0; i < seconds * AudioTrack::sampleRate; i++) {
        const auto value = static_cast<float>(
            amplitude * std::sin(2 * std::numbers::pi * hz * i / AudioTrack::sampleRate));
        track.left.push_back(value);
        track.right.push_back(value);
    }
    return track;
}

// The levels of every call, 60 a second, from the start of the track.
std::vector<FrameData> callsOf(const AudioTrack &track) {
    BandAnalyzer analyzer;
    std::vector<FrameData> frames(static_cast<size_t>(track.sampleCount() / samplesPerCall));
    for (size_t call = 0; call < frames.size(); call++)
        analyzer.analyze(track, static_cast<int64_t>(call) * samplesPerCall,
                         static_cast<uint32_t>(call), &frames[call]);
    return frames;
}

int warp(const FrameData &frame, int channel = 0) {
    return (frame.bandLevels[channel][0] + frame.bandLevels[channel][1]) >> 2;
}

int spin(const FrameData &frame, int channel = 0) {
    const uint8_t *levels = frame.bandLevels[channel];
    return std::accumulate(levels + 2, levels + 256, 0) >> 9;
}

TEST(BandAnalyzer, BassWarpsAndEverythingAboveSpins) {
    const FrameData bass = callsOf(toneTrack(60, 0.5, 2)).back();
    EXPECT_GE(warp(bass), 100);
    EXPECT_EQ(spin(bass), 0) << "a bass tone alone must not spin the picture";

    const FrameData high = callsOf(toneTrack(5000, 0.5, 2)).back();
    EXPECT_EQ(warp(high), 0);
    EXPECT_GE(spin(high), 1);
    EXPECT_LE(spin(high), 4);
    // The spin's share is largest where the tone is: 5 kHz lies at entry
    // 2 + 254 * log(5000 / 120) / log(16000 / 120), about 195.
    const uint8_t *levels = high.bandLevels[0];
    EXPECT_NEAR(std::max_element(levels + 2, levels + 256) - levels, 195, 3);
}

TEST(BandAnalyzer, HowLoudTheMasterIsDoesNotMatter) {
    for (const double hz : {60.0, 1000.0, 5000.0}) {
        const FrameData loud = callsOf(toneTrack(hz, 0.5, 4)).back();
        const FrameData quiet = callsOf(toneTrack(hz, 0.5 * std::pow(10, -30.0 / 20), 4)).back();
        for (int k = 0; k < 256; k++)
            EXPECT_NEAR(loud.bandLevels[0][k], quiet.bandLevels[0][k], 1) << hz << " Hz, " << k;
    }
}

TEST(BandAnalyzer, TheWarpRisesAtOnceAndFallsAway) {
    // One second of silence, then a 60 Hz note that stops after 0.3 s.
    AudioTrack track = toneTrack(60, 0.8, 2.5);
    for (int i = 0; i < track.sampleCount(); i++)
        if (i < AudioTrack::sampleRate || i >= 1.3 * AudioTrack::sampleRate)
            track.left[i] = track.right[i] = 0;
    const std::vector<FrameData> frames = callsOf(track);
    EXPECT_EQ(warp(frames[60]), 0);
    const int peak = warp(frames[78]);
    EXPECT_GE(peak, 100);
    EXPECT_GE(warp(frames[62]), peak / 2) << "a call after the note starts";
    // After the note, a gradual release: no call loses more than a sixth.
    for (size_t call = 80; call < 110; call++) {
        const int fall = warp(frames[call - 1]) - warp(frames[call]);
        EXPECT_LE(fall, warp(frames[call - 1]) / 6 + 1) << "call " << call;
    }
    EXPECT_EQ(warp(frames.back()), 0);
}

TEST(BandAnalyzer, SilenceGivesZerosAndTheHostBytesCarryTheCall) {
    AudioTrack track;
    track.left.assign(48000, 0.0f);
    track.right.assign(48000, 0.0f);
    track.right[47999] = 1.0f;  // the last sample before the call's moment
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
}

TEST(BandAnalyzer, ALiveRecordingCountsFromItsFirstSample) {
    // The same sound, once as a whole track and once as the latest part of
    // a recording (longer than the 3 s the loudness takes in), gives the
    // same levels.
    const AudioTrack whole = toneTrack(440, 0.3, 6);
    AudioTrack latest;
    latest.firstSample = 60000;
    latest.left.assign(whole.left.begin() + 60000, whole.left.end());
    latest.right.assign(whole.right.begin() + 60000, whole.right.end());
    BandAnalyzer a, b;
    FrameData fromWhole, fromLatest;
    a.analyze(whole, 250000, 0, &fromWhole);
    b.analyze(latest, 250000, 0, &fromLatest);
    EXPECT_EQ(std::memcmp(&fromWhole, &fromLatest, sizeof(FrameData)), 0);
}

TEST(BandAnalyzer, TheLoudnessOfTenthsIsTheLoudnessOfTheWhole) {
    // On the module's clock the 3 s loudness is summed from tenths of a
    // second, elsewhere by the meter over the whole window: the levels are
    // the same. These are the levels of the demo and of a tone that jumps
    // 34 dB, as the meter's own 3 s sums gave them.
    AudioTrack jump = toneTrack(90, 0.01, 10);
    for (size_t i = 5 * AudioTrack::sampleRate; i < jump.left.size(); i++)
        jump.left[i] = jump.right[i] = jump.left[i] * 50;
    const struct {
        const char *track;
        AudioTrack samples;
        uLong crc;
    } cases[] = {{"demo", synthesizeDemoTrack(), 2863259675}, {"jump", jump, 4052854586}};
    for (const auto &c : cases) {
        const std::vector<FrameData> frames = callsOf(c.samples);
        uLong crc = crc32(0, nullptr, 0);
        for (const FrameData &frame : frames)
            crc = crc32(crc, &frame.bandLevels[0][0], sizeof frame.bandLevels);
        EXPECT_EQ(crc, c.crc) << c.track;
    }
}

TEST(DemoTrack, IsThirtySecondsOfStereoThatBothWarpsAndSpins) {
    const AudioTrack demo = synthesizeDemoTrack();
    EXPECT_EQ(demo.sampleCount(), 30 * AudioTrack::sampleRate);
    EXPECT_NE(demo.left, demo.right);
    for (const float sample : demo.left)
        ASSERT_LE(std::abs(sample), 1.0f);
    int maxWarp = 0, degrees = 0, stillFrames = 0;
    const std::vector<FrameData> frames = callsOf(demo);
    for (const FrameData &frame : frames) {
        maxWarp = std::max(maxWarp, warp(frame));
        const int frameSpin = spin(frame, 0) + spin(frame, 1);
        degrees += frameSpin;
        stillFrames += frameSpin == 0;
    }
    EXPECT_GE(maxWarp, 80) << "the kick drum must warp the picture strongly";
    const double degreesPerSecond = degrees / (frames.size() / 60.0);
    EXPECT_GT(degreesPerSecond, 30);
    EXPECT_LT(degreesPerSecond, 400);
    EXPECT_GT(stillFrames, 60) << "the break near silence stops the spin";
}

}  // namespace
