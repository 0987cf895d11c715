#include "workspace/RoundTrip.h"

#include "base/ExactSquares.h"
#include "base/ThreadPool.h"
#include "base/VectorLoops.h"
#include "fft/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <numeric>
#include <vector>

namespace {
// Totals of row sums: the rows in order, so the total does not depend on how
// the rows were shared out or on the order they were written in.
double InRowOrder(const std::vector<double>& rowSums)
{
    return std::accumulate(rowSums.begin(), rowSums.end(), 0.0);
}

std::vector<double> PerRow(int height)
{
    return std::vector<double>(std::size_t(std::max(height, 0)));
}

// Sums `rowSum(y)` over the rows: each row on its own, then the rows in
// order.
template <class RowSum> double SumOverRows(int height, int width, RowSum rowSum)
{
    std::vector<double> sums = PerRow(height);
    ParallelRows(height, width, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) sums[std::size_t(y)] = rowSum(y);
    });
    return InRowOrder(sums);
}

// Sums of squared samples and of their squared differences from the
// originals, kept exactly (see ExactSquares.h).
struct SampleSums {
    ExactSum energy = 0;
    ExactSum squaredDifference = 0;
    std::uint32_t largestDifference = 0;
    void Add(const SampleSums& other)
    {
        energy += other.energy;
        squaredDifference += other.squaredDifference;
        largestDifference = std::max(largestDifference, other.largestDifference);
    }
};

// n samples of a result and, when `original` is set, the samples they
// replace, into `sums`.
inline void MeasureSamples(const int* result, const int* original, int n, SampleSums& sums)
{
    sums.energy += SumOfSquares(result, n);
    if (!original) return;
    SplitSum squared;
    std::uint32_t largest = 0;
    for (int x = 0; x < n; ++x) {
        const std::int64_t d = std::int64_t(result[x]) - original[x];
        const std::uint32_t size = std::uint32_t(d < 0 ? -d : d);
        squared.Add(size);
        largest = std::max(largest, size);
    }
    sums.squaredDifference += squared.Total();
    sums.largestDifference = std::max(sums.largestDifference, largest);
}

// `count` samples of each of `rows` rows of results from `column` on, and
// with originals the samples under them from `originalColumn` on.
inline void MeasureStrip(const int* const* result, int column, const int* const* original,
                         int originalColumn, int count, int rows, SampleSums& sums)
{
    for (int y = 0; y < rows; ++y)
        MeasureSamples(result[y] + column, original ? original[y] + originalColumn : nullptr, count,
                       sums);
}

// The sums run over every sample of a result, so they are built for wider
// vector registers too (see VectorLoops.h).
using StripMeasure = void (*)(const int* const*, int, const int* const*, int, int, int,
                              SampleSums&);

#if ONDELLE_VECTOR_LOOPS
ONDELLE_AVX2_LOOP void MeasureStripAvx2(const int* const* result, int column,
                                        const int* const* original, int originalColumn, int count,
                                        int rows, SampleSums& sums)
{
    MeasureStrip(result, column, original, originalColumn, count, rows, sums);
}
#endif

#if ONDELLE_AVX512_LOOPS
ONDELLE_AVX512_LOOP void MeasureStripAvx512(const int* const* result, int column,
                                            const int* const* original, int originalColumn,
                                            int count, int rows, SampleSums& sums)
{
    MeasureStrip(result, column, original, originalColumn, count, rows, sums);
}
#endif

StripMeasure MeasureStripLoop()
{
    static const StripMeasure loop = [] {
#if ONDELLE_AVX512_LOOPS
        if (ProcessorHasAvx512()) return MeasureStripAvx512;
#endif
#if ONDELLE_VECTOR_LOOPS
        if (ProcessorHasAvx2()) return MeasureStripAvx2;
#endif
        return MeasureStrip;
    }();
    return loop;
}

