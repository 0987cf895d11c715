// How the transform and the three commands scale with threads: each at 1, 2,
// 4, 8 and every core of the shared pool, in one process. The transform is set
// beside FFTW (single precision, FFTW_MEASURE) on the same threads; the
// commands (Forward, Inverse, and a first open -> Forward -> Inverse on a
// fresh workspace) run on a 12-megapixel photograph, as the command line runs
// them. Prints the times, the speed-up over one thread, the efficiency
// (speed-up / threads), and the 1021 x 1021 speed-up against 0.85 x cores.
#include "base/ThreadPool.h"
#include "fft/transform2d.h"
#include "fileio/picturetools.h"
#include "workspace/Workspace.h"

#include "BenchPictures.h"
#include "FastestRunReporter.h"
#include "FftwReference.h"
#include "TransformReferences.h"

#include <QImage>
#include <QString>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Size {
    int width, height;
};
const Size kTransformSizes[] = {{1021, 1021}, {4000, 3000}};
constexpr int kPhotoWidth = 4000, kPhotoHeight = 3000;

std::string SizeName(const Size& s)
{
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

std::string Name(const std::string& what, int threads)
{
    return what + "/" + std::to_string(threads) + "t";
}

Array2D<ComplexFlt> Levels(const Size& s)
{
    std::mt19937 rng(unsigned(s.width * 7919 + s.height));
    std::uniform_int_distribution<int> level(0, 255);
    Array2D<ComplexFlt> a(s.width, s.height);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) a[y][x] = ComplexFlt(float(level(rng)), 0.0f);
    return a;
}

void Ondelle(benchmark::State& state, Size s, int threads)
{
    TimeForwardTransform(state, Levels(s), threads);
}

void Fftw(benchmark::State& state, Size s, int threads)
{
    TimeFftwForward(state, Levels(s), threads);
}

// A photograph-like picture (gradients, waves, noise) written as PNG once,
// under this process's own name so that runs side by side do not collide.
std::string PhotoFile()
{
    static std::string name;
    if (!name.empty()) return name;
    name = "/tmp/ondelle_scaling_bench_" + std::to_string(getpid()) + ".png";
    const QImage picture = PhotoLikePicture(kPhotoWidth, kPhotoHeight);
    picture.save(QString::fromStdString(name), "PNG");
    return name;
}

const Rect kWhole{0, 0, kPhotoWidth, kPhotoHeight};

SpectrumFilter InverseFilter()
{
    SpectrumFilter filter;
    const int positions[kBandCount] = {-6, 3, -2, 5, -4, 8, 19};
    for (int k = 0; k < kBandCount; ++k)
        filter.equalizer.bandGain[k] = BandGainFromPosition(positions[k]);
    filter.window = WindowFunction::Hamming;
    return filter;
}

// A workspace that decodes PNG as the command line's does.
std::unique_ptr<Workspace> OpenWorkspace()
{
    auto workspace = std::make_unique<Workspace>();
    workspace->SetPictureDecoder(DecodePictureFile);
    workspace->Open(PhotoFile());
    return workspace;
}

template <class F> void Timed(benchmark::State& state, F run)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
    }
}

void ForwardCommand(benchmark::State& state, int threads)
{
    ThreadLimit limit(threads);
    const std::unique_ptr<Workspace> opened = OpenWorkspace();
    Workspace& workspace = *opened;
    // The first result goes into the slot, the second into fresh blocks
    // beside it; from the third on each reuses the blocks of the one before.
    for (int warm = 0; warm < 2; ++warm) workspace.Forward(kWhole, WindowFunction::Hamming);
    Timed(state, [&] { workspace.Forward(kWhole, WindowFunction::Hamming); });
}

void InverseCommand(benchmark::State& state, int threads)
{
    ThreadLimit limit(threads);
    const std::unique_ptr<Workspace> opened = OpenWorkspace();
    Workspace& workspace = *opened;
    workspace.Forward(kWhole, WindowFunction::Hamming);
    const SpectrumFilter filter = InverseFilter();
    for (int warm = 0; warm < 2; ++warm) workspace.Inverse(filter);  // as the Forward's
    Timed(state, [&] { workspace.Inverse(filter); });
}

