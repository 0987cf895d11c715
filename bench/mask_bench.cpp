// A spectrum mask on a 12 MP spectrum (4000 x 3000). On one thread: the
// gains of every row of 20-shape masks (notches, a ring, a wedge and a
// lattice, and the same with a broad soft pass spot) against copying the
// spectrum's rows, the least a row pass can do, and against one inverse
// transform, which the mask's gains ride along with; the peak search over the
// magnitudes of a spectrum of that size. On every core: a workspace's repeated
// Inverse without a mask, with a 20-shape mask, and with the mask and the
// equalizer's omni gains, against the three bare inverse transforms; and the
// equalizer's preview of the masked spectrum, sampled as a large preview
// window shows it. Prints the ratios.
#include "base/ThreadPool.h"
#include "fft/Equalizer.h"
#include "fft/SpectrumMask.h"
#include "fft/SpectrumPeaks.h"
#include "fft/transform2d.h"
#include "workspace/Workspace.h"

#include "FastestRunReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <utility>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// Seventeen notches, a soft ring, a soft wedge and a lattice; with
// `broadPass`, the last notch is a large soft pass spot instead, whose edge
// alone covers a sixth of the spectrum.
std::vector<MaskShape> TwentyShapes(bool broadPass)
{
    std::vector<MaskShape> shapes;
    for (int i = 0; i < 17; ++i) {
        MaskShape spot;
        spot.kind = MaskShapeKind::Spot;
        spot.fx = -0.45 + 0.057 * i;
        spot.fy = -0.3 + 0.031 * i;
        spot.radius = 0.002 + 0.0005 * (i % 4);
        spot.softness = 0.002;
        shapes.push_back(spot);
    }
    MaskShape ring;
    ring.kind = MaskShapeKind::Ring;
    ring.r0 = 0.3, ring.r1 = 0.45, ring.softness = 0.01;
    shapes.push_back(ring);
    MaskShape wedge;
    wedge.kind = MaskShapeKind::Wedge;
    wedge.angle = 30, wedge.halfWidth = 3, wedge.r0 = 0.05, wedge.r1 = 0.5, wedge.softness = 2;
    shapes.push_back(wedge);
    MaskShape lattice;
    lattice.kind = MaskShapeKind::Lattice;
    lattice.ax = 0.1, lattice.bx = 0.02, lattice.by = 0.1, lattice.radius = 0.003;
    lattice.softness = 0.001;
    shapes.push_back(lattice);
    if (broadPass) {
        MaskShape& keep = shapes[16];
        keep.mode = MaskMode::Pass;
        keep.fx = 0.2, keep.fy = 0.2, keep.radius = 0.25, keep.softness = 0.05;
    }
    return shapes;
}

void BM_MaskRowGains(benchmark::State& state, bool broadPass)
{
    const SpectrumMask mask(TwentyShapes(broadPass));
    std::vector<float> gains(kWidth);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            mask.RowGains(kWidth, kHeight, y, gains.data());
            benchmark::DoNotOptimize(gains.data());
        }
        benchmark::ClobberMemory();
    }
}

void BM_RowCopy(benchmark::State& state)
{
    const Array2D<ComplexFlt> in(kWidth, kHeight);
    std::vector<ComplexFlt> row(kWidth);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            std::memcpy(row.data(), in[y], sizeof(ComplexFlt) * kWidth);
            benchmark::DoNotOptimize(row.data());
        }
        benchmark::ClobberMemory();
    }
}

void BM_InverseOneThread(benchmark::State& state)
{
    Array2D<ComplexFlt> in(kWidth, kHeight), out;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) in[y][x] = ComplexFlt(float((x * 7 + y * 3) % 255), 0.0f);
    Transform2DOptions options;
    options.centred = true;
    options.threads = 1;
    for (auto _ : state) {
        InverseTransform2D(options, in, out);
        benchmark::DoNotOptimize(out.data);
        benchmark::ClobberMemory();
    }
}

// A photograph's falling spectrum with noise, and a few spikes.
void BM_FindSpectrumPeaks(benchmark::State& state)
{
    Array2D<float> magnitude(kWidth, kHeight);
    unsigned noise = 1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const double fx = double(x - kWidth / 2) / kWidth,
                         fy = double(y - kHeight / 2) / kHeight;
            magnitude[y][x] = float((0.5 + (noise >> 8) * (1.0 / (1u << 24))) /
                                    (1e-3 + std::sqrt(fx * fx + fy * fy)));
        }
    for (int k = 1; k <= 5; ++k) magnitude[kHeight / 2 - 100 * k][kWidth / 2 + 77 * k] = 1e6f;
    std::size_t found = 0;
    for (auto _ : state) found = FindSpectrumPeaks(magnitude).size();
    state.counters["peaks"] = double(found);
}

// A 12 MP three-channel picture, transformed: the spectrum every masked
// inverse and preview below starts from.
Workspace& TransformedWorkspace()
{
    static Workspace* ws = [] {
        auto* w = new Workspace;
        Array2D<int> rgb[3];
        for (int c = 0; c < 3; ++c) {
            rgb[c].Resize(kWidth, kHeight);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    rgb[c][y][x] = (x * (7 + c) + y * 3 + (x * y) / 97) % 256;
        }
        w->TakePicture(rgb[0], rgb[1], rgb[2], "bench");
        w->Forward(Rect{0, 0, kWidth, kHeight}, WindowFunction::Rectangular);
        return w;
    }();
    return *ws;
}

