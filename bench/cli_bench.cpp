// Where the time of `ondelle-cli forward picture.png -d out` goes for one
// 1920 x 1080 picture: decoding the PNG, the three transforms, writing the
// complex TIFF (without the flush to disk, which waits rather than works).
// After the benchmarks, the share of each stage in their processor time.
#include "fileio/picturetools.h"
#include "platform/Picture.h"
#include "workspace/Workspace.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <time.h>

namespace {
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

std::string BenchPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// A smooth picture with some noise, like a photograph.
const std::string& PicturePath()
{
    static const std::string path = [] {
        QImage picture(kWidth, kHeight, QImage::Format_RGB32);
        std::mt19937 rng(1);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int n = int(rng() % 6);
                picture.setPixel(x, y,
                                 qRgb((x / 3 + y / 5 + n) % 256, (x / 3 + y / 6 + 40 + n) % 256,
                                      (x / 3 + y / 7 + 80 + n) % 256));
            }
        const std::string name = BenchPath("ondelle-cli-bench.png");
        picture.save(QString::fromStdString(name));
        return name;
    }();
    return path;
}

Workspace& Decoded()
{
    static Workspace workspace;
    if (!workspace.WorkImage()) {
        Picture picture;
        picture.LoadFromFile(PicturePath());
        Array2D<int> rgb[3];
        PictureToInts(picture, rgb[0], rgb[1], rgb[2]);
        workspace.TakePicture(rgb[0], rgb[1], rgb[2], "bench");
    }
    return workspace;
}

std::map<std::string, double>& StageSeconds()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

void Record(benchmark::State& state, const char* stage, double total)
{
    if (state.iterations() > 0) StageSeconds()[stage] = total / double(state.iterations());
}

// Processor time of the whole process (every thread): on a machine shared
// with other work, elapsed time would mostly measure the neighbours.
double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

template <class F> void TimeStage(benchmark::State& state, const char* stage, F&& work)
{
    double total = 0;
    for (auto _ : state) {
        const double start = ProcessSeconds();
        work();
        total += ProcessSeconds() - start;
    }
    Record(state, stage, total);
}

void BM_DecodePng(benchmark::State& state)
{
    const std::string& path = PicturePath();
    TimeStage(state, "decoding", [&] {
        Picture picture;
        picture.LoadFromFile(path);
        Array2D<int> rgb[3];
        PictureToInts(picture, rgb[0], rgb[1], rgb[2]);
        benchmark::DoNotOptimize(rgb[0][0][0]);
    });
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);

void BM_ForwardThreeChannels(benchmark::State& state)
{
    Workspace& w = Decoded();
    TimeStage(state, "transforms", [&] {
        w.Forward(Rect{0, 0, kWidth, kHeight}, WindowFunction::Rectangular);
    });
}
BENCHMARK(BM_ForwardThreeChannels)->Unit(benchmark::kMillisecond);

void BM_WriteComplexTiff(benchmark::State& state)
{
    Workspace& w = Decoded();
    if (!w.FrequencyImage()) w.Forward(Rect{0, 0, kWidth, kHeight}, WindowFunction::Rectangular);
    const std::string path = BenchPath("ondelle-cli-bench.tif");
    TimeStage(state, "writing", [&] { w.SaveTiff(SlotId::Frequency, path); });
    std::remove(path.c_str());
}
BENCHMARK(BM_WriteComplexTiff)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    double sum = 0;
    for (const auto& [stage, seconds] : StageSeconds()) sum += seconds;
    if (sum <= 0) return 0;
    std::printf("Share of one picture's forward (%.3f s of processor time):", sum);
    for (const char* stage : {"decoding", "transforms", "writing"})
        std::printf(" %s %.0f%%", stage, 100.0 * StageSeconds()[stage] / sum);
    std::printf("\n");
    std::remove(PicturePath().c_str());
    return 0;
}
