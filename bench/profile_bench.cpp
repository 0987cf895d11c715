// The radial and angular profiles of a 12-megapixel three-channel spectrum
// (one pass on every core of the shared pool) against the bare forward
// transform of one of its channels, run side by side. Prints both times and
// the ratio profile / transform; the profile is meant to cost at most a
// quarter of the transform.
#include "base/ThreadPool.h"
#include "fft/transform2d.h"
#include "stats/SpectrumProfile.h"

#include "AlternatingRatio.h"
#include "FastestRunReporter.h"
#include "TransformReferences.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

Cmplx3chImage& Spectrum()
{
    static Cmplx3chImage spectrum;
    if (spectrum.Width() == 0) {
        spectrum.Resize(kWidth, kHeight);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> part(-100.0f, 100.0f);
        for (auto& layer : spectrum.layer)
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) layer[y][x] = ComplexFlt(part(rng), part(rng));
    }
    return spectrum;
}

void Profile(benchmark::State& state, bool radial, bool angular)
{
    const Cmplx3chImage& spectrum = Spectrum();
    ProfileOptions options;
    options.radial = radial;
    options.angular = angular;
    for (auto _ : state) {
        SpectrumProfile profile = ComputeSpectrumProfile(spectrum, options);
        benchmark::DoNotOptimize(profile.radial.data());
        benchmark::ClobberMemory();
    }
}

// Only reading the three channels and adding up their power: the floor of
// any pass over the spectrum on this machine.
double SumOfPowers(const Cmplx3chImage& spectrum)
{
    std::vector<double> sums(kHeight);
    ParallelRows(kHeight, kWidth * 3, [&](int b, int e) {
        for (int y = b; y < e; ++y) {
            double s = 0;
            for (int c = 0; c < 3; ++c)
                for (int x = 0; x < kWidth; ++x) s += std::norm(spectrum.layer[c][y][x]);
            sums[y] = s;
        }
    });
    return sums[kHeight / 2];
}

void ReadOnly(benchmark::State& state)
{
    const Cmplx3chImage& spectrum = Spectrum();
    for (auto _ : state) benchmark::DoNotOptimize(SumOfPowers(spectrum));
}

void Transform(benchmark::State& state) { TimeForwardTransform(state, Spectrum().layer[0]); }
}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("ProfileRadialAngular/3ch/4000x3000", Profile, true, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // Each profile alone, to see where the time goes.
    benchmark::RegisterBenchmark("ProfileRadial/3ch/4000x3000", Profile, true, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("ProfileAngular/3ch/4000x3000", Profile, false, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("ReadOnly/3ch/4000x3000", ReadOnly)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("ForwardTransform/1ch/4000x3000", Transform)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double profile = reporter.Find("ProfileRadialAngular/3ch/4000x3000/real_time");
    const double transform = reporter.Find("ForwardTransform/1ch/4000x3000/real_time");
    const double read = reporter.Find("ReadOnly/3ch/4000x3000/real_time");
    std::printf("\n%d threads: profile %.2f ms, transform %.2f ms, ratio %.3f (target <= 0.25); "
                "reading alone %.2f ms\n",
                ThreadPool::Shared().Size(), profile, transform,
                transform > 0 ? profile / transform : 0.0, read);
    // The same ratios with the profile, the plain reading and the transform
    // taken in turns.
    {
        const Cmplx3chImage& spectrum = Spectrum();
        ForwardReference transform(spectrum.layer[0]);
        const auto profile = [&] {
            benchmark::DoNotOptimize(
                ComputeSpectrumProfile(spectrum, ProfileOptions()).radial.data());
        };
        const auto read = [&] { benchmark::DoNotOptimize(SumOfPowers(spectrum)); };
        const AlternatingRatio toTransform = TimeAlternately(40, profile, transform);
        const AlternatingRatio toFloor = TimeAlternately(40, profile, read);
        const AlternatingRatio floor = TimeAlternately(40, read, transform);
        std::printf("taken in turns: profile / transform %.3f (middle half %.3f .. %.3f), "
                    "profile / reading %.2f, reading / transform %.3f\n",
                    toTransform.median, toTransform.lowQuartile, toTransform.highQuartile,
                    toFloor.median, floor.median);
    }
    benchmark::Shutdown();
    return 0;
}
