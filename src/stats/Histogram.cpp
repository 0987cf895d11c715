#include "stats/Histogram.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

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

// The counting loop with the statistics in locals and the counts split over
// two tables, so that runs of equal values do not wait on one counter.
template <class T>
void CountFast(HistogramData& h, const Array2D<T>& layer, int left, int top, int right,
               int bottom, double upper)
{
    const BinFinder finder(h.binWidth);
    const double origin = h.origin;
    double sum = h.mean, lowest = h.minimum, highest = h.maximum;
    int below = 0, above = 0;
    int counts[2][HistogramData::kBins] = {};

    auto add = [&](double v, int* c) {
        sum += v;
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
                add(row[x].real(), counts[0]);
                add(row[x].imag(), counts[1]);
            } else {
                add(row[x], counts[x & 1]);
            }
        }
    }
    h.mean = sum;
    h.minimum = lowest;
    h.maximum = highest;
    h.below = below;
    h.above = above;
    for (int i = 0; i < HistogramData::kBins; ++i) h.count[i] = counts[0][i] + counts[1][i];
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

void HistogramData::ComputeHistogram(const Array2D<ComplexFlt>& layer, int left, int top,
                                     int right, int bottom)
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
