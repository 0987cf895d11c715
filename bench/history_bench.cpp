// The undo history on a 12-megapixel colour photograph (4000 x 3000), on a
// workspace without windows:
//  - an undo (and the redo after it) of an Inverse, against one channel's
//    bare inverse transform timed beside it;
//  - ten steps of forward, inverse and colour conversions, with the peak of
//    what the history holds and of the process's resident memory, against
//    the history's limit: the default one, and one that the steps overrun so
//    that the oldest go.
#include "fft/Window.h"
#include "fft/transform2d.h"
#include "workspace/Workspace.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr double kMiB = 1024.0 * 1024.0;

// Fills the three channels with a fixed pattern, so that each run works on the same picture. The
// sum cannot be negative and % 256 keeps it in 0..255: at x = 100, y = 50, channel 0 it is 300 +
// 250 + 86 / 7 = 562, stored as 50.
void PutPhotograph(Workspace& ws)
{
    Array2D<int> rgb[3];
    for (int c = 0; c < 3; ++c) {
        rgb[c].Resize(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                rgb[c][y][x] = (x * (c + 3) + y * (5 - c) + (x ^ y) / 7) % 256;
    }
    ws.TakePicture(rgb[0], rgb[1], rgb[2], "photograph");
}

Rect Whole() { return Rect{0, 0, kWidth, kHeight}; }

// Starts from the workspace's current filter, so the other bands keep the gains it holds. The gain
// is set to 0.5, not multiplied, so damping a band twice does not compound.
SpectrumFilter Damped(const Workspace& ws, int band)
{
    SpectrumFilter filter = ws.Filter();
    filter.equalizer.bandGain[band] = 0.5;
    return filter;
}

// Resident memory now and at its peak since the last reset, in bytes.
std::uint64_t StatusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The field must open the line, so callers pass it with its colon. The kernel reports kB:
    // "VmRSS:  2048 kB" gives 2048 * 1024 = 2097152.
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field))) * 1024;
    // Zero stands for a field that was not found or a file that could not be opened.
    return 0;
}

// Writing 5 here makes Linux lower VmHWM to the present resident size. The temporary stream is
// flushed and closed at the end of the statement, so the reset is done on return.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

double Seconds(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void UndoOfInverse(benchmark::State& state)
{
    Workspace ws;
    PutPhotograph(ws);
    ws.Forward(Whole(), WindowChoice());
    Array2D<ComplexFlt> channel, out;
    Transform2DOptions options{};
    options.centred = true;
    double undo = 0, redo = 0, bare = 0;
    int band = 0;
    for (auto _ : state) {
        // The inverse itself is not timed. The band moves on with each iteration, so neighbouring
        // iterations use different filters; ten iterations take bands 0 to 6, then 0, 1 and 2.
        ws.Inverse(Damped(ws, band++ % 7));
        // The cast is unchecked and relies on the picture having been taken with three channels.
        channel = static_cast<Cmplx3chImage*>(ws.FrequencyImage())->layer[0];
        const double bareOne = Seconds([&] { InverseTransform2D(options, channel, out); });
        const double undoOne = Seconds([&] { ws.Undo(); });
        // Redo brings back what the undo took away, so it has to follow it directly.
        const double redoOne = Seconds([&] { ws.Redo(); });
        // Only the undo counts as the benchmark's time; the redo and the bare transform appear as
        // counters.
        state.SetIterationTime(undoOne);
        undo += undoOne;
        redo += redoOne;
        bare += bareOne;
    }
    const double n = double(state.iterations());
    state.counters["undo_ms"] = 1e3 * undo / n;
    state.counters["redo_ms"] = 1e3 * redo / n;
    state.counters["bare_inverse_one_channel_ms"] = 1e3 * bare / n;
    state.counters["undo_vs_bare"] = undo / bare;
}

// Ten steps through the document's commands.
void TenSteps(Workspace& ws, const std::function<void()>& afterEach)
{
    // The order matters: each Inverse comes after a Forward that supplies its spectrum.
    const std::function<void()> steps[] = {
        [&] { ws.Forward(Whole(), WindowChoice()); },
        [&] { ws.Inverse(Damped(ws, 1)); },
        [&] { ws.ToYCrCb(); },
        [&] { ws.ToRgb(); },
        [&] { ws.Forward(Whole(), WindowChoice()); },
        [&] { ws.Inverse(Damped(ws, 3)); },
        [&] { ws.ToGrey(); },
        [&] { ws.Forward(Whole(), WindowChoice()); },
        [&] { ws.Inverse(Damped(ws, 5)); },
        [&] { ws.Forward(Whole(), WindowChoice()); },
    };
    for (const auto& step : steps) {
        step();
        afterEach();
    }
}

// A limit of 0 leaves the workspace's own default in place.
void TenStepsWithin(benchmark::State& state, std::uint64_t limit)
{
    std::uint64_t mostHeld = 0, peak = 0, before = 0, slots = 0;
    std::size_t steps = 0;
    bool undoneAll = false;
    for (auto _ : state) {
        Workspace ws;
        if (limit) ws.SetHistoryLimit(limit);
        PutPhotograph(ws);
        before = StatusBytes("VmRSS:");
        // Reset once the picture is loaded, so that the peak covers the steps and not the loading
        // or an earlier iteration.
        ResetPeakMemory();
        mostHeld = 0;
        const double took = Seconds(
            [&] { TenSteps(ws, [&] { mostHeld = std::max(mostHeld, ws.HistoryBytes()); }); });
        state.SetIterationTime(took);
        // Read before the undo loop below, whose own memory use would otherwise count.
        peak = StatusBytes("VmHWM:");
        slots = ws.WorkImage()->SampleBytes() + ws.FrequencyImage()->SampleBytes();
        steps = ws.HistorySteps();
        // Replaces a 0 by the limit in force, which the counters below divide by.
        limit = ws.HistoryLimit();
        std::size_t undone = 0;
        while (ws.Undo()) ++undone;
        // Every kept step must undo, no more and no fewer. Like the other figures, this is
        // overwritten each time, so the counters describe the last iteration.
        undoneAll = undone == steps;
    }
    state.counters["limit_MiB"] = double(limit) / kMiB;
    state.counters["history_peak_MiB"] = double(mostHeld) / kMiB;
    state.counters["history_peak_vs_limit"] = double(mostHeld) / double(limit);
    state.counters["steps_kept"] = double(steps);
    state.counters["every_kept_step_undoes"] = undoneAll ? 1 : 0;
    state.counters["rss_before_MiB"] = double(before) / kMiB;
    state.counters["rss_peak_MiB"] = double(peak) / kMiB;
    state.counters["final_slots_MiB"] = double(slots) / kMiB;
}

void TenStepsDefaultLimit(benchmark::State& state) { TenStepsWithin(state, 0); }

void TenStepsSmallLimit(benchmark::State& state) { TenStepsWithin(state, 600ull << 20); }
}  // namespace

BENCHMARK(UndoOfInverse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(TenStepsDefaultLimit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(TenStepsSmallLimit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
