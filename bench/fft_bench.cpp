// Two-dimensional forward transform of complex float data, Ondelle against
// FFTW (single precision, planned with FFTW_MEASURE, one thread), on the sizes
// people use. Prints the time of each and the ratio Ondelle / FFTW per size.
#include "fft/transform2d.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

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
const Size kSizes[] = {{512, 512},   {1024, 1024}, {2048, 2048}, {1920, 1080},
                       {1000, 1000}, {640, 480},   {4000, 3000}, {1021, 1021}};

std::string SizeName(const Size& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

Array2D<ComplexFlt> Picture(const Size& s)
{
    std::mt19937 rng(unsigned(s.width * 7919 + s.height));
    std::uniform_int_distribution<int> level(0, 255);
    Array2D<ComplexFlt> a(s.width, s.height);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) a[y][x] = ComplexFlt(float(level(rng)), 0.0f);
    return a;
}

void Ondelle(benchmark::State& state, Size s)
{
    const Array2D<ComplexFlt> in = Picture(s);
    Array2D<ComplexFlt> out(s.width, s.height);
    for (auto _ : state) {
        ForwardTransform2D({nullptr, 1}, in, out);
        benchmark::DoNotOptimize(out.data);
        benchmark::ClobberMemory();
    }
}

struct FftwFree {
    void operator()(void* p) const { fftwf_free(p); }
};

void Fftw(benchmark::State& state, Size s)
{
    const std::size_t count = std::size_t(s.width) * std::size_t(s.height);
    std::unique_ptr<fftwf_complex, FftwFree> in(fftwf_alloc_complex(count));
    std::unique_ptr<fftwf_complex, FftwFree> out(fftwf_alloc_complex(count));
    // Planning with FFTW_MEASURE overwrites the arrays, so the data goes in after.
    fftwf_plan plan = fftwf_plan_dft_2d(s.height, s.width, in.get(), out.get(), FFTW_FORWARD,
                                        FFTW_MEASURE);
    const Array2D<ComplexFlt> picture = Picture(s);
    for (std::size_t i = 0; i < count; ++i) {
        in.get()[i][0] = picture.data[i].real();
        in.get()[i][1] = picture.data[i].imag();
    }
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out.get());
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
}

// Keeps the console output and remembers the processor time per iteration of
// each run: both sides run on one thread, and processor time stays fair when
// other work shares the machine.
class TableReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> milliseconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                milliseconds[run.benchmark_name()] =
                    run.GetAdjustedCPUTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    for (const Size& s : kSizes) {
        benchmark::RegisterBenchmark(("Ondelle/" + SizeName(s)).c_str(), Ondelle, s)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("FFTW/" + SizeName(s)).c_str(), Fftw, s)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-12s %12s %12s %8s\n", "size", "Ondelle ms", "FFTW ms", "ratio");
    for (const Size& s : kSizes) {
        const auto ours = reporter.milliseconds.find("Ondelle/" + SizeName(s));
        const auto theirs = reporter.milliseconds.find("FFTW/" + SizeName(s));
        if (ours == reporter.milliseconds.end() || theirs == reporter.milliseconds.end()) continue;
        std::printf("%-12s %12.2f %12.2f %8.2f\n", SizeName(s).c_str(), ours->second, theirs->second,
                    ours->second / theirs->second);
    }
    benchmark::Shutdown();
    return 0;
}
