/*
 * Sums the squares of spectra and samples, plain or weighted by a window, and turns the totals
 * into a report and its line of text. Whole arrays are summed a row at a time on several threads,
 * while the strip functions take a block of columns that the caller has just made. The meter holds
 * the running totals: a comparison is asked for first, then confirmed or dropped against the
 * layers, then the channels are added, and the report is read last. Integer sums are gathered
 * exactly and turned to double late, whereas double sums rely on a fixed order of addition to be
 * repeatable.
 */
#include "workspace/RoundTrip.h"

#include "base/ExactSquares.h"
#include "base/ThreadPool.h"
#include "base/VectorLoops.h"
#include "fft/Equalizer.h"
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

// One zeroed slot for each row; a negative height counts as zero, so an empty array yields no
// slots and a total of 0.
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
        // Each row writes only its own slot, so the threads need no lock here.
        for (int y = top; y < bottom; ++y) sums[std::size_t(y)] = rowSum(y);
    });
    return InRowOrder(sums);
}

// n samples of a result and, when `original` is set, the samples they
// replace, into `sums`.
inline void MeasureRow(const int* result, const int* original, int n, SampleSums& sums)
{
    sums.energy += SumOfSquares(result, n);
    if (!original) return;
    SplitSum squared;
    std::uint32_t largest = 0;
    for (int x = 0; x < n; ++x) {
        // The subtraction is done in 64 bits because two ints can lie further apart than an int
        // holds: 2000000000 - (-2000000000) is 4000000000. The size of any such difference still
        // fits the 32 unsigned bits it is stored in.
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
    // A null `original` is passed on as null for each row, with no offset added to it, and
    // MeasureRow then sums the energy alone.
    for (int y = 0; y < rows; ++y)
        MeasureRow(result[y] + column, original ? original[y] + originalColumn : nullptr, count,
                   sums);
}

// The sums run over every sample of a result, so they are built for wider
// vector registers too (see VectorLoops.h).
using StripMeasure = void (*)(const int* const*, int, const int* const*, int, int, int,
                              SampleSums&);

#if ONDELLE_VECTOR_LOOPS
// The body is the same inline loop, built again for a wider instruction set. It may run only on a
// processor that has those instructions, so it is reached through MeasureStripLoop, which checks
// first.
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

// sums[x] += rowWeightSquares[y] * v * v over the rows of `count` columns of
// a result from `column` on, each column's terms in row order.
inline void AddWeightedSquares(const int* const* result, int column, int count, int rows,
                               const double* rowWeightSquares, double* sums)
{
    for (int y = 0; y < rows; ++y) {
        const int* row = result[y] + column;
        const double w = rowWeightSquares[y];
        // The inner loop runs across the columns, so neighbouring sums are independent and can
        // share a vector register without changing the order in which any one column's terms are
        // added. Swapping the loops would lose that.
        for (int x = 0; x < count; ++x) {
            const double v = row[x];
            sums[x] += w * (v * v);
        }
    }
}

using WeightedSquares = void (*)(const int* const*, int, int, int, const double*, double*);

#if ONDELLE_VECTOR_LOOPS
ONDELLE_AVX2_LOOP void AddWeightedSquaresAvx2(const int* const* result, int column, int count,
                                              int rows, const double* rowWeightSquares,
                                              double* sums)
{
    AddWeightedSquares(result, column, count, rows, rowWeightSquares, sums);
}
#endif

#if ONDELLE_AVX512_LOOPS
ONDELLE_AVX512_LOOP void AddWeightedSquaresAvx512(const int* const* result, int column, int count,
                                                  int rows, const double* rowWeightSquares,
                                                  double* sums)
{
    AddWeightedSquares(result, column, count, rows, rowWeightSquares, sums);
}
#endif

// Picks the widest version that was built and that the processor can run, trying the widest first.
// The choice is made on the first call and kept in a static, whose initialization C++ makes safe
// when several threads arrive at once.
WeightedSquares WeightedSquaresLoop()
{
    static const WeightedSquares loop = [] {
#if ONDELLE_AVX512_LOOPS
        if (ProcessorHasAvx512()) return AddWeightedSquaresAvx512;
#endif
#if ONDELLE_VECTOR_LOOPS
        if (ProcessorHasAvx2()) return AddWeightedSquaresAvx2;
#endif
        return AddWeightedSquares;
    }();
    return loop;
}

// The same choice as in WeightedSquaresLoop, for the strip measurement; the plain loop is the
// fallback when no wider one was built or can run.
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
    // snprintf returns the length the whole text would have had, which can exceed the buffer, or a
    // negative number on failure. The second part is appended only when the first one fitted, so
    // `text + n` stays inside the buffer and the size left does not wrap around.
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

namespace {
// Squares the column weights once up front and applies the row's squared weight once per row,
// instead of multiplying both weights into each sample. For a sample of 10, a trend of 4 and
// weights of 0.5 each way, the row gets 0.25 * 36 = 9 and returns 0.25 * 9 = 2.25, which is (6 *
// 0.5 * 0.5)^2.
template <class T>
double WeightedEnergyOf(const Array2D<T>& samples, const WindowChoice& window,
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
}  // namespace

double WeightedSampleEnergy(const Array2D<int>& samples, const WindowChoice& window,
                            const PlaneTrend* trend)
{
    return WeightedEnergyOf(samples, window, trend);
}

double WeightedSampleEnergy(const Array2D<float>& samples, const WindowChoice& window,
                            const PlaneTrend* trend)
{
    return WeightedEnergyOf(samples, window, trend);
}

double SampleEnergy(const Array2D<float>& samples)
{
    return SumOverRows(samples.height, samples.width, [&](int y) {
        double row = 0.0;
        // The cast makes the product a double one; multiplied as floats, each square would be
        // rounded to float before it was added.
        for (int x = 0; x < samples.width; ++x) row += double(samples[y][x]) * samples[y][x];
        return row;
    });
}

double SampleEnergy(const Array2D<int>& samples)
{
    SampleSums total;
    std::mutex adding;
    ParallelRows(samples.height, samples.width, [&](int top, int bottom) {
        // Each block of rows gathers its own sums and takes the lock once at the end. The blocks
        // may arrive in any order, since the integer sums are exact and adding them in another
        // order gives the same total.
        SampleSums sums;
        MeasureStripLoop()(samples.rows + top, 0, nullptr, 0, samples.width, bottom - top, sums);
        const std::lock_guard<std::mutex> lock(adding);
        total.Add(sums);
    });
    return double(total.energy);
}

namespace {
std::vector<double> SquaresOfWeights(const WindowChoice& window, int n)
{
    std::vector<double> weights = WindowWeights(window, n);
    for (double& w : weights) w *= w;
    return weights;
}
}  // namespace

WeightedColumnEnergy::SquaredWeights::SquaredWeights(const WindowChoice& window, int width,
                                                     int height)
    : columns(SquaresOfWeights(window, width)), rows(SquaresOfWeights(window, height))
{
}

// Starts one sum per column at zero. The weights are held by reference and read again in Total.
WeightedColumnEnergy::WeightedColumnEnergy(const SquaredWeights& weights)
    : weights_(weights), columnSums_(weights.columns.size(), 0.0)
{
}

// `rows` is indexed from 0 but the weights from the top of the result, hence the offset by `top`;
// the columns keep their own numbers in both the rows and the sums. With top 64, count 32, first
// 16 and last 24, rows[0] is weighted as row 64 and the sums 16 to 23 grow. Nothing is locked, and
// a column's rows must come from top to bottom for its sum to be repeatable.
void WeightedColumnEnergy::AddRows(const int* const* rows, int top, int count, int first, int last)
{
    WeightedSquaresLoop()(rows, first, last - first, count, weights_.rows.data() + top,
                          columnSums_.data() + first);
}

double WeightedColumnEnergy::Total() const
{
    // The column weights enter only here, once per column, so the total means something only after
    // every strip has been added.
    double total = 0.0;
    for (std::size_t x = 0; x < columnSums_.size(); ++x)
        total += weights_.columns[x] * columnSums_[x];
    return total;
}

void SampleSums::Add(const SampleSums& other)
{
    energy += other.energy;
    squaredDifference += other.squaredDifference;
    // The largest difference is combined as a maximum, the other two as sums.
    largestDifference = std::max(largestDifference, other.largestDifference);
}

void MeasureSamples(const int* const* result, int column, const ChannelOriginal& original, int top,
                    int first, int count, int rows, SampleSums& sums)
{
    const Array2D<int>* samples = original.samples;
    // Moves from the channel's coordinates to those of the original by adding the region's corner.
    // With the region at left 100 and top 50, row 8 and column 16 of the result are compared with
    // row 58 and column 116. Without samples the row pointer is null and the column offset goes
    // unused.
    MeasureStripLoop()(result, column, samples ? samples->rows + original.at.top + top : nullptr,
                       original.at.left + first, count, rows, sums);
}

// Only records the wish, so it has to come before KeepOriginals, which can withdraw the comparison
// but never turn it on.
void RoundTripMeter::CompareWith(const Rect& region)
{
    compare_ = true;
    region_ = region;
}

void RoundTripMeter::KeepOriginals(const Array2D<int>* layers, int count, int width, int height,
                                   bool filtered)
{
    if (filtered || !layers) compare_ = false;
    if (!compare_) return;
    // The region must be the spectrum's and lie in every original channel.
    const Rect result{region_.left, region_.top, region_.left + width, region_.top + height};
    // The sizes must agree exactly: a region from 10 to 74 matches a width of 64, but with a width
    // of 60 the result would end at 70 and the comparison is dropped.
    if (region_.right != result.right || region_.bottom != result.bottom) compare_ = false;
    // One channel that does not contain the region ends the comparison for all of them, as the
    // report has a single difference for the whole picture. This check is what keeps
    // MeasureSamples inside the original arrays.
    for (int c = 0; c < count && compare_; ++c)
        if (!RectWithin(region_, Rect{0, 0, layers[c].width, layers[c].height})) compare_ = false;
    // Only the pointer is kept, not a copy of the layers.
    if (compare_) originals_ = layers;
}

ChannelOriginal RoundTripMeter::OriginalOf(int c) const
{
    // The empty answer carries null samples, which makes both MeasureSamples and AddChannel leave
    // the differences out.
    if (!compare_) return {};
    return {&originals_[c], region_};
}

void RoundTripMeter::AddChannel(const std::vector<double>& rowEnergy, const SampleSums& sums,
                                const ChannelOriginal& original, std::size_t samples)
{
    spectrumEnergy_ += InRowOrder(rowEnergy);
    resultEnergy_ += double(sums.energy);
    // A channel without an original adds its energies but not its sample count, so the mean in
    // Report is taken over compared samples only.
    if (!original.samples) return;
    squaredDifference_ += double(sums.squaredDifference);
    maxDifference_ = std::max(maxDifference_, double(sums.largestDifference));
    comparedSamples_ += double(samples);
}

// Takes a pass of its own over the finished layer, and leaves the compared count alone, so float
// channels by themselves never give a difference.
void RoundTripMeter::AddFloatChannel(const std::vector<double>& rowEnergy,
                                     const Array2D<float>& layer)
{
    spectrumEnergy_ += InRowOrder(rowEnergy);
    resultEnergy_ += SampleEnergy(layer);
}

void RoundTripMeter::AddWeightedResult(const Array2D<int>& layer, const WindowChoice& window,
                                       const PlaneTrend* trend)
{
    weighted_ = true;
    weightedResultEnergy_ += WeightedSampleEnergy(layer, window, trend);
}

// Takes the total at once, so every strip of the channel must have been added to `energy` before
// this call.
void RoundTripMeter::AddWeightedResult(const WeightedColumnEnergy& energy)
{
    weighted_ = true;
    weightedResultEnergy_ += energy.Total();
}

void RoundTripMeter::AddWeightedResult(const Array2D<float>& layer, const WindowChoice& window,
                                       const PlaneTrend* trend)
{
    weighted_ = true;
    weightedResultEnergy_ += WeightedSampleEnergy(layer, window, trend);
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
    // A comparison that was agreed but measured no samples reports no difference, which also keeps
    // the division below from being by zero.
    report.hasDifference = compare_ && comparedSamples_ > 0;
    if (report.hasDifference) {
        report.maxDifference = maxDifference_;
        // The mean is over the samples of all compared channels together, not an average of
        // per-channel values. Differences of 0, 3, 4 and 0 give sqrt(25 / 4) = 2.5, with a maximum
        // of 4.
        report.rmsDifference = std::sqrt(squaredDifference_ / comparedSamples_);
    }
    return report;
}
