// TIFF write and read, and HDR write, of a 4000 x 3000 three-channel image.
// The files go to the temporary folder and are rewritten by every iteration,
// so the reads run on a warm page cache. Bytes are sample bytes of the image.
#include "fileio/HdrWriter.h"
#include "fileio/TiffIO.h"
#include "model/Image.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace
{

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

std::string BenchPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// A smooth picture with some noise: flat enough for runs, busy enough for
// literals, like a photograph.
template <class K> void FillPicture(K& image)
{
    image.Resize(kWidth, kHeight);
    std::mt19937 rng(1);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int v = (x / 7 + y / 5 + 40 * c) % 256 + int(rng() % 4);
                using E = typename K::Element;
                if constexpr (std::is_same_v<E, ComplexFlt>)
                    image.layer[c][y][x] = ComplexFlt(float(v), -float(v) / 3);
                else
                    image.layer[c][y][x] = E(v);
            }
}

template <class K> std::int64_t SampleBytes()
{
    return std::int64_t(kWidth) * kHeight * 3 * std::int64_t(sizeof(typename K::Element));
}

template <class K> void BM_TiffWrite(benchmark::State& state)
{
    K image;
    FillPicture(image);
    const std::string path = BenchPath("ondelle_bench_write.tif");
    for (auto _ : state)
        if (SaveTiff(&image, path) != 0) state.SkipWithError("SaveTiff failed");
    state.SetBytesProcessed(state.iterations() * SampleBytes<K>());
    std::remove(path.c_str());
}

// Into the same image each time, the channels keep their blocks, so this
// measures the transfer; into a new image, as the program opens a file, the
// channels are fresh memory as well.
template <class K, bool kSameImage> void BM_TiffRead(benchmark::State& state)
{
    K image;
    FillPicture(image);
    const std::string path = BenchPath("ondelle_bench_read.tif");
    if (SaveTiff(&image, path) != 0) state.SkipWithError("SaveTiff failed");
    K same;
    LoadTiff(&same, path);
    for (auto _ : state) {
        K fresh;
        if (LoadTiff(kSameImage ? &same : &fresh, path) != 0)
            state.SkipWithError("LoadTiff failed");
    }
    state.SetBytesProcessed(state.iterations() * SampleBytes<K>());
    std::remove(path.c_str());
}

template <class K> void BM_HdrWrite(benchmark::State& state)
{
    K image;
    FillPicture(image);
    image.whiteLevel = 255;
    const std::string path = BenchPath("ondelle_bench.hdr");
    for (auto _ : state)
        if (SaveHdr(&image, path) != 0) state.SkipWithError("SaveHdr failed");
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
    state.counters["Mpixel/s"] = benchmark::Counter(
        double(state.iterations()) * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
    std::remove(path.c_str());
}

} // namespace

BENCHMARK_TEMPLATE(BM_TiffWrite, Int3chImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_TiffWrite, Cmplx3chImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_TiffRead, Int3chImage, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_TiffRead, Cmplx3chImage, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_TiffRead, Int3chImage, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_HdrWrite, Int3chImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_HdrWrite, Flt3chImage)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
