// Decoding a 12 MP photograph-like PNG (4000 x 3000 RGB, written by Qt as a
// photograph would come) on one core, as opening a picture does: the
// program's decoder into its three integer channels, beside the libraries
// Debian offers for the job, each decoding the same file in the same run:
//  - libpng, rows of RGBA read one by one and nothing else (the bare library
//    under the program's decoder);
//  - libspng, its rows read one by one the same way, and its whole image at
//    once;
//  - Qt's image reader.
// Prints each against the program's decoder. Every decode here finds its
// blocks recently freed by the one before; a picture opened in a fresh
// process also pays for pages new to it, which the program's decoder makes
// writable on every core first.
#include "fileio/picturetools.h"

#include "BenchPictures.h"
#include "FastestRunReporter.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <png.h>
#include <spng.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kWidth = 4000, kHeight = 3000;

// Gradients, waves and noise, as the workspace benchmark's photograph.
std::string PhotoFile()
{
    static std::string name;
    if (!name.empty()) return name;
    name = "/tmp/ondelle_png_decode_bench_" + std::to_string(getpid()) + ".png";
    const QImage picture = PhotoLikePicture(kWidth, kHeight);
    picture.save(QString::fromStdString(name), "PNG");
    return name;
}

void BM_Ondelle(benchmark::State& state)
{
    const std::string file = PhotoFile();
    for (auto _ : state) {
        DecodedPicture picture;
        DecodePictureFile(file, picture);
        benchmark::DoNotOptimize(picture.channel[0].data);
    }
}

void BM_LibpngRows(benchmark::State& state)
{
    const std::string file = PhotoFile();
    for (auto _ : state) {
        std::FILE* in = std::fopen(file.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng failed");
        } else {
            png_init_io(png, in);
            png_read_info(png, info);
            png_set_filler(png, 0xff, PNG_FILLER_AFTER);
            png_read_update_info(png, info);
            std::vector<unsigned char> row(png_get_rowbytes(png, info));
            for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y)
                png_read_row(png, row.data(), nullptr);
            benchmark::DoNotOptimize(row.data());
        }
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(in);
    }
}

// libspng on the file; rows one by one (progressive) or the whole image.
void Spng(benchmark::State& state, bool rows)
{
    const std::string file = PhotoFile();
    for (auto _ : state) {
        std::FILE* in = std::fopen(file.c_str(), "rb");
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_file(ctx, in);
        std::size_t bytes = 0;
        int error = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &bytes);
        std::vector<unsigned char> image(rows ? bytes / kHeight : bytes);
        if (!error && rows) {
            error = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_PROGRESSIVE);
            while (!error) error = spng_decode_row(ctx, image.data(), image.size());
            if (error == SPNG_EOI) error = 0;
        } else if (!error) {
            error = spng_decode_image(ctx, image.data(), image.size(), SPNG_FMT_RGBA8, 0);
        }
        benchmark::DoNotOptimize(image.data());
        spng_ctx_free(ctx);
        std::fclose(in);
        if (error) state.SkipWithError(spng_strerror(error));
    }
}

void BM_SpngRows(benchmark::State& state) { Spng(state, true); }
void BM_SpngImage(benchmark::State& state) { Spng(state, false); }

void BM_QtReader(benchmark::State& state)
{
    const QString file = QString::fromStdString(PhotoFile());
    for (auto _ : state) {
        QImageReader reader(file);
        const QImage image = reader.read();
        if (image.isNull()) state.SkipWithError("Qt cannot read it");
        benchmark::DoNotOptimize(image.constBits());
    }
}
}  // namespace

BENCHMARK(BM_Ondelle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_LibpngRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_SpngRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_SpngImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_QtReader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ondelle = reporter.Find("BM_Ondelle/iterations:8/real_time");
    const char* names[] = {"BM_LibpngRows", "BM_SpngRows", "BM_SpngImage", "BM_QtReader"};
    for (const char* name : names) {
        const double ms = reporter.Find(std::string(name) + "/iterations:8/real_time");
        if (ondelle > 0 && ms > 0)
            std::printf("%-14s %7.1f ms, Ondelle's decoder %7.1f ms: Ondelle / library %.2f\n",
                        name + 3, ms, ondelle, ondelle / ms);
    }
    std::remove(PhotoFile().c_str());
    benchmark::Shutdown();
    return 0;
}
