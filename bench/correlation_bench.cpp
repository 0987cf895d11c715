// Finding the shift between two 12-megapixel one-channel pictures (phase
// correlation with the sub-pixel refinement, and the plain and phase
// correlations with their surface kept, in a fresh array each time or in the
// one handed back from the call before) against the bare forward transform
// of one channel, run side by side on every core of the shared pool. Prints
// the times and the ratios correlation / transform; a correlation is meant
// to cost at most 3.5 transforms.
#include "base/ThreadPool.h"
#include "fft/Correlation.h"
#include "fft/transform2d.h"

#include "AlternatingRatio.h"
#include "FastestRunReporter.h"
#include "TransformReferences.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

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

enum class Kept { ShiftOnly, FreshSurface, ReusedSurface };

void Correlate(benchmark::State& state, bool phase, Kept kept)
{
    const Array2D<float>& a = Frame(0);
    const Array2D<float>& b = Frame(1);
    CorrelationOptions options;
    options.keepSurface = kept != Kept::ShiftOnly;
    // As a series of frames does: the spectra's room kept between calls.
    CorrelationScratch scratch;
    options.scratch = &scratch;
    for (auto _ : state) {
        CorrelationResult r =
            phase ? PhaseCorrelation(a, b, options) : CrossCorrelation(a, b, options);
        benchmark::DoNotOptimize(r.dx);
        benchmark::ClobberMemory();
        // As a series that looks at each surface until the next frame does.
        if (kept == Kept::ReusedSurface) scratch.surface = std::move(r.surface);
    }
}

// The first frame as the transform takes it.
Array2D<ComplexFlt> FrameToTransform()
{
    Array2D<ComplexFlt> in(kWidth, kHeight);
    const Array2D<float>& a = Frame(0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) in[y][x] = a[y][x];
    return in;
}

void Transform(benchmark::State& state) { TimeForwardTransform(state, FrameToTransform()); }
}  // namespace

int main(int argc, char** argv)
{
    const struct {
        const char* name;
        bool phase;
        Kept kept;
    } runs[] = {
        {"PhaseCorrelation/4000x3000", true, Kept::ShiftOnly},
        {"PhaseCorrelationWithSurface/4000x3000", true, Kept::FreshSurface},
        {"CrossCorrelationWithSurface/4000x3000", false, Kept::FreshSurface},
        {"CrossCorrelationWithReusedSurface/4000x3000", false, Kept::ReusedSurface},
    };
    for (const auto& run : runs)
        benchmark::RegisterBenchmark(run.name, Correlate, run.phase, run.kept)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RegisterBenchmark("ForwardTransform/1ch/4000x3000", Transform)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double transform = reporter.Find("ForwardTransform/1ch/4000x3000/real_time");
    std::printf("\n%d threads: transform %.1f ms; target ratio <= 3.5\n",
                ThreadPool::Shared().Size(), transform);
    for (const auto& run : runs) {
        const double ms = reporter.Find(std::string(run.name) + "/real_time");
        std::printf("  %-44s %6.1f ms, ratio %.2f\n", run.name, ms,
                    transform > 0 ? ms / transform : 0.0);
    }
    // The same ratios with each correlation and the transform taken in turns.
    {
        const Array2D<float>& a = Frame(0);
        const Array2D<float>& b = Frame(1);
        const Array2D<ComplexFlt> in = FrameToTransform();
        ForwardReference forward(in);
        std::printf("taken in turns:\n");
        for (const auto& run : runs) {
            CorrelationScratch scratch;
            CorrelationOptions options;
            options.keepSurface = run.kept != Kept::ShiftOnly;
            options.scratch = &scratch;
            const AlternatingRatio r = TimeAlternately(
                20,
                [&] {
                    CorrelationResult c = run.phase ? PhaseCorrelation(a, b, options)
                                                    : CrossCorrelation(a, b, options);
                    if (run.kept == Kept::ReusedSurface) scratch.surface = std::move(c.surface);
                },
                forward);
            std::printf("  %-44s ratio %.2f (middle half %.2f .. %.2f)\n", run.name, r.median,
                        r.lowQuartile, r.highQuartile);
        }
    }
    benchmark::Shutdown();
    return 0;
}
