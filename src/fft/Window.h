// The window functions the forward transform can weight a region with before
// transforming it, and the weights the inverse divides out again.
#pragma once

#include "fft/transform2d.h"
#include "model/Array2D.h"
#include "model/recttools.h"

// The weighting of a region before the forward transform, which the inverse
// divides out again. The numbers are the item indexes of the "Window
// function" choices, which hold them.
enum class WindowFunction { Rectangular = 0, Hamming = 1 };

// The window of a choice's item index; an index other than the hamming item
// (none chosen: -1) means no weighting.
inline WindowFunction WindowFunctionAt(int itemIndex)
{
    return itemIndex == int(WindowFunction::Hamming) ? WindowFunction::Hamming
                                                     : WindowFunction::Rectangular;
}
inline int ItemIndexOf(WindowFunction window) { return int(window); }

// Periodic Hamming weight 0.54 - 0.46 cos(2 pi index / length): 0.08 at index
// 0 and 1.0 at length / 2 for an even length. The periodic form (denominator
// length, not length - 1) is what the inverse divides out, so it must be the
// same function on both sides.
double HammingWeight(int index, int length);

// Copies the region of `channel` into `out` (resized to the region's size) as
// complex samples with zero imaginary part, weighted by the window function.
// Hamming products are formed as sample * wx * wy in double and then rounded
// to float. Throws std::invalid_argument when the region is not inside the
// channel, so a bad selection never reads outside the samples.
void WindowRegion(const Array2D<int>& channel, const Rect& region, WindowFunction windowFunction,
                  Array2D<ComplexFlt>& out);
// Float samples are taken as they are, without rounding.
void WindowRegion(const Array2D<float>& channel, const Rect& region, WindowFunction windowFunction,
                  Array2D<ComplexFlt>& out);

// The forward transform of the windowed region into `out`: the same bits as
// WindowRegion into a copy and ForwardTransform2D of that, with no second
// picture-sized array and no pass of its own for the window, since each row
// is weighted just before the transform takes it. A bad region throws as
// WindowRegion does, before `out` is touched.
void ForwardTransformRegion(const Transform2DOptions& options, const Array2D<int>& channel,
                            const Rect& region, WindowFunction windowFunction,
                            Array2D<ComplexFlt>& out);
void ForwardTransformRegion(const Transform2DOptions& options, const Array2D<float>& channel,
                            const Rect& region, WindowFunction windowFunction,
                            Array2D<ComplexFlt>& out);
