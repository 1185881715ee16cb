// What quivelle render spends per frame besides encoding: the audio
// analysis, and drawing (the module's frame plus the host's odd rows).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/band_analyzer.h"
#include "engine/demo_track.h"
#include "engine/visualizer.h"
#include "module/export/descriptor.h"

namespace {

const AudioTrack &demo() {
    static const AudioTrack track = synthesizeDemoTrack();
    return track;
}

// Frame times spread over the whole demo, so the levels keep changing.
int64_t frameSample(int64_t frame) {
    return (frame * 800) % demo().sampleCount();
}

void BM_analyzeFrame(benchmark::State &state) {
    demo();  // synthesized once, outside the timing
    BandAnalyzer analyzer;
    auto frame = std::make_unique<FrameData>();
    int64_t index = 0;
    for (auto _ : state) {
        analyzer.analyze(demo(), frameSample(index), static_cast<uint32_t>(index), frame.get());
        index++;
        benchmark::DoNotOptimize(frame->bandLevels);
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_analyzeFrame);

void BM_renderPathFrame(benchmark::State &state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    const HostSurface surface{pixels.data(), width, height, width};
    Visualizer visualizer(QueryModule(), false);
    int64_t index = 0;
    for (auto _ : state) {
        // One of the module's calls after another, round and round the demo.
        if (index % (demo().sampleCount() / Visualizer::samplesPerCall) == 0) visualizer.restart();
        visualizer.show(demo(), frameSample(index++), surface);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_renderPathFrame)->Args({1280, 720})->Args({1920, 1080});

}  // namespace
