// Speed of the per-pixel display and statistics paths over a 12-megapixel
// channel: tone mapping, histogram counting and colour conversion, each on one
// thread and on every core of the shared pool (the last argument). Prints the
// speed-up of every core over one thread, measured in the same run.
#include "base/ThreadPool.h"
#include "color/ColorSpace.h"
#include "color/ColorTable.h"
#include "stats/Histogram.h"

#include "FastestRunReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kW = 4000;
constexpr int kH = 3000;

// Noise defeats branch prediction, which is the hard case for the searches.
template <class T, class Distribution> Array2D<T> Random(Distribution pick, unsigned seed)
{
    Array2D<T> a(kW, kH);
    // The library may call a benchmark function several times while it settles on an iteration
    // count. The fixed seed gives each call the same elements, on one thread or on many.
    std::mt19937 rng(seed);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) a[y][x] = pick(rng);
    return a;
}

Array2D<int> RandomInts(int lo, int hi, unsigned seed)
{
    return Random<int>(std::uniform_int_distribution<int>(lo, hi), seed);
}

Array2D<float> RandomFloats(float lo, float hi, unsigned seed)
{
    return Random<float>(std::uniform_real_distribution<float>(lo, hi), seed);
}

// Every first argument on one thread and on all; wall time, since the work is
// shared among threads.
void WithThreads(benchmark::internal::Benchmark* b, std::initializer_list<int> firsts)
{
    // With a pool of 8 threads, {255, 65535} registers 255/1, 255/8, 65535/1 and 65535/8. The
    // thread count has to stay the last argument, because main pairs the runs by the end of their
    // names.
    for (int first : firsts)
        for (int threads : {1, ThreadPool::Shared().Size()}) b->Args({first, threads});
    // UseRealTime also ends each name in /real_time, which main searches for.
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void ToneMapIntsBench(benchmark::State& state)
{
    // A named object, so that it lives until the function returns; an unnamed temporary would be
    // gone before the loop began.
    const ThreadLimit threads(int(state.range(1)));
    const int white = int(state.range(0));
    // Goes an eighth beyond the range at both ends: for white = 255 the division gives 31, so the
    // values run from -31 to 286, some below 0 and some above white.
    const Array2D<int> source = RandomInts(-white / 8, white + white / 8, 1);
    Array2D<unsigned char> plane;
    // The window keeps its planes between renderings: time the steady state,
    // not the first touch of freshly allocated pages.
    ToneMapInts(source, white, true, 500, 400, 3500, 2600, plane, 2.2f);
    for (auto _ : state) {
        ToneMapInts(source, white, true, 500, 400, 3500, 2600, plane, 2.2f);
        benchmark::DoNotOptimize(plane.data);
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(ToneMapIntsBench)->Apply([](benchmark::internal::Benchmark* b) {
    WithThreads(b, {255, 65535});
});

void ToneMapFloatsBench(benchmark::State& state)
{
    const ThreadLimit threads(int(state.range(1)));
    // Benchmark arguments are integers, so gamma comes in tenths: 22 becomes 2.2 and 10 becomes
    // 1.0.
    const float gamma = float(state.range(0)) / 10.0f;
    const Array2D<float> source = RandomFloats(-0.1f, 1.2f, 2);
    Array2D<unsigned char> plane;
    ToneMapFloats(source, 1.0f, false, 500, 400, 3500, 2600, plane, gamma);
    for (auto _ : state) {
        ToneMapFloats(source, 1.0f, false, 500, 400, 3500, 2600, plane, gamma);
        benchmark::DoNotOptimize(plane.data);
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(ToneMapFloatsBench)->Apply([](benchmark::internal::Benchmark* b) {
    WithThreads(b, {22, 10});
});

void HistogramIntBench(benchmark::State& state)
{
    const ThreadLimit threads(int(state.range(1)));
    const Array2D<int> layer = RandomInts(-20, 300, 3);
    HistogramData h;
    // Half-integer edges keep whole values away from them: -10 lies midway between -10.5 and -9.5.
    // The layer's values from -20 to -11 lie below the origin.
    h.origin = -10.5;
    h.binWidth = 1.0;
    for (auto _ : state) {
        h.ComputeHistogram(layer, 0, 0, kW, kH);
        benchmark::DoNotOptimize(h.mean);
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
// The benchmark does not read its first argument; the 0 only keeps the thread count in second
// place, where range(1) looks for it.
BENCHMARK(HistogramIntBench)->Apply([](benchmark::internal::Benchmark* b) { WithThreads(b, {0}); });

void HistogramComplexBench(benchmark::State& state)
{
    const ThreadLimit threads(int(state.range(1)));
    // Drawing changes the distribution's state, so the lambda below holds it by reference, and
    // both parts of each element come from this one object.
    std::normal_distribution<float> normal(0.0f, 30.0f);
    const Array2D<ComplexFlt> layer = Random<ComplexFlt>(
        [&](std::mt19937& rng) { return ComplexFlt(normal(rng), normal(rng)); }, 4);
    HistogramData h;
    h.origin = -100.0;
    h.binWidth = 0.4;
    for (auto _ : state) {
        h.ComputeHistogram(layer, 0, 0, kW, kH);
        benchmark::DoNotOptimize(h.mean);
    }
    // Each element holds two values.
    state.SetItemsProcessed(state.iterations() * kW * kH * 2);
}
BENCHMARK(HistogramComplexBench)->Apply([](benchmark::internal::Benchmark* b) {
    WithThreads(b, {0});
});

void YCrCbToRGBBench(benchmark::State& state)
{
    const ThreadLimit threads(int(state.range(1)));
    // Different seeds matter here: with a shared one, cr and cb would be equal element by element.
    const Array2D<int> y = RandomInts(0, 255, 5), cr = RandomInts(-128, 127, 6),
                       cb = RandomInts(-128, 127, 7);
    Array2D<int> r, g, b;
    YCrCb_RGB conv;
    conv.ConvertIntArrays(y, cr, cb, r, g, b);
    for (auto _ : state) {
        conv.ConvertIntArrays(y, cr, cb, r, g, b);
        benchmark::DoNotOptimize(r.data);
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(YCrCbToRGBBench)->Apply([](benchmark::internal::Benchmark* b) { WithThreads(b, {0}); });

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const std::string all = "/" + std::to_string(ThreadPool::Shared().Size()) + "/real_time";
    // The heading cuts the thread count out of the suffix: in /8/real_time the second slash is at
    // index 2, so substr(1, 1) gives 8.
    std::printf("\n%-34s %10s %10s %8s\n", "wall time in ms", "1 thread",
                (all.substr(1, all.find('/', 1) - 1) + " threads").c_str(), "speed-up");
    for (const auto& [name, ms] : reporter.milliseconds) {
        // Only one-thread runs start a row. The suffix has 12 characters and must end the name:
        // ToneMapIntsBench/255/1/real_time leaves the base ToneMapIntsBench/255.
        const std::size_t at = name.rfind("/1/real_time");
        if (at == std::string::npos || at + 12 != name.size()) continue;
        const std::string base = name.substr(0, at);
        // The partner is missing when a filter left it out or it failed, and the row is then
        // dropped. With a pool of one thread the run finds itself and the speed-up is 1.00.
        const auto many = reporter.milliseconds.find(base + all);
        if (many == reporter.milliseconds.end()) continue;
        std::printf("%-34s %10.2f %10.2f %8.2f\n", base.c_str(), ms, many->second,
                    ms / many->second);
    }
    benchmark::Shutdown();
    return 0;
}
