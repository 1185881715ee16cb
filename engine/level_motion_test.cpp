// How much the picture moves for sounds of every kind: generated signals
// through the band analysis and the built module, as every front end feeds
// it. Motion is the mean absolute difference of consecutive pictures, per
// colour component, 0 to 255.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "engine/module_loader.h"
#include "engine/visualizer.h"

namespace {

constexpr int rate = AudioTrack::sampleRate;
constexpr double twoPi = 2 * std::numbers::pi;

using Signal = std::function<double(double t)>;

AudioTrack trackOf(double seconds, const Signal &signal) {
    AudioTrack track;
    track.name = "generated";
    for (int64_t i = 0; i < static_cast<int64_t>(seconds * rate); i++) {
        const float value = static_cast<float>(signal(static_cast<double>(i) / rate));
        track.left.push_back(value);
        track.right.push_back(value);
    }
    return track;
}

// Noise the same every run.
double noise(double t) {
    uint32_t x = static_cast<uint32_t>(static_cast<int64_t>(t * rate)) * 2654435761u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return static_cast<double>(x) / 2147483648.0 - 1.0;
}

double kick(double t) {  // a drum on every beat, 120 a minute
    const double since = std::fmod(t, 0.5);
    const double phase = twoPi * (45 * since + 75 * 0.04 * (1 - std::exp(-since / 0.04)));
    return 0.9 * std::sin(phase) * std::exp(-since / 0.12);
}

double hats(double t) {  // on the off-beats, bright and short
    const double since = std::fmod(t + 0.25, 0.5);
    return 0.35 * (noise(t) - noise(t - 1.0 / rate)) * std::exp(-since / 0.04);
}

double chord(double t) {  // A minor, held
    double value = 0;
    for (double hz : {220.0, 261.63, 329.63})
        for (int harmonic = 1; harmonic <= 6; harmonic++)
            value += 0.05 / harmonic * std::sin(twoPi * hz * harmonic * t);
    return value;
}

double decibels(double db) {
    return std::pow(10.0, db / 20);
}

Signal beat(double gainDb) {
    return [gain = decibels(gainDb)](double t) { return gain * (kick(t) + hats(t) + chord(t)); };
}

Signal tone(double hz) {
    return [hz](double t) { return 0.5 * std::sin(twoPi * hz * t); };
}

// 100 Hz to 12 kHz in six seconds, at -6 dBFS.
double sweep(double t) {
    const double k = std::log(120.0) / 6;
    return 0.5 * std::sin(twoPi * 100 * (std::exp(k * t) - 1) / k);
}

class LevelMotion : public testing::Test {
  protected:
    // The mean motion from `from` to `to` seconds, the clock running from 0.
    double motion(const AudioTrack &track, double from, double to) {
        std::vector<uint32_t> pixels(320 * 240), previous;
        const HostSurface surface{pixels.data(), 320, 240, 320};
        visualizer.restart();
        double sum = 0;
        int pairs = 0;
        for (int64_t call = 0; call * Visualizer::samplesPerCall <= to * rate; call++) {
            visualizer.show(track, call * Visualizer::samplesPerCall, surface);
            if (call * Visualizer::samplesPerCall > from * rate) {
                long difference = 0;
                for (size_t i = 0; i < pixels.size(); i++)
                    for (int shift = 0; shift < 24; shift += 8)
                        difference += std::abs(static_cast<int>((pixels[i] >> shift) & 255) -
                                               static_cast<int>((previous[i] >> shift) & 255));
                sum += static_cast<double>(difference) / (pixels.size() * 3);
                pairs++;
            }
            previous = pixels;
        }
        return sum / pairs;
    }

    const LoadedModule module{QUIVELLE_MODULE_PATH};
    Visualizer visualizer{module.descriptor, false};
};

TEST_F(LevelMotion, EverySoundMovesThePictureAndSilenceStopsIt) {
    const struct {
        const char *name;
        Signal signal;
        double least, most;
    } cases[] = {
        {"a beat", beat(0), 6, 16},
        {"hi-hats alone", hats, 2, 16},
        {"a 440 Hz tone", tone(440), 2, 16},
        {"a 1 kHz tone", tone(1000), 2, 16},
        {"a 5 kHz tone", tone(5000), 2, 16},
        {"a sweep from 100 Hz to 12 kHz", sweep, 2, 16},
        {"silence", [](double) { return 0.0; }, 0, 0},
    };
    for (const auto &c : cases) {
        const double moved = motion(trackOf(6, c.signal), 2, 6);
        EXPECT_GE(moved, c.least) << c.name;
        EXPECT_LE(moved, c.most) << c.name;
    }
}

TEST_F(LevelMotion, QuietMusicMovesLikeLoudMusic) {
    const double loud = motion(trackOf(6, beat(0)), 2, 6);
    for (const double gain : {-10.0, -20.0, -30.0}) {
        const double quiet = motion(trackOf(6, beat(gain)), 2, 6);
        EXPECT_GT(quiet, loud / 2) << gain << " dB";
        EXPECT_LT(quiet, loud * 2) << gain << " dB";
    }
}

TEST_F(LevelMotion, TheFirstBeatAfterSilenceWarpsAtOnceAndSilenceStopsIt) {
    // Three seconds of silence, two of the beat, two of silence again.
    const AudioTrack track = trackOf(7, [](double t) { return t >= 3 && t < 5 ? beat(0)(t) : 0; });
    EXPECT_EQ(motion(track, 0.5, 3), 0);
    EXPECT_GT(motion(track, 3, 3.1), 6) << "the first kick";
    EXPECT_EQ(motion(track, 6, 7), 0) << "a second after the music stops";
}

}  // namespace