// The three inverse transforms of the workspace's spectrum, bare.
void BareInverse3()
{
    const auto* spectrum = ImageCast<Cmplx3chImage>(TransformedWorkspace().FrequencyImage());
    static Array2D<ComplexFlt> out;
    Transform2DOptions options;
    options.centred = true;
    for (int c = 0; c < 3; ++c) {
        InverseTransform2D(options, spectrum->layer[c], out);
        benchmark::DoNotOptimize(out.data);
    }
}

// MaskEdited: a mask whose first spot grows and shrinks from one run to the
// next, so that no run finds the gains of the last.
enum class InverseFilter { None, Mask, MaskAndBands, MaskEdited };

// The time of each inverse command over that of the bare transforms run just
// before it, by filter and thread count: on a shared machine, the two timed
// side by side see the same neighbours, and the median of the pairs is
// little moved by the runs a neighbour disturbed.
std::map<std::pair<InverseFilter, int>, std::vector<double>> inverseBesideBare;

double SecondsOf(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// On every core (threads 0), or on a few, which a machine that others share
// can still give the command and the bare transforms alike.
void BM_MaskedInverse(benchmark::State& state, InverseFilter what, int threads)
{
    const ThreadLimit limit(threads);
    Workspace& ws = TransformedWorkspace();
    SpectrumFilter filter;
    if (what != InverseFilter::None) filter.mask = SpectrumMask(TwentyShapes(false));
    if (what == InverseFilter::MaskAndBands) filter.equalizer.bandGain[4] = 2.0;
    ws.Inverse(filter);  // the inverse's arrays exist
    BareInverse3();
    std::vector<double>& ratios = inverseBesideBare[{what, threads}];
    std::vector<MaskShape> shapes = TwentyShapes(false);
    for (auto _ : state) {
        if (what == InverseFilter::MaskEdited) {
            shapes[0].radius = shapes[0].radius == 0.002 ? 0.003 : 0.002;
            filter.mask = SpectrumMask(shapes);
        }
        const double bare = SecondsOf(BareInverse3);
        const double seconds = SecondsOf([&] { ws.Inverse(filter); });
        ratios.push_back(seconds / bare);
        state.SetIterationTime(seconds);
    }
}

// The samples a 1000 x 750 preview shows of one channel, masked.
void BM_MaskedPreview(benchmark::State& state)
{
    const auto* spectrum = ImageCast<Cmplx3chImage>(TransformedWorkspace().FrequencyImage());
    const SpectrumMask mask(TwentyShapes(false));
    const std::vector<int> xs = NearestSamplePositions(kWidth, 1000);
    const std::vector<int> ys = NearestSamplePositions(kHeight, 750);
    EqualizerSettings settings;
    settings.bandGain[2] = 0.5;
    Array2D<float> out;
    for (auto _ : state) {
        SampleFilteredSpectrumMagnitude(settings, true, spectrum->layer[0], xs, ys, out, &mask);
        benchmark::DoNotOptimize(out.data);
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_MaskedInverse, no_mask, InverseFilter::None, 0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_MaskedInverse, mask, InverseFilter::Mask, 0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_MaskedInverse, mask_and_bands, InverseFilter::MaskAndBands, 0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_MaskedInverse, no_mask_4_threads, InverseFilter::None, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_MaskedInverse, mask_4_threads, InverseFilter::Mask, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_MaskedInverse, mask_and_bands_4_threads, InverseFilter::MaskAndBands, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_MaskedInverse, mask_edited, InverseFilter::MaskEdited, 0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_MaskedInverse, mask_edited_4_threads, InverseFilter::MaskEdited, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(BM_MaskedPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_FindSpectrumPeaks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_MaskRowGains, notches, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MaskRowGains, broad_pass, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RowCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InverseOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double copy = reporter.milliseconds["BM_RowCopy/real_time"];
    const double inverse = reporter.milliseconds["BM_InverseOneThread/iterations:3/real_time"];
    for (const char* name : {"notches", "broad_pass"}) {
        const double mask =
            reporter.milliseconds[std::string("BM_MaskRowGains/") + name + "/real_time"];
        if (mask > 0 && copy > 0)
            std::printf("20-shape mask (%s) rows / row copy: %.2f\n", name, mask / copy);
        if (mask > 0 && inverse > 0)
            std::printf("20-shape mask (%s) rows / inverse transform (one thread): %.3f\n", name,
                        mask / inverse);
    }
    const char* const names[] = {"no mask", "20-shape mask", "20-shape mask and bands",
                                 "20-shape mask edited between runs"};
    for (auto& [key, ratios] : inverseBesideBare) {
        if (ratios.empty()) continue;
        std::sort(ratios.begin(), ratios.end());
        std::printf("Inverse (%s, %s) / bare transforms beside it: median %.2f, range %.2f .. "
                    "%.2f (target <= 1.20)\n",
                    names[int(key.first)],
                    key.second ? (std::to_string(key.second) + " threads").c_str() : "every core",
                    ratios[ratios.size() / 2], ratios.front(), ratios.back());
    }
    const double preview = reporter.milliseconds["BM_MaskedPreview/iterations:10/real_time"];
    if (preview > 0)
        std::printf("Masked preview of a 12 MP spectrum: %.1f ms (target <= 100)\n", preview);
    benchmark::Shutdown();
    return 0;
}
