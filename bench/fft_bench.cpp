// Two-dimensional forward transform of complex float data, Ondelle against
// FFTW (single precision, planned with FFTW_MEASURE), on the sizes people use:
// both on one thread, and both on every core of the shared pool. Prints the
// times, the ratios Ondelle / FFTW, and Ondelle's speed-up over one thread.
#include "base/ThreadPool.h"
#include "fft/transform2d.h"

#include "FastestRunReporter.h"
#include "FftwReference.h"
#include "TransformReferences.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Size {
    int width, height;
};
// The order matters: the first kHeadlineSizes entries supply the median and the worst ratio, so a
// new size put among them changes those figures. 1021 and 4093 are prime.
const Size kSizes[] = {{640, 480},   {1000, 1000}, {1024, 1024}, {1920, 1080}, {2048, 2048},
                       {4000, 3000}, {512, 512},   {1021, 1021}, {4093, 1}};
// The sizes whose median ratio is the headline figure.
constexpr int kHeadlineSizes = 6;

std::string SizeName(const Size& s)
{
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

Array2D<ComplexFlt> Picture(const Size& s)
{
    // The seed depends only on the size, so both libraries and both thread counts transform the
    // same picture.
    std::mt19937 rng(unsigned(s.width * 7919 + s.height));
    std::uniform_int_distribution<int> level(0, 255);
    Array2D<ComplexFlt> a(s.width, s.height);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) a[y][x] = ComplexFlt(float(level(rng)), 0.0f);
    return a;
}

void Ondelle(benchmark::State& state, Size s, int threads)
{
    // The temporary picture lives until this whole call returns, which it must, because
    // ForwardReference keeps only a reference to it. It is filled before the timed loop starts.
    TimeForwardTransform(state, Picture(s), threads);
}

void Fftw(benchmark::State& state, Size s, int threads)
{
    TimeFftwForward(state, Picture(s), threads);
}

// Gives, for example, Ondelle/8t/1920x1080. Registration and lookup both build their names here;
// if they differed, Find would return 0 and the table would show zeros.
std::string Name(const char* who, int threads, const Size& s)
{
    return std::string(who) + "/" + std::to_string(threads) + "t/" + SizeName(s);
}

// The name a run reports under: wall-time runs carry a suffix.
std::string RunName(const char* who, int threads, const Size& s)
{
    return Name(who, threads, s) + "/real_time";
}

// Sorts its own copy, so the caller's vector keeps its order. An even count averages the two
// middle values: 0.8, 0.9, 1.0, 1.2, 1.3, 1.5 gives 1.1. An empty vector gives 0.
double Median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double Largest(const std::vector<double>& v)
{
    // For an empty vector max_element returns end(), which must not be dereferenced.
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv)
{
    // FFTW needs this before its other threading calls, here fftwf_plan_with_nthreads in each FFTW
    // run.
    fftwf_init_threads();
    const int all = ThreadPool::Shared().Size();
    // On a pool of one thread, {1, all} would register each benchmark twice under the same name.
    const std::vector<int> counts = all > 1 ? std::vector<int>{1, all} : std::vector<int>{1};
    for (const Size& s : kSizes)
        for (int threads : counts) {
            benchmark::RegisterBenchmark(Name("Ondelle", threads, s).c_str(), Ondelle, s, threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(Name("FFTW", threads, s).c_str(), Fftw, s, threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf(
        "\nwall time in ms; ratio = Ondelle / FFTW; speed-up = Ondelle on 1 thread / on %d\n", all);
    std::printf("%-10s %9s %9s %6s | %9s %9s %6s | %8s\n", "size", "Ond 1t", "FFTW 1t", "ratio",
                ("Ond " + std::to_string(all) + "t").c_str(),
                ("FFTW " + std::to_string(all) + "t").c_str(), "ratio", "speed-up");
    std::vector<double> ratios1, ratiosAll;
    int row = 0;
    for (const Size& s : kSizes) {
        const double o1 = reporter.Find(RunName("Ondelle", 1, s)),
                     f1 = reporter.Find(RunName("FFTW", 1, s));
        const double on = reporter.Find(RunName("Ondelle", all, s));
        const double fn = reporter.Find(RunName("FFTW", all, s));
        // Find gives 0 for a run that was filtered out or failed; the ratio is then 0 instead of a
        // division by zero.
        auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; };
        std::printf("%-10s %9.2f %9.2f %6.2f | %9.2f %9.2f %6.2f | %8.2f\n", SizeName(s).c_str(),
                    o1, f1, ratio(o1, f1), on, fn, ratio(on, fn), ratio(o1, on));
        // The row advances for unmeasured sizes too, so a filter cannot move a later size into the
        // headline group. Ratios of 0 are left out, since they would pull the median down.
        if (row++ < kHeadlineSizes) {
            if (ratio(o1, f1) > 0) ratios1.push_back(ratio(o1, f1));
            if (ratio(on, fn) > 0) ratiosAll.push_back(ratio(on, fn));
        }
    }
    std::printf("median ratio over the first %d sizes: 1 thread %.2f, %d threads %.2f\n",
                kHeadlineSizes, Median(ratios1), all, Median(ratiosAll));
    std::printf("worst ratio over the first %d sizes: 1 thread %.2f, %d threads %.2f\n",
                kHeadlineSizes, Largest(ratios1), all, Largest(ratiosAll));
    benchmark::Shutdown();
    // Has to follow the runs: it discards FFTW's thread data, and by now each run has destroyed
    // its own plan.
    fftwf_cleanup_threads();
    return 0;
}