// Columns first ... last - 1 of a strip of results converted into `layer`
// and measured; with `original` against the samples under them, which lie at
// `at` in it. Without an original the energy is summed as the samples are
// made. With one, a few rows at a time are converted and compared while they
// are in the nearest cache; when the original is the layer itself, they go
// into a block of their own first and are stored once measured, as the
// samples they replace are still wanted.
SampleSums ConvertAndMeasure(const IntegerConversion& conversion, const float* strip, int first,
                             int last, Array2D<int>& layer, const Array2D<int>* original,
                             const Rect& at)
{
    SampleSums sums;
    if (!original) {
        conversion.ConvertColumns(strip, first, last, 0, layer.height, layer.rows, first,
                                  &sums.energy);
        return sums;
    }
    constexpr int kRowsAtOnce = 16;
    const int count = last - first;
    const bool inPlace = original == &layer;
    // Each thread keeps its block, rather than allocating one per strip.
    thread_local Array2D<int> block;
    if (inPlace) block.ResizeForOverwrite(count, kRowsAtOnce);
    for (int top = 0; top < layer.height; top += kRowsAtOnce) {
        const int rows = std::min(kRowsAtOnce, layer.height - top);
        int* const* converted = inPlace ? block.rows : layer.rows + top;
        const int column = inPlace ? 0 : first;
        conversion.ConvertColumns(strip, first, last, top, top + rows, converted, column);
        MeasureStripLoop()(converted, column, original->rows + at.top + top, at.left + first, count,
                           rows, sums);
        if (!inPlace) continue;
        for (int y = 0; y < rows; ++y)
            std::copy(block.rows[y], block.rows[y] + count, layer.rows[top + y] + first);
    }
    return sums;
}
}  // namespace

namespace {
// Puts the trend the forward took away back into a strip of the inverse's
// real parts, weighted as the strip is (the conversion divides the weights
// out again), so that an unfiltered round trip still gives the samples.
class TrendAdder {
public:
    TrendAdder(const PlaneTrend* trend, const WindowChoice& window, int width, int height)
        : trend_(trend), width_(width), height_(height)
    {
        if (!trend) return;
        wx_ = WindowWeights(window, width);
        wy_ = WindowWeights(window, height);
    }

    const float* Added(const float* strip, int first, int last) const
    {
        if (!trend_) return strip;
        const int count = last - first;
        thread_local std::vector<float> added;
        added.resize(std::size_t(count) * std::size_t(height_));
        for (int y = 0; y < height_; ++y)
            for (int x = first; x < last; ++x) {
                const std::size_t i = std::size_t(y) * std::size_t(count) + std::size_t(x - first);
                added[i] = float(double(strip[i]) + trend_->At(x, y, width_, height_) *
                                                        wx_[std::size_t(x)] * wy_[std::size_t(y)]);
            }
        return added.data();
    }

private:
    const PlaneTrend* trend_;
    int width_, height_;
    std::vector<double> wx_, wy_;
};
}  // namespace

std::string RoundTripText(const RoundTripReport& report)
{
    char text[300];
    int n =
        report.weighted
            ? std::snprintf(text, sizeof text,
                            "Energy: spectrum of the weighted picture %.7g, weighted result "
                            "%.7g, result %.7g",
                            report.spectrumEnergy, report.weightedResultEnergy, report.resultEnergy)
            : std::snprintf(text, sizeof text, "Energy: spectrum %.7g, result %.7g",
                            report.spectrumEnergy, report.resultEnergy);
    if (report.hasDifference && n > 0 && std::size_t(n) < sizeof text)
        std::snprintf(text + n, sizeof text - std::size_t(n),
                      "; from the original: max %.7g, RMS %.4g", report.maxDifference,
                      report.rmsDifference);
    std::string line = text;
    if (report.trendAdded) line += "; trend added back";
    // First, where a narrow status bar still shows it: the result is not the
    // picture but the weighted picture.
    if (report.windowKept)
        line = "window not divided out: its weight falls below 0.05 at the border; " + line;
    return line;
}

double SpectrumEnergy(const Array2D<ComplexFlt>& spectrum)
{
    return SumOverRows(spectrum.height, spectrum.width,
                       [&](int y) { return SpectrumRowEnergy(spectrum.rows[y], spectrum.width); });
}

double WeightedSampleEnergy(const Array2D<int>& samples, const WindowChoice& window,
                            const PlaneTrend* trend)
{
    std::vector<double> columnSquares = WindowWeights(window, samples.width);
    for (double& w : columnSquares) w *= w;
    const std::vector<double> rowWeights = WindowWeights(window, samples.height);
    return SumOverRows(samples.height, samples.width, [&](int y) {
        const double w = rowWeights[std::size_t(y)];
        double row = 0.0;
        for (int x = 0; x < samples.width; ++x) {
            const double v =
                samples[y][x] - (trend ? trend->At(x, y, samples.width, samples.height) : 0.0);
            row += columnSquares[std::size_t(x)] * v * v;
        }
        return w * w * row;
    });
}

