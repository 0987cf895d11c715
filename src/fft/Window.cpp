#include "fft/Window.h"

#include "model/ThreadPool.h"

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

void WindowRegion(const Array2D<int>& channel, const Rect& region, int windowFunction,
                  Array2D<ComplexFlt>& out)
{
    if (region.left < 0 || region.top < 0 || region.right < region.left ||
        region.bottom < region.top || region.right > channel.width ||
        region.bottom > channel.height)
        throw std::invalid_argument("The transform region lies outside the image.");
    const int w = region.Width();
    const int h = region.Height();
    out.ResizeForOverwrite(w, h);

    if (windowFunction != kHammingWindow) {
        ParallelRows(h, w, [&](int first, int last) {
            for (int i = first; i < last; ++i) {
                const int* src = channel.rows[region.top + i] + region.left;
                ComplexFlt* dst = out.rows[i];
                for (int j = 0; j < w; ++j) dst[j] = ComplexFlt(float(src[j]), 0.0f);
            }
        });
        return;
    }

    // The column weights are the same for every row; computing them once
    // gives the very same doubles as computing them per element.
    std::vector<double> wx(std::size_t(w > 0 ? w : 0));
    for (int j = 0; j < w; ++j) wx[std::size_t(j)] = HammingWeight(j, w);
    ParallelRows(h, w, [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const double wy = HammingWeight(i, h);
            const int* src = channel.rows[region.top + i] + region.left;
            ComplexFlt* dst = out.rows[i];
            for (int j = 0; j < w; ++j)
                dst[j] = ComplexFlt(float(double(src[j]) * wx[std::size_t(j)] * wy), 0.0f);
        }
    });
}

void ForwardTransformRegion(const Transform2DOptions& options, const Array2D<int>& channel,
                            const Rect& region, int windowFunction, Array2D<ComplexFlt>& out)
{
    WindowRegion(channel, region, windowFunction, out);
    ForwardTransform2D(options, out, out);
}