// Each iteration a fresh workspace: nothing is kept from an earlier run.
void FirstRun(benchmark::State& state, int threads)
{
    ThreadLimit limit(threads);
    const SpectrumFilter filter = InverseFilter();
    PhotoFile();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<Workspace> workspace = OpenWorkspace();
        workspace->Forward(kWhole, WindowFunction::Hamming);
        workspace->Inverse(filter);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        state.PauseTiming();
        workspace.reset();
        state.ResumeTiming();
    }
}

std::vector<int> ThreadCounts()
{
    const int all = ThreadPool::Shared().Size();
    std::vector<int> counts;
    for (int n : {1, 2, 4, 8})
        if (n < all) counts.push_back(n);
    counts.push_back(all);
    return counts;
}

struct Row {
    std::string label, name, reference;  // reference: FFTW's name, or empty
};

void PrintTable(const FastestRunReporter& reporter, const std::vector<Row>& rows,
                const std::vector<int>& counts)
{
    std::printf("\nwall time in ms; speed-up = time on 1 thread / on n; efficiency = speed-up / n;"
                "\nvs FFTW = Ondelle / FFTW on the same threads\n");
    std::printf("%-26s %4s %10s %8s %6s %8s\n", "", "n", "ms", "speed-up", "eff", "vs FFTW");
    for (const Row& row : rows) {
        const double one = reporter.Find(row.name + "/1t");
        for (int n : counts) {
            const double ms = reporter.Find(row.name + "/" + std::to_string(n) + "t");
            const double fftw = row.reference.empty()
                                    ? 0
                                    : reporter.Find(row.reference + "/" + std::to_string(n) + "t");
            const double speedUp = ms > 0 ? one / ms : 0;
            std::printf("%-26s %4d %10.1f %8.2f %6.2f", n == 1 ? row.label.c_str() : "", n, ms,
                        speedUp, speedUp / n);
            if (fftw > 0) std::printf(" %8.2f", ms / fftw);
            std::printf("\n");
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    fftwf_init_threads();
    const std::vector<int> counts = ThreadCounts();
    const int all = counts.back();
    std::vector<Row> rows;
    for (const Size& s : kTransformSizes) {
        const std::string ondelle = "Ondelle/" + SizeName(s), fftw = "FFTW/" + SizeName(s);
        rows.push_back({"transform " + SizeName(s), ondelle, fftw});
        for (int n : counts) {
            benchmark::RegisterBenchmark(Name(ondelle, n).c_str(), Ondelle, s, n)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(Name(fftw, n).c_str(), Fftw, s, n)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    struct Command {
        const char* label;
        const char* name;
        void (*run)(benchmark::State&, int);
        int iterations;
    };
    const Command commands[] = {{"Forward (12 MP)", "Forward", ForwardCommand, 5},
                                {"Inverse (12 MP)", "Inverse", InverseCommand, 5},
                                {"open -> Fwd -> Inv (12 MP)", "FirstRun", FirstRun, 3}};
    for (const Command& c : commands) {
        rows.push_back({c.label, std::string(c.name), ""});
        for (int n : counts)
            benchmark::RegisterBenchmark(Name(c.name, n).c_str(), c.run, n)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(c.iterations);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Runs report as "<name>/<n>t/real_time" or "<name>/<n>t/iterations:<i>/
    // manual_time": the table looks them up as "<name>/<n>t".
    std::map<std::string, double> renamed;
    for (const auto& [name, ms] : reporter.milliseconds) {
        const std::size_t iterations = name.find("/iterations:");
        const std::string kept =
            iterations != std::string::npos ? name.substr(0, iterations) : name;
        renamed[kept.substr(0, kept.find("/real_time"))] = ms;
    }
    reporter.milliseconds = renamed;
    PrintTable(reporter, rows, counts);
    const double one = reporter.Find("Ondelle/1021x1021/1t");
    const double many = reporter.Find(Name("Ondelle/1021x1021", all));
    if (one > 0 && many > 0)
        std::printf("1021x1021 speed-up on %d threads: %.2f = %.2f x cores (target >= 0.85 x "
                    "cores = %.2f)\n",
                    all, one / many, one / many / all, 0.85 * all);
    std::remove(PhotoFile().c_str());
    benchmark::Shutdown();
    fftwf_cleanup_threads();
    return 0;
}