double SampleEnergy(const Array2D<int>& samples)
{
    SampleSums total;
    std::mutex adding;
    ParallelRows(samples.height, samples.width, [&](int top, int bottom) {
        SampleSums sums;
        MeasureStripLoop()(samples.rows + top, 0, nullptr, 0, samples.width, bottom - top, sums);
        const std::lock_guard<std::mutex> lock(adding);
        total.Add(sums);
    });
    return double(total.energy);
}

void RoundTripMeter::CompareWith(const Rect& region, const EqualizerSettings& equalizer,
                                 const bool channelOn[3])
{
    compare_ = true;
    region_ = region;
    identity_ = GainRule(equalizer, 0, 0).IsIdentity();
    std::copy(channelOn, channelOn + 3, channelOn_);
}

void RoundTripMeter::KeepOriginals(Array2D<int>* layers, int count, int width, int height)
{
    if (!compare_) return;
    for (int c = 0; c < count; ++c)
        if (channelOn_[c] && !identity_) compare_ = false;
    // The region must be the spectrum's and lie in every original channel.
    const Rect result{region_.left, region_.top, region_.left + width, region_.top + height};
    if (region_.right != result.right || region_.bottom != result.bottom) compare_ = false;
    for (int c = 0; c < count && compare_; ++c)
        if (!RectWithin(region_, Rect{0, 0, layers[c].width, layers[c].height})) compare_ = false;
    if (!compare_ || (layers[0].width == width && layers[0].height == height)) return;
    for (int c = 0; c < count; ++c) originals_[c].Swap(layers[c]);
    originalsKept_ = true;
}

void RoundTripMeter::InverseChannel(const Transform2DOptions& options,
                                    const Array2D<ComplexFlt>& spectrum,
                                    const SpectrumRowFilter* filter, const WindowChoice& window,
                                    Array2D<ComplexFlt>& work, Array2D<int>& layer, int c,
                                    const PlaneTrend* trend)
{
    const int w = spectrum.width, h = spectrum.height;
    std::vector<double> energy = PerRow(h);
    RowGains gains;
    if (filter) {
        gains.row = [filter](int y, float* room) { return filter->RowGains(y, room); };
        gains.mirror = filter->GainsMirror();
    }

    // The original under each result, if it is compared: the layer itself
    // while it still has the result's extents (each value is read before the
    // result replaces it), or the original kept aside.
    const Array2D<int>* original = nullptr;
    Rect at{0, 0, w, h};
    if (compare_ && !originalsKept_)
        original = &layer;
    else if (compare_) {
        original = &originals_[c];
        at = region_;
    }
    layer.ResizeForOverwrite(w, h);
    const IntegerConversion conversion(window, w, h);
    SampleSums total;
    std::mutex adding;
    const bool divides = WindowDividesOut(window, w, h);
    const TrendAdder adder(divides ? trend : nullptr, window, w, h);
    const ColumnSink sink = [&](int first, int last, const float* strip) {
        strip = adder.Added(strip, first, last);
        SampleSums sums = ConvertAndMeasure(conversion, strip, first, last, layer, original, at);
        const std::lock_guard<std::mutex> lock(adding);
        total.Add(sums);
    };
    InverseTransform2DToColumns(options, spectrum, gains, energy.data(), work, sink);
    spectrumEnergy_ += InRowOrder(energy);
    resultEnergy_ += double(total.energy);
    trendAdded_ |= divides && trend;
    if (!divides) {
        windowKept_ = true;
    } else if (window.kind != WindowFunction::Rectangular) {
        weighted_ = true;
        weightedResultEnergy_ += WeightedSampleEnergy(layer, window, trend);
    }
    if (original) {
        squaredDifference_ += double(total.squaredDifference);
        maxDifference_ = std::max(maxDifference_, double(total.largestDifference));
        comparedSamples_ += double(layer.ElementCount());
        if (originalsKept_) originals_[c] = Array2D<int>();
    }
}

RoundTripReport RoundTripMeter::Report() const
{
    RoundTripReport report;
    report.spectrumEnergy = spectrumEnergy_;
    report.resultEnergy = resultEnergy_;
    report.weighted = weighted_;
    report.weightedResultEnergy = weightedResultEnergy_;
    report.windowKept = windowKept_;
    report.trendAdded = trendAdded_;
    report.hasDifference = compare_ && comparedSamples_ > 0;
    if (report.hasDifference) {
        report.maxDifference = maxDifference_;
        report.rmsDifference = std::sqrt(squaredDifference_ / comparedSamples_);
    }
    return report;
}
