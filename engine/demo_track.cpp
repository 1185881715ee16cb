// The demo is arranged to show off the picture's two motions: kick drums
// and the bass line warp it (the lowest bands), the chord and hi-hats spin it
// (everything above), and the arrangement builds, drops to near silence and
// returns so that both visibly follow the music.
//
//   0-4 s    chord alone, soft: a slow turn, no warp
//   4-12 s   kick on every beat and a bass line join: the picture pulses
//   12-20 s  hi-hats and a louder chord: it spins faster
//   20-22 s  the chord fades to silence: the spin stops
//   22-24 s  kick alone
//   24-30 s  everything, loudest, fading out in the last second
#include "engine/demo_track.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

constexpr int rate = AudioTrack::sampleRate;
constexpr double seconds = 30.0;
constexpr double beat = 0.5;  // 120 beats a minute
constexpr double bar = 4 * beat;
constexpr double twoPi = 2.0 * std::numbers::pi;

struct Stereo {
    std::vector<double> left, right;
    void add(int64_t at, double l, double r) {
        if (at < 0 || at >= static_cast<int64_t>(left.size())) return;
        left[at] += l;
        right[at] += r;
    }
};

// How loud each part plays at time t, following the arrangement above.
struct Arrangement {
    static double chord(double t) {
        if (t < 4) return 0.8;
        if (t < 12) return 1.0;
        if (t < 20) return 1.3;
        if (t < 22) return std::max(0.0, 1.3 - (t - 20) / 1.2);
        if (t < 24) return 0.0;
        return 1.6;
    }
    static double kick(double t) { return (t >= 4 && t < 20) || t >= 22 ? 1.0 : 0.0; }
    static double bass(double t) { return (t >= 4 && t < 20) || t >= 24 ? 1.0 : 0.0; }
    static double hats(double t) { return (t >= 12 && t < 20) || t >= 24 ? 1.0 : 0.0; }
    static double master(double t) { return t > seconds - 1 ? std::max(0.0, seconds - t) : 1.0; }
};

// A pitch drop from 120 to 45 Hz with a fast decay: the classic electronic kick.
void addKick(Stereo *mix, double start) {
    double phase = 0;
    const int64_t first = std::lround(start * rate);
    for (int i = 0; i < rate * 0.4; i++) {
        const double t = static_cast<double>(i) / rate;
        phase += twoPi * (45.0 + 75.0 * std::exp(-t / 0.04)) / rate;
        const double value = 0.9 * std::sin(phase) * std::exp(-t / 0.12);
        mix->add(first + i, value, value);
    }
}

void addBassNote(Stereo *mix, double start, double hz, double length) {
    const int64_t first = std::lround(start * rate);
    for (int i = 0; i < rate * length; i++) {
        const double t = static_cast<double>(i) / rate;
        const double envelope = std::min(1.0, t / 0.005) * std::exp(-t / 0.18);
        const double x = twoPi * hz * t;
        const double value =
            0.3 * envelope * (std::sin(x) + 0.5 * std::sin(2 * x) + 0.25 * std::sin(3 * x));
        mix->add(first + i, value, value);
    }
}

// Noise with its lows removed by a first difference, short and bright.
void addHat(Stereo *mix, double start, double pan, uint32_t *noise) {
    const int64_t first = std::lround(start * rate);
    double previous = 0;
    for (int i = 0; i < rate * 0.08; i++) {
        const double t = static_cast<double>(i) / rate;
        *noise = *noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(*noise >> 8) / (1 << 23) - 1.0;
        const double value = 0.35 * (white - previous) * std::exp(-t / 0.04);
        previous = white;
        mix->add(first + i, value * (1 - pan), value * pan);
    }
}

void addChord(Stereo *mix) {
    // A minor, F, C, G: one chord a bar, three notes with five overtones each.
    const double chords[4][3] = {{220.0, 261.63, 329.63},
                                 {174.61, 220.0, 261.63},
                                 {196.0, 261.63, 329.63},
                                 {196.0, 246.94, 293.66}};
    for (int64_t i = 0; i < static_cast<int64_t>(mix->left.size()); i++) {
        const double t = static_cast<double>(i) / rate;
        const double gain = Arrangement::chord(t);
        if (gain == 0) continue;
        const double *notes = chords[static_cast<int>(t / bar) % 4];
        const double inBar = std::fmod(t, bar);
        const double envelope =
            gain * std::min(1.0, inBar / 0.3) * (0.6 + 0.4 * std::exp(-inBar / 0.6));
        double left = 0, right = 0;
        for (int n = 0; n < 3; n++) {
            for (int harmonic = 1; harmonic <= 6; harmonic++) {
                const double level = 0.05 / harmonic;
                left += level * std::sin(twoPi * notes[n] * harmonic * t);
                right += level * std::sin(twoPi * (notes[n] + 0.7) * harmonic *
                                          t);  // a slight stereo detune
            }
        }
        mix->add(i, envelope * left, envelope * right);
    }
}

}  // namespace

AudioTrack synthesizeDemoTrack() {
    const size_t length = static_cast<size_t>(seconds * rate);
    Stereo mix{std::vector<double>(length), std::vector<double>(length)};
    addChord(&mix);
    const double bassNotes[4] = {110.0, 87.31, 130.81, 98.0};
    uint32_t noise = 12345;
    for (int eighth = 0; eighth < seconds / (beat / 2); eighth++) {
        const double t = eighth * beat / 2;
        if (eighth % 2 == 0 && Arrangement::kick(t) > 0) addKick(&mix, t);
        if (eighth % 2 == 1 && Arrangement::bass(t) > 0)
            addBassNote(&mix, t, bassNotes[static_cast<int>(t / bar) % 4], beat / 2);
        if (Arrangement::hats(t) > 0) addHat(&mix, t, eighth % 4 < 2 ? 0.3 : 0.7, &noise);
    }

    AudioTrack track;
    track.name = "built-in demo";
    track.left.resize(length);
    track.right.resize(length);
    double peak = 0;
    for (size_t i = 0; i < length; i++)
        peak = std::max({peak, std::abs(mix.left[i]), std::abs(mix.right[i])});
    for (size_t i = 0; i < length; i++) {
        const double gain = 0.9 / peak * Arrangement::master(static_cast<double>(i) / rate);
        track.left[i] = static_cast<float>(mix.left[i] * gain);
        track.right[i] = static_cast<float>(mix.right[i] * gain);
    }
    return track;
}
