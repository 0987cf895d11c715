#include "stats/Histogram.h"

#include "base/ThreadPool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

void HistogramData::Clear()
{
    minimum = 0.0;
    maximum = 0.0;
    std::fill(std::begin(count), std::end(count), 0);
    below = 0;
    above = 0;
    mean = 0.0;
}

namespace {

inline double FirstValue(int v) { return v; }
inline double FirstValue(float v) { return v; }
inline double FirstValue(const ComplexFlt& v) { return v.real(); }

// Keeps the rectangle inside the layer so that no caller can make the count
// read outside it. Returns false when nothing is left to count.
template <class T>
bool ClipToLayer(const Array2D<T>& layer, int& left, int& top, int& right, int& bottom)
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, layer.width);
    bottom = std::min(bottom, layer.height);
    return right > left && bottom > top;
}

// Rows of about this many samples make a share worth handing to a thread.
constexpr std::int64_t kSamplesPerShare = 1 << 16;

// Finds the bin of d = v - origin in 0 .. 512 * binWidth with one
// multiplication and two exact compares instead of nine dependent compares
// and subtractions. It gives the same bin as the subtraction search: while
// d < 512 * binWidth each subtraction there is exact (d lies between the step
// and twice the step), so that search yields floor(d / binWidth) exactly; this
// estimates it from d * (1 / binWidth), which is off by at most one, and
// corrects against the exact bin edges.
class BinFinder {
public:
    // Only for bin widths whose steps are exact: normal, and 512 of them finite.
    static bool Usable(double binWidth)
    {
        return binWidth >= std::numeric_limits<double>::min() &&
               std::isfinite(HistogramData::kBins * binWidth);
    }

    explicit BinFinder(double binWidth) : inverse(1.0 / binWidth)
    {
        // edge[j] is the smallest double >= j * binWidth, so for any double d,
        // d >= j * binWidth exactly when d >= edge[j].
        for (int j = 0; j <= HistogramData::kBins; ++j) {
            const double p = j * binWidth;
            const double error = std::fma(double(j), binWidth, -p);
            edge[j] = error > 0 ? std::nextafter(p, HUGE_VAL) : p;
        }
    }

    int Bin(double d) const
    {
        double q = d * inverse;
        q = q > 0.0 ? q : 0.0;  // also NaN, which the search puts in bin 0
        q = q < 511.0 ? q : 511.0;
        int i = int(q);
        i -= d < edge[i] ? 1 : 0;
        i += d >= edge[i + 1] ? 1 : 0;
        // d may round up to 512 bins for a value just below the window's top.
        return i < HistogramData::kBins ? i : HistogramData::kBins - 1;
    }

private:
    double inverse;
    double edge[HistogramData::kBins + 1];
};

// What one share of the rows adds to a histogram; the counts are split over
// two tables, so that runs of equal values do not wait on one counter.
struct Tally {
    double sum = 0.0, lowest = 0.0, highest = 0.0;
    int below = 0, above = 0;
    int counts[2][HistogramData::kBins] = {};
};

// Rows top … bottom − 1 into a tally that starts from the first value's
// extremes. With kSum the values are also added to the sum, in row order.
template <bool kSum, class T>
void CountRows(const Array2D<T>& layer, int left, int top, int right, int bottom,
               const BinFinder& finder, double origin, double upper, Tally& t)
{
    double sum = t.sum, lowest = t.lowest, highest = t.highest;
    int below = 0, above = 0;
    auto add = [&](double v, int* c) {
        if (kSum) sum += v;
        highest = v > highest ? v : highest;
        lowest = v < lowest ? v : lowest;
        if (v < origin)
            ++below;
        else if (v >= upper)
            ++above;
        else
            ++c[finder.Bin(v - origin)];
    };
    for (int y = top; y < bottom; ++y) {
        const T* row = layer.rows[y];
        for (int x = left; x < right; ++x) {
            if constexpr (std::is_same_v<T, ComplexFlt>) {
                add(row[x].real(), t.counts[0]);
                add(row[x].imag(), t.counts[1]);
            } else {
                add(row[x], t.counts[x & 1]);
            }
        }
    }
    t.sum = sum;
    t.lowest = lowest;
    t.highest = highest;
    t.below += below;
    t.above += above;
}

// The sum of the values in row order, as one thread forms it.
template <class T>
double SumRows(const Array2D<T>& layer, int left, int top, int right, int bottom, double sum)
{
    for (int y = top; y < bottom; ++y) {
        const T* row = layer.rows[y];
        for (int x = left; x < right; ++x) {
            if constexpr (std::is_same_v<T, ComplexFlt>) {
                sum += row[x].real();
                sum += row[x].imag();
            } else {
                sum += row[x];
            }
        }
    }
    return sum;
}

