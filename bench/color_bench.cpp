// Speed of the per-pixel display and statistics paths over a 12-megapixel
// channel: tone mapping, histogram counting and colour conversion.
#include "color/ColorSpace.h"
#include "color/ColorTable.h"
#include "stats/Histogram.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kW = 4000;
constexpr int kH = 3000;

// Noise defeats branch prediction, which is the hard case for the searches.
template <class T, class Distribution> Array2D<T> Random(Distribution pick, unsigned seed)
{
    Array2D<T> a(kW, kH);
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

void ToneMapIntsBench(benchmark::State& state)
{
    const int white = int(state.range(0));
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
BENCHMARK(ToneMapIntsBench)->Arg(255)->Arg(65535)->Unit(benchmark::kMillisecond);

void ToneMapFloatsBench(benchmark::State& state)
{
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
BENCHMARK(ToneMapFloatsBench)->Arg(22)->Arg(10)->Unit(benchmark::kMillisecond);

void HistogramIntBench(benchmark::State& state)
{
    const Array2D<int> layer = RandomInts(-20, 300, 3);
    HistogramData h;
    h.origin = -10.5;
    h.binWidth = 1.0;
    for (auto _ : state) {
        h.ComputeHistogram(layer, 0, 0, kW, kH);
        benchmark::DoNotOptimize(h.mean);
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(HistogramIntBench)->Unit(benchmark::kMillisecond);

void HistogramComplexBench(benchmark::State& state)
{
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
BENCHMARK(HistogramComplexBench)->Unit(benchmark::kMillisecond);

void YCrCbToRGBBench(benchmark::State& state)
{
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
BENCHMARK(YCrCbToRGBBench)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
