// The module's stages and whole frames, each renderFrame size paired with
// its limit: copying exactly the bytes that renderFrame writes (the drawn
// rows into a surface of the same shape, and the two 256x256 images) with
// memcpy from data in cache. ratio_to_copy is renderFrame's time over that
// copy's, from batches of each that take turns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "module/core/module_state.h"
#include "module/render/blit.h"
#include "module/render/frame_driver.h"
#include "module/render/rotate.h"
#include "module/render/warp.h"
#include "module/synth/texture_setup.h"

namespace {

// Frames of random levels: every frame turns the picture by a different
// angle and warps it by different amplitudes.
const std::vector<FrameData> &frames() {
    static const std::vector<FrameData> all = [] {
        std::vector<FrameData> made(64);
        std::mt19937 generator(7);
        for (FrameData &frame : made) {
            std::memset(&frame, 0, sizeof frame);
            for (auto &channel : frame.bandLevels)
                for (uint8_t &level : channel)
                    level = static_cast<uint8_t>(generator() % 64);
            frame.bandLevels[0][0] = static_cast<uint8_t>(generator());
            frame.bandLevels[1][1] = static_cast<uint8_t>(generator());
        }
        return made;
    }();
    return all;
}

struct BenchSurface {
    BenchSurface(int width, int height)
        : width(width), height(height), pixels(static_cast<size_t>(width) * height) {}
    int width, height;
    std::vector<uint32_t> pixels;
};

// What renderFrame writes into `surface`, copied there from data in cache.
// Beside a renderFrame it is given that frame's own surface, so that both
// write the same memory.
struct CopyBaseline {
    explicit CopyBaseline(BenchSurface &surface)
        : surface(surface), row(surface.width), images(2 * 65536) {}
    void run() {
        for (int r = 0; r < surface.height; r += 2)
            std::memcpy(&surface.pixels[static_cast<size_t>(r) * surface.width], row.data(),
                        row.size() * 4);
        std::memcpy(moduleState.rotatedImage.pixel, images.data(), 65536 * 4);
        std::memcpy(moduleState.warpedImage.pixel, images.data() + 65536, 65536 * 4);
        benchmark::ClobberMemory();
    }
    BenchSurface &surface;
    std::vector<uint32_t> row, images;
};

void bytesWritten(benchmark::State &state, int width, int height) {
    const double bytes = (static_cast<double>((height + 1) / 2) * width + 2 * 65536) * 4;
    state.counters["bytes_per_second"] =
        benchmark::Counter(bytes * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_initialize(benchmark::State &state) {
    for (auto _ : state)
        initialize();
}
BENCHMARK(BM_initialize)->Unit(benchmark::kMillisecond);

void BM_rotateImage(benchmark::State &state) {
    initialize();
    double angle = 0;
    for (auto _ : state) {
        rotateImage(bestSimdForm(), &moduleState.rotatedImage, &moduleState.sourceTexture, angle);
        angle += 0.37;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_rotateImage);

void BM_warpImage(benchmark::State &state) {
    initialize();
    int amplitude = 0;
    for (auto _ : state) {
        warpImage(bestSimdForm(), &moduleState.warpedImage, &moduleState.sourceTexture,
                  moduleState.waveTable, amplitude, 127 - amplitude);
        amplitude = (amplitude + 1) & 127;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_warpImage);

void BM_blitToSurface(benchmark::State &state) {
    initialize();
    BenchSurface surface(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        blitToSurface(bestSimdForm(), surface.pixels.data(), &moduleState.sourceTexture,
                      surface.width, surface.height, surface.width);
        benchmark::ClobberMemory();
    }
}

void BM_renderFrame(benchmark::State &state) {
    initialize();
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    BenchSurface surface(width, height);
    size_t index = 0;
    for (auto _ : state) {
        renderFrame(surface.pixels.data(), width, height, width,
                    &frames()[index++ % frames().size()]);
        benchmark::ClobberMemory();
    }
    bytesWritten(state, width, height);

    // The copy baseline, timed here too so that the ratio compares like with
    // like. This machine's speed drifts from one second to the next, so
    // batches of copies and batches of the same eight frames take turns, and
    // the best batch of each is compared: both are measured at the same
    // moments, and each frame batch does the same work but for the angle.
    CopyBaseline baseline(surface);
    const auto batchTime = [](auto &&work) {
        const auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < 8; i++)
            work(i);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double copy = 1e30, frame = 1e30;
    for (int turn = 0; turn < 50; turn++) {
        copy = std::min(copy, batchTime([&](size_t) { baseline.run(); }));
        frame = std::min(frame, batchTime([&](size_t i) {
                             renderFrame(surface.pixels.data(), width, height, width, &frames()[i]);
                             benchmark::ClobberMemory();
                         }));
    }
    state.counters["ratio_to_copy"] = frame / copy;
}

void BM_copyBaseline(benchmark::State &state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    BenchSurface surface(width, height);
    CopyBaseline baseline(surface);
    for (auto _ : state)
        baseline.run();
    bytesWritten(state, width, height);
}

#define QUIVELLE_SIZES ->Args({640, 480})->Args({1280, 720})->Args({1920, 1080})->Args({3840, 2160})
BENCHMARK(BM_blitToSurface) QUIVELLE_SIZES;
BENCHMARK(BM_renderFrame) QUIVELLE_SIZES;
BENCHMARK(BM_copyBaseline) QUIVELLE_SIZES;

}  // namespace