// Counting on several threads gives what one thread gives: counts add up
// exactly, each share's extremes start from the first value and merge in
// share order with the same strict compares, and the floating-point sum,
// whose rounding depends on its order, is formed by one thread in row order
// while the others count.
template <class T>
void CountFast(HistogramData& h, const Array2D<T>& layer, int left, int top, int right, int bottom,
               double upper)
{
    const BinFinder finder(h.binWidth);
    ThreadPool& pool = ThreadPool::Shared();
    const int rows = bottom - top;
    const std::int64_t samples = std::int64_t(rows) * (right - left);
    const int shares = int(std::min<std::int64_t>(
        {std::int64_t(rows), 1 + samples / kSamplesPerShare, 4 * pool.ThreadsFor(0)}));
    std::vector<Tally> tallies(static_cast<std::size_t>(shares));
    for (Tally& t : tallies) t.lowest = t.highest = h.minimum;
    tallies[0].sum = h.mean;

    if (shares == 1) {
        CountRows<true>(layer, left, top, right, bottom, finder, h.origin, upper, tallies[0]);
    } else {
        double sum = h.mean;
        auto firstRow = [&](int s) { return top + int(std::int64_t(rows) * s / shares); };
        pool.Run(shares + 1, 0, [&](int c) {
            if (c == 0) {
                sum = SumRows(layer, left, top, right, bottom, sum);
                return;
            }
            CountRows<false>(layer, left, firstRow(c - 1), right, firstRow(c), finder, h.origin,
                             upper, tallies[std::size_t(c - 1)]);
        });
        tallies[0].sum = sum;
    }

    h.mean = tallies[0].sum;
    h.minimum = tallies[0].lowest;
    h.maximum = tallies[0].highest;
    h.below = h.above = 0;
    for (const Tally& t : tallies) {
        h.minimum = t.lowest < h.minimum ? t.lowest : h.minimum;
        h.maximum = t.highest > h.maximum ? t.highest : h.maximum;
        h.below += t.below;
        h.above += t.above;
        for (int i = 0; i < HistogramData::kBins; ++i)
            h.count[i] += t.counts[0][i] + t.counts[1][i];
    }
}

template <class T>
void Count(HistogramData& h, const Array2D<T>& layer, int left, int top, int right, int bottom)
{
    h.Clear();
    if (h.binWidth <= 0.0) return;
    if (!ClipToLayer(layer, left, top, right, bottom)) return;

    h.minimum = h.maximum = FirstValue(layer.rows[top][left]);
    double g = HistogramData::kBins * h.binWidth;
    for (double& s : h.step) {
        g *= 0.5;
        s = g;
    }
    const double upper = h.origin + HistogramData::kBins * h.binWidth;
    if (BinFinder::Usable(h.binWidth)) {
        CountFast(h, layer, left, top, right, bottom, upper);
    } else {
        for (int y = top; y < bottom; ++y) {
            const T* row = layer.rows[y];
            for (int x = left; x < right; ++x) {
                if constexpr (std::is_same_v<T, ComplexFlt>) {
                    h.AddValue(row[x].real(), upper);
                    h.AddValue(row[x].imag(), upper);
                } else {
                    h.AddValue(row[x], upper);
                }
            }
        }
    }
    double n = double(bottom - top) * double(right - left);
    if (std::is_same_v<T, ComplexFlt>) n *= 2.0;
    h.mean /= n;
}

}  // namespace

void HistogramData::ComputeHistogram(const Array2D<int>& layer, int left, int top, int right,
                                     int bottom)
{
    Count(*this, layer, left, top, right, bottom);
}

void HistogramData::ComputeHistogram(const Array2D<float>& layer, int left, int top, int right,
                                     int bottom)
{
    Count(*this, layer, left, top, right, bottom);
}

void HistogramData::ComputeHistogram(const Array2D<ComplexFlt>& layer, int left, int top, int right,
                                     int bottom)
{
    Count(*this, layer, left, top, right, bottom);
}

int HistogramData::MaxCount() const
{
    return *std::max_element(std::begin(count), std::end(count));
}

void HistogramData::AutoRange(int width)
{
    const double d = maximum - minimum;
    // An infinite or undefined range (a float layer holding inf or starting
    // with NaN) has no finite bin width to offer; keep the current one.
    if (!(d > 0.0) || !std::isfinite(d) || width <= 20) return;
    const double b = d / (width - 20);
    const int e = int(std::log(b) / std::log(std::sqrt(2.0)) + 1000.0);
    binWidth = std::pow(std::sqrt(2.0), e - 999);
    origin = minimum - 10.5 * binWidth;
}
