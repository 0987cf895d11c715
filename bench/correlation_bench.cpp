// Finding the shift between two 12-megapixel one-channel pictures (phase
// correlation with the sub-pixel refinement, and the plain correlation with
// its surface kept) against the bare forward transform of one channel, run
// side by side on every core of the shared pool. Prints the times and the
// ratios correlation / transform; finding the shift is meant to cost at most
// 3.5 transforms.
#include "base/ThreadPool.h"
#include "fft/Correlation.h"
#include "fft/transform2d.h"

#include "FastestRunReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

namespace {
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

const Array2D<float>& Frame(int which)
{
    static Array2D<float> frames[2];
    Array2D<float>& frame = frames[which];
    if (frame.Empty()) {
        frame.Resize(kWidth, kHeight);
        std::mt19937 rng(unsigned(11 + which));
        std::uniform_real_distribution<float> level(0.0f, 255.0f);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) frame[y][x] = level(rng);
        if (which == 1) frame = Shift(Frame(0), 12.3, -7.8);
    }
    return frame;
}

void Correlate(benchmark::State& state, bool phase)
{
    const Array2D<float>& a = Frame(0);
    const Array2D<float>& b = Frame(1);
    CorrelationOptions options;
    options.keepSurface = !phase;
    // As a series of frames does: the spectra's room kept between calls.
    CorrelationScratch scratch;
    options.scratch = &scratch;
    for (auto _ : state) {
        CorrelationResult r =
            phase ? PhaseCorrelation(a, b, options) : CrossCorrelation(a, b, options);
        benchmark::DoNotOptimize(r.dx);
        benchmark::ClobberMemory();
    }
}

void Transform(benchmark::State& state)
{
    Array2D<ComplexFlt> in(kWidth, kHeight), out(kWidth, kHeight);
    const Array2D<float>& a = Frame(0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) in[y][x] = a[y][x];
    Transform2DOptions options;
    options.centred = true;
    for (auto _ : state) {
        ForwardTransform2D(options, in, out);
        benchmark::DoNotOptimize(out.data);
        benchmark::ClobberMemory();
    }
}
}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("PhaseCorrelation/4000x3000", Correlate, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("CrossCorrelationWithSurface/4000x3000", Correlate, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("ForwardTransform/1ch/4000x3000", Transform)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double phase = reporter.Find("PhaseCorrelation/4000x3000/real_time");
    const double cross = reporter.Find("CrossCorrelationWithSurface/4000x3000/real_time");
    const double transform = reporter.Find("ForwardTransform/1ch/4000x3000/real_time");
    std::printf("\n%d threads: phase correlation %.1f ms (ratio %.2f), cross-correlation with "
                "surface %.1f ms (ratio %.2f), transform %.1f ms; target ratio <= 3.5\n",
                ThreadPool::Shared().Size(), phase, transform > 0 ? phase / transform : 0.0, cross,
                transform > 0 ? cross / transform : 0.0, transform);
    benchmark::Shutdown();
    return 0;
}
