// Writing a 12 MP RGB picture as PNG at a few levels, on one thread and on
// all. The picture is ONDELLE_BENCH_PICTURE when set (bench/png_write.py
// passes the one it also gives OpenCV), otherwise a smooth one with some
// noise, like a photograph. file_bytes is the size of the file written.
#include "fileio/PngWriter.h"

#include <QImage>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

QImage BenchPicture()
{
    if (const char* name = std::getenv("ONDELLE_BENCH_PICTURE")) {
        QImage loaded(QString::fromLocal8Bit(name));
        if (!loaded.isNull()) return loaded.convertToFormat(QImage::Format_RGB32);
    }
    QImage picture(4000, 3000, QImage::Format_RGB32);
    std::mt19937 noise(1);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const auto channel = [&](int c) {
                return std::min(255, (x / 3 + y / (5 + c) + 40 * c) % 256 + int(noise() % 6));
            };
            row[x] = qRgb(channel(0), channel(1), channel(2));
        }
    }
    return picture;
}

void BM_WritePng(benchmark::State& state)
{
    static const QImage picture = BenchPicture();
    PngPixels pixels;
    pixels.width = picture.width();
    pixels.height = picture.height();
    pixels.samples = PngSamples::Xrgb32;
    pixels.firstRow = picture.constBits();
    pixels.rowStride = picture.bytesPerLine();
    const std::string name = (std::filesystem::temp_directory_path() / "png_bench.png").string();
    const int level = int(state.range(0));
    const int threads = int(state.range(1));
    for (auto _ : state)
        if (WritePng(name, pixels, level, threads) != 0) state.SkipWithError("cannot write");
    state.counters["file_bytes"] = double(std::filesystem::file_size(name));
    state.SetBytesProcessed(state.iterations() * std::int64_t(pixels.width) * pixels.height * 3);
}
// Threads 0: all the machine's.
BENCHMARK(BM_WritePng)
    ->ArgNames({"level", "threads"})
    ->ArgsProduct({{1, 2, 6, 9}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
