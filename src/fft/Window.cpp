#include "fft/Window.h"

#include "base/ThreadPool.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

double HammingWeight(int index, int length)
{
    return 0.54 - 0.46 * std::cos(kTwoPi * index / length);
}

namespace {
template <class T> void CheckRegion(const Array2D<T>& channel, const Rect& region)
{
    if (region.left < 0 || region.top < 0 || region.right < region.left ||
        region.bottom < region.top || region.right > channel.width ||
        region.bottom > channel.height)
        throw std::invalid_argument("The transform region lies outside the image.");
}

// Row i of a region, weighted, as complex samples: the one place that says
// what a windowed sample is, for the copy and for the transform alike.
// Integer and float samples alike: a float sample is taken as it is.
template <class T> class RegionRows {
public:
    RegionRows(const Array2D<T>& channel, const Rect& region, WindowFunction windowFunction)
        : channel_(channel), region_(region), hamming_(windowFunction == WindowFunction::Hamming)
    {
        // The column weights are the same for every row; computing them once
        // gives the very same doubles as computing them per element.
        if (hamming_) {
            wx_.resize(std::size_t(region.Width()));
            for (int j = 0; j < region.Width(); ++j)
                wx_[std::size_t(j)] = HammingWeight(j, region.Width());
        }
    }

    void Row(int i, ComplexFlt* dst) const
    {
        const int w = region_.Width();
        const T* src = channel_.rows[region_.top + i] + region_.left;
        if (!hamming_) {
            for (int j = 0; j < w; ++j) dst[j] = ComplexFlt(float(src[j]), 0.0f);
            return;
        }
        // The product is formed in double and only then rounded to float.
        const double wy = HammingWeight(i, region_.Height());
        const double* wx = wx_.data();
        for (int j = 0; j < w; ++j) dst[j] = ComplexFlt(float(double(src[j]) * wx[j] * wy), 0.0f);
    }

private:
    const Array2D<T>& channel_;
    Rect region_;
    bool hamming_;
    std::vector<double> wx_;
};
}  // namespace

namespace {
template <class T>
void WindowRegionOf(const Array2D<T>& channel, const Rect& region, WindowFunction windowFunction,
                    Array2D<ComplexFlt>& out)
{
    CheckRegion(channel, region);
    const RegionRows<T> rows(channel, region, windowFunction);
    out.ResizeForOverwrite(region.Width(), region.Height());
    ParallelRows(out.height, out.width, [&](int first, int last) {
        for (int i = first; i < last; ++i) rows.Row(i, out.rows[i]);
    });
}

template <class T>
void ForwardTransformRegionOf(const Transform2DOptions& options, const Array2D<T>& channel,
                              const Rect& region, WindowFunction windowFunction,
                              Array2D<ComplexFlt>& out)
{
    CheckRegion(channel, region);
    const RegionRows<T> rows(channel, region, windowFunction);
    const MadeRows windowed{region.Width(), region.Height(),
                            [&](int i, ComplexFlt* row) { rows.Row(i, row); }};
    Transform2D(options, TransformDirection::Forward, windowed, out, StoredColumns{});
}
}  // namespace

void WindowRegion(const Array2D<int>& channel, const Rect& region, WindowFunction windowFunction,
                  Array2D<ComplexFlt>& out)
{
    WindowRegionOf(channel, region, windowFunction, out);
}

void WindowRegion(const Array2D<float>& channel, const Rect& region, WindowFunction windowFunction,
                  Array2D<ComplexFlt>& out)
{
    WindowRegionOf(channel, region, windowFunction, out);
}

void ForwardTransformRegion(const Transform2DOptions& options, const Array2D<int>& channel,
                            const Rect& region, WindowFunction windowFunction,
                            Array2D<ComplexFlt>& out)
{
    ForwardTransformRegionOf(options, channel, region, windowFunction, out);
}

void ForwardTransformRegion(const Transform2DOptions& options, const Array2D<float>& channel,
                            const Rect& region, WindowFunction windowFunction,
                            Array2D<ComplexFlt>& out)
{
    ForwardTransformRegionOf(options, channel, region, windowFunction, out);
}
