// Finding the peaks of a 12-megapixel spectrum against the bare forward
// transform of one channel, run side by side on every core of the shared
// pool: the search of one complex channel (as the mask panel makes it), of
// the sum of three channels' magnitudes (as the command line makes it for a
// colour picture) and of a magnitude image. Prints the times and the ratio
// search / transform; the search of one channel is meant to cost at most half
// a transform.
#include "base/ThreadPool.h"
#include "fft/SpectrumPeaks.h"
#include "fft/transform2d.h"

#include "AlternatingRatio.h"
#include "FastestRunReporter.h"
#include "TransformReferences.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace {
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// A photograph's spectrum: magnitudes falling as 1/r with a random phase and
// a spread of a factor three, a ridge along both axes, and five spikes.
const Array2D<ComplexFlt>& Channel(int which)
{
    static Array2D<ComplexFlt> channels[3];
    Array2D<ComplexFlt>& s = channels[which];
    if (!s.Empty()) return s;
    s.Resize(kWidth, kHeight);
    std::mt19937 rng(unsigned(3 + which));
    std::uniform_real_distribution<float> spread(0.5f, 1.5f), turn(0.0f, 6.2831853f);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double fx = double(x - kWidth / 2) / kWidth,
                         fy = double(y - kHeight / 2) / kHeight;
            double m = spread(rng) / (1e-3 + std::sqrt(fx * fx + fy * fy));
            if (x == kWidth / 2 || y == kHeight / 2) m *= 30;
            s[y][x] = std::polar(float(m), turn(rng));
        }
    for (int k = 1; k <= 5; ++k) {
        s[kHeight / 2 - 100 * k][kWidth / 2 + 77 * k] = 1e6f;
        s[kHeight / 2 + 100 * k][kWidth / 2 - 77 * k] = 1e6f;
    }
    return s;
}

void OneChannel(benchmark::State& state)
{
    const Array2D<ComplexFlt>& s = Channel(0);
    std::size_t found = 0;
    for (auto _ : state) found = FindSpectrumPeaks(s).size();
    state.counters["peaks"] = double(found);
}

void ThreeChannels(benchmark::State& state)
{
    const std::vector<const Array2D<ComplexFlt>*> channels = {&Channel(0), &Channel(1),
                                                              &Channel(2)};
    std::size_t found = 0;
    for (auto _ : state) found = FindSpectrumPeaksOfSum(channels).size();
    state.counters["peaks"] = double(found);
}

void Magnitudes(benchmark::State& state)
{
    Array2D<float> m;
    AbsComplex(Channel(0), m);
    std::size_t found = 0;
    for (auto _ : state) found = FindSpectrumPeaks(m).size();
    state.counters["peaks"] = double(found);
}

void Transform(benchmark::State& state) { TimeForwardTransform(state, Channel(0)); }
}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("Peaks/1ch/4000x3000", OneChannel)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Peaks/3chSum/4000x3000", ThreeChannels)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Peaks/magnitude/4000x3000", Magnitudes)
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
    const auto ratio = [&](const char* name) {
        return transform > 0 ? reporter.Find(name) / transform : 0.0;
    };
    std::printf("\n%d threads: transform %.2f ms; peaks of one channel %.3f x (target <= 0.5), "
                "of three channels' sum %.3f x, of a magnitude image %.3f x\n",
                ThreadPool::Shared().Size(), transform, ratio("Peaks/1ch/4000x3000/real_time"),
                ratio("Peaks/3chSum/4000x3000/real_time"),
                ratio("Peaks/magnitude/4000x3000/real_time"));
    // The same ratio with the search and the transform taken in turns.
    {
        const Array2D<ComplexFlt>& in = Channel(0);
        const AlternatingRatio r = TimeAlternately(
            40, [&] { benchmark::DoNotOptimize(FindSpectrumPeaks(in).size()); },
            ForwardReference(in));
        std::printf("taken in turns: peaks of one channel %.3f x (middle half %.3f .. %.3f)\n",
                    r.median, r.lowQuartile, r.highQuartile);
    }
    benchmark::Shutdown();
    return 0;
}
