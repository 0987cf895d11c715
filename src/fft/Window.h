// The window functions the forward transform can weight a region with before
// transforming it, and the weights the inverse divides out again.
#pragma once

#include "base/TextTools.h"
#include "fft/transform2d.h"
#include "model/Array2D.h"
#include "model/recttools.h"

#include <algorithm>
#include <string>
#include <vector>

// The weighting of a region before the forward transform, which the inverse
// divides out again where it can. The first two numbers are the item indexes
// of the "Window function" radio buttons; the rest sit behind its "other:"
// item.
enum class WindowFunction {
    Rectangular = 0,
    Hamming = 1,
    Hann,
    Blackman,
    BlackmanHarris,
    Nuttall,
    Flattop,
    Welch,
    Tukey,
    Kaiser,
    Gaussian
};
constexpr int kWindowFunctionCount = int(WindowFunction::Gaussian) + 1;
// The item index of "other:", the choice of any window but the first two.
constexpr int kOtherWindowItem = 2;

// The window of a choice's item index; an index other than the hamming item
// (none chosen: -1) means no weighting.
inline WindowFunction WindowFunctionAt(int itemIndex)
{
    return itemIndex == int(WindowFunction::Hamming) ? WindowFunction::Hamming
                                                     : WindowFunction::Rectangular;
}
inline int ItemIndexOf(WindowFunction window) { return std::min(int(window), kOtherWindowItem); }

// A window and the one number some windows take: the taper fraction alpha of
// tukey (0 ... 1), beta of kaiser (0 ... 100), sigma of gaussian in units of
// the half-length (above 0, up to 100). Windows without one ignore it.
struct WindowChoice {
    WindowFunction kind = WindowFunction::Rectangular;
    double parameter = 0.0;

    WindowChoice() = default;
    // A window without its number, or with the default one.
    WindowChoice(WindowFunction window);  // NOLINT: every window function is a choice
    WindowChoice(WindowFunction window, double value) : kind(window), parameter(value) {}
    bool operator==(const WindowChoice& other) const;
    bool operator!=(const WindowChoice& other) const { return !(*this == other); }
};

bool WindowTakesParameter(WindowFunction window);
// The command-line name of a window: "rectangular", "blackman-harris", ...
const char* WindowFunctionName(WindowFunction window);
// "hann", "kaiser:8.6": the name, and the number where the window takes one,
// in the fewest digits that read back as the same double.
std::string WindowChoiceText(const WindowChoice& choice);
// Reads NAME or NAME:PARAM into `choice`. Returns an empty string, or why the
// text is not a window (an unknown name, a number where none is taken, a
// number that is not one or lies outside the window's range).
std::string ParseWindowChoice(const std::string& text, WindowChoice& choice);

// The weights w[0 ... length - 1] of the periodic window: the first `length`
// samples of the symmetric window of length + 1. Hamming's are HammingWeight's
// very doubles; rectangular's are ones.
std::vector<double> WindowWeights(const WindowChoice& choice, int length);
// The smallest weight the inverse divides by: below it a weight would blow up
// the rounding errors of the result, so the weighting is left in.
constexpr double kSmallestDividedWeight = 0.05;
// Whether the inverse of a width x height spectrum divides the window out:
// its smallest weight along each side is at least kSmallestDividedWeight.
bool WindowDividesOut(const WindowChoice& choice, int width, int height);

// Periodic Hamming weight 0.54 - 0.46 cos(2 pi index / length): 0.08 at index
// 0 and 1.0 at length / 2 for an even length. The periodic form (denominator
// length, not length - 1) is what the inverse divides out, so it must be the
// same function on both sides.
double HammingWeight(int index, int length);

// What is taken away from a region before it is weighted: nothing, its mean,
// or its least-squares plane, so that a bright mean or a slope does not
// swamp the low frequencies.
enum class Detrend { None, Mean, Plane };
const char* DetrendName(Detrend detrend);  // "none", "mean", "plane"

// A plane over a width x height region, value mean + slopeX (x - (width -
// 1) / 2) + slopeY (y - (height - 1) / 2) at (x, y) of the region: measured
// from the region's centre, so the three are independent least-squares
// estimates and the mean is the region's mean.
struct PlaneTrend {
    double mean = 0.0, slopeX = 0.0, slopeY = 0.0;
    double At(int x, int y, int width, int height) const
    {
        return mean + slopeX * (x - (width - 1) / 2.0) + slopeY * (y - (height - 1) / 2.0);
    }
    bool operator==(const PlaneTrend& o) const
    {
        return mean == o.mean && slopeX == o.slopeX && slopeY == o.slopeY;
    }
};
// The trend of `region` of `channel` that `detrend` takes away: zero, the
// mean alone, or the least-squares plane (per channel, over the region).
// Throws std::invalid_argument for a region outside the channel.
PlaneTrend FitTrend(const Array2D<int>& channel, const Rect& region, Detrend detrend);
PlaneTrend FitTrend(const Array2D<float>& channel, const Rect& region, Detrend detrend);

// Copies the region of `channel` into `out` (resized to the region's size) as
// complex samples with zero imaginary part, weighted by the window function.
// Weighted products are formed as sample * wx * wy in double and then rounded
// to float; with a trend, (sample - trend) * wx * wy. Float samples are taken
// as they are, without rounding. Throws std::invalid_argument when the region
// is not inside the channel, so a bad selection never reads outside the
// samples.
void WindowRegion(const Array2D<int>& channel, const Rect& region, const WindowChoice& window,
                  Array2D<ComplexFlt>& out, const PlaneTrend* trend = nullptr);
void WindowRegion(const Array2D<float>& channel, const Rect& region, const WindowChoice& window,
                  Array2D<ComplexFlt>& out, const PlaneTrend* trend = nullptr);

// The forward transform of the windowed region into `out`: the same bits as
// WindowRegion into a copy and ForwardTransform2D of that, with no second
// picture-sized array and no pass of its own for the window, since each row
// is weighted just before the transform takes it. A bad region throws as
// WindowRegion does, before `out` is touched.
void ForwardTransformRegion(const Transform2DOptions& options, const Array2D<int>& channel,
                            const Rect& region, const WindowChoice& window,
                            Array2D<ComplexFlt>& out, const PlaneTrend* trend = nullptr);
void ForwardTransformRegion(const Transform2DOptions& options, const Array2D<float>& channel,
                            const Rect& region, const WindowChoice& window,
                            Array2D<ComplexFlt>& out, const PlaneTrend* trend = nullptr);
