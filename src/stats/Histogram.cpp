#include "stats/Histogram.h"

#include <algorithm>
#include <cmath>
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

}  // namespace

template <class T>
static void Count(HistogramData& h, const Array2D<T>& layer, int left, int top, int right,
                  int bottom)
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
    double n = double(bottom - top) * double(right - left);
    if (std::is_same_v<T, ComplexFlt>) n *= 2.0;
    h.mean /= n;
}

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

int HistogramData::MaxCount() const { return *std::max_element(std::begin(count), std::end(count)); }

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
