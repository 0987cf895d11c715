/*
 * Turns a window name or choice into weights, fits a mean or plane to an image region, and feeds
 * the detrended, weighted samples to the forward transform as complex rows. One table holds each
 * window's name and parameter range; parsing, naming and default parameters read it, while
 * WeightAt holds the formulas. FitTrend runs first when a trend is wanted, and its result goes by
 * pointer to WindowRegion or ForwardTransformRegion. Both build a RegionRows, which computes the
 * weights once and then makes a row on request. One stores the rows in an array, the other passes
 * them straight into Transform2D.
 */
#include "fft/Window.h"

#include "base/TextTools.h"
#include "base/ThreadPool.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {
constexpr double kTwoPi = 6.283185307179586;

// What the parser needs to know of a window. With lowestIncluded false the range is open at its
// lower end, as for gaussian, where a parameter of 0 would be a divisor in WeightAt.
struct WindowEntry {
    const char* name;
    bool takesParameter;
    double defaultParameter, lowest, highest;
    bool lowestIncluded;
};
// In the order of WindowFunction.
const WindowEntry kWindows[kWindowFunctionCount] = {
    {"rectangular", false, 0, 0, 0, true},
    {"hamming", false, 0, 0, 0, true},
    {"hann", false, 0, 0, 0, true},
    {"blackman", false, 0, 0, 0, true},
    {"blackman-harris", false, 0, 0, 0, true},
    {"nuttall", false, 0, 0, 0, true},
    {"flattop", false, 0, 0, 0, true},
    {"welch", false, 0, 0, 0, true},
    {"tukey", true, 0.5, 0.0, 1.0, true},
    {"kaiser", true, 8.6, 0.0, 100.0, true},
    {"gaussian", true, 0.4, 0.0, 100.0, false},
};

// Indexes by the enum's value without a check, so a new window needs its row at the matching place
// in kWindows.
const WindowEntry& EntryOf(WindowFunction window) { return kWindows[int(window)]; }

// Sum of (-1)^j a[j] cos(2 pi j index / length): the cosine-sum windows.
double CosineSum(const std::vector<double>& a, int index, int length)
{
    // For hann, {0.5, 0.5}, and length 4 the indexes 0 to 3 give 0, 0.5, 1, 0.5: the alternating
    // signs put the minimum at index 0 and the peak at length / 2.
    double w = 0.0;
    for (std::size_t j = 0; j < a.size(); ++j)
        w += (j % 2 ? -a[j] : a[j]) * std::cos(kTwoPi * double(j) * index / length);
    return w;
}

// The modified Bessel function of the first kind, order 0, by its power
// series, whose terms fall off fast enough for every beta taken.
double BesselI0(double x)
{
    // Term k is q^k / (k!)^2, made from the one before by a factor q / k^2, so no factorial can
    // overflow. For x = 2, q is 1 and the sum runs 1 + 1 + 0.25 + 0.0278 + ... = 2.2796. The
    // stopping test is relative to the sum, as the terms first grow when q is large.
    const double q = x * x / 4.0;
    double term = 1.0, sum = 1.0;
    for (int k = 1; k < 500 && term > sum * 1e-17; ++k) {
        term *= q / (double(k) * double(k));
        sum += term;
    }
    return sum;
}

// Flat at 1 in the middle, with a cosine taper over alpha / 2 of the length at each end. With
// alpha 0.5 and length 8, index 0 gives 0, index 1 (edge 0.125) gives 0.5 and index 2 (edge 0.25)
// is already 1. Alpha 0 returns before the division; alpha 1 gives the hann curve.
double TukeyWeight(double alpha, int index, int length)
{
    const double x = double(index) / length;
    const double edge = std::min(x, 1.0 - x);
    if (alpha <= 0.0 || edge >= alpha / 2.0) return 1.0;
    return 0.5 - 0.5 * std::cos(kTwoPi * edge / alpha);
}

// The weight of one sample. Needs length of at least 1 and index from 0 to length - 1;
// WindowWeights keeps to that, making no call for an empty length.
double WeightAt(const WindowChoice& choice, int index, int length)
{
    const double half = length / 2.0;
    const double p = choice.parameter;
    switch (choice.kind) {
    case WindowFunction::Rectangular:
        return 1.0;
    case WindowFunction::Hamming:
        // Not written as a CosineSum, whose rounding could differ: WindowWeights promises the very
        // doubles of HammingWeight.
        return HammingWeight(index, length);
    case WindowFunction::Hann:
        return CosineSum({0.5, 0.5}, index, length);
    case WindowFunction::Blackman:
        return CosineSum({0.42, 0.5, 0.08}, index, length);
    case WindowFunction::BlackmanHarris:
        return CosineSum({0.35875, 0.48829, 0.14128, 0.01168}, index, length);
    case WindowFunction::Nuttall:
        return CosineSum({0.3635819, 0.4891775, 0.1365995, 0.0106411}, index, length);
    case WindowFunction::Flattop:
        return CosineSum({0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368}, index,
                         length);
    case WindowFunction::Welch: {
        // r runs from -1 at index 0 to 0 at the middle; length 4 gives the weights 0, 0.75, 1,
        // 0.75.
        const double r = (index - half) / half;
        return 1.0 - r * r;
    }
    case WindowFunction::Tukey:
        return TukeyWeight(p, index, length);
    case WindowFunction::Kaiser: {
        // r is -1 at index 0, where the weight is 1 / BesselI0(p), and 0 at the middle, where it
        // is 1. A parameter of 0 makes every weight 1. The max keeps the square root's argument
        // from being negative.
        const double r = 2.0 * index / length - 1.0;
        return BesselI0(p * std::sqrt(std::max(0.0, 1.0 - r * r))) / BesselI0(p);
    }
    case WindowFunction::Gaussian: {
        // The parameter must not be 0. At index 0, r is -1 / p: for the default 0.4 that is -2.5,
        // a weight of about 0.044, just under kSmallestDividedWeight.
        const double r = (index - half) / (p * half);
        return std::exp(-0.5 * r * r);
    }
    }
    return 1.0;
}

// A NaN fails both comparisons and so counts as out of range.
bool InRange(const WindowEntry& e, double value)
{
    return (e.lowestIncluded ? value >= e.lowest : value > e.lowest) && value <= e.highest;
}
}  // namespace

double HammingWeight(int index, int length)
{
    return 0.54 - 0.46 * std::cos(kTwoPi * index / length);
}

WindowChoice::WindowChoice(WindowFunction window)
    : kind(window), parameter(EntryOf(window).defaultParameter)
{
}

// The parameter counts only where the window uses it: two hann choices are equal whatever numbers
// they carry. Where it counts, the doubles are compared exactly.
bool WindowChoice::operator==(const WindowChoice& other) const
{
    return kind == other.kind && (!WindowTakesParameter(kind) || parameter == other.parameter);
}

bool WindowTakesParameter(WindowFunction window) { return EntryOf(window).takesParameter; }

const char* WindowFunctionName(WindowFunction window) { return EntryOf(window).name; }

std::string WindowChoiceText(const WindowChoice& choice)
{
    std::string text = WindowFunctionName(choice.kind);
    if (!WindowTakesParameter(choice.kind)) return text;
    return text + ":" + ExactNumberText(choice.parameter);
}

// `choice` is assigned only on success, so after an error message the caller's old value still
// stands.
std::string ParseWindowChoice(const std::string& text, WindowChoice& choice)
{
    const std::size_t colon = text.find(':');
    // Without a colon the length is npos, and the whole text is the name.
    const std::string name = text.substr(0, colon);
    for (int k = 0; k < kWindowFunctionCount; ++k) {
        const WindowEntry& e = kWindows[k];
        if (name != e.name) continue;
        // Starts from the window's default parameter, so a plain "kaiser" reads as 8.6.
        WindowChoice read{WindowFunction(k)};
        if (colon != std::string::npos) {
            // The colon alone is enough to be refused here, so "hann:" fails as "hann:1" does.
            if (!e.takesParameter) return std::string("the ") + e.name + " window takes no number";
            const std::string number = text.substr(colon + 1);
            // Blanks are refused before parsing, so the outcome does not hang on whether the
            // number parser skips them.
            if (number.find_first_of(" \t") != std::string::npos ||
                !ParseFloatText(number, read.parameter))
                return "a number is expected after " + name + ":";
            if (!InRange(e, read.parameter)) {
                char range[96];
                // For gaussian:0 this reads "the gaussian number must lie in 0 (excluded) .. 100".
                std::snprintf(range, sizeof range, "the %s number must lie in %g%s .. %g", e.name,
                              e.lowest, e.lowestIncluded ? "" : " (excluded)", e.highest);
                return range;
            }
        }
        choice = read;
        return std::string();
    }
    // Reached only when no name matched; the list comes from the table, so a new window shows up
    // in the message by itself.
    std::string list;
    for (const WindowEntry& e : kWindows) list += (list.empty() ? "" : "|") + std::string(e.name);
    return "one of " + list + " is expected";
}

std::vector<double> WindowWeights(const WindowChoice& choice, int length)
{
    // A negative length must become 0 before the cast, which would otherwise turn it into a huge
    // size; the result is then empty.
    std::vector<double> w(std::size_t(std::max(length, 0)));
    for (int k = 0; k < length; ++k) w[std::size_t(k)] = WeightAt(choice, k, length);
    return w;
}

// Hamming passes with its smallest weight of 0.08, while hann fails on its 0 at index 0. The sides
// are tested separately, not their product, which for hamming falls to 0.0064 in the corner.
bool WindowDividesOut(const WindowChoice& choice, int width, int height)
{
    if (choice.kind == WindowFunction::Rectangular) return true;
    for (int length : {width, height})
        for (double w : WindowWeights(choice, length))
            if (!(w >= kSmallestDividedWeight)) return false;
    return true;
}

namespace {
// Right and bottom are exclusive and may equal the channel's size; empty regions pass. The tests
// together also bound left and top, since neither may exceed its opposite side.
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
    // Keeps a reference to the channel and the trend pointer, so both must outlive this object. A
    // trend turns weighting on even for the rectangular window, because the detrending path of Row
    // multiplies by wx_ and wy_, which are then all ones.
    RegionRows(const Array2D<T>& channel, const Rect& region, const WindowChoice& window,
               const PlaneTrend* trend)
        : channel_(channel), region_(region),
          weighted_(window.kind != WindowFunction::Rectangular || trend), trend_(trend)
    {
        // The weights are the same for every row and column; computing them
        // once gives the very same doubles as computing them per element.
        if (weighted_) {
            wx_ = WindowWeights(window, region.Width());
            wy_ = WindowWeights(window, region.Height());
        }
        if (trend) {
            trendX_.resize(wx_.size());
            // The x part of the plane is the same in every row, so it is worked out once. For
            // width 4 the offsets from the centre are -1.5, -0.5, 0.5 and 1.5.
            for (int j = 0; j < region.Width(); ++j)
                trendX_[std::size_t(j)] = trend->slopeX * (j - (region.Width() - 1) / 2.0);
        }
    }

    // Writes region-width values to dst for row i, counted from the region's top. It changes no
    // member, so different rows can be made at the same time into different buffers.
    void Row(int i, ComplexFlt* dst) const
    {
        const int w = region_.Width();
        const T* src = channel_.rows[region_.top + i] + region_.left;
        if (!weighted_) {
            for (int j = 0; j < w; ++j) dst[j] = ComplexFlt(float(src[j]), 0.0f);
            return;
        }
        // The product is formed in double and only then rounded to float.
        const double wy = wy_[std::size_t(i)];
        const double* wx = wx_.data();
        if (trend_) {
            // The mean and the y part are constant along a row. The plane is that of
            // PlaneTrend::At, but summed in another order, so the last bit can differ from it.
            const double rowTrend =
                trend_->mean + trend_->slopeY * (i - (region_.Height() - 1) / 2.0);
            for (int j = 0; j < w; ++j)
                dst[j] = ComplexFlt(
                    float((double(src[j]) - (rowTrend + trendX_[std::size_t(j)])) * wx[j] * wy),
                    0.0f);
            return;
        }
        // Multiplying by wx first and wy second is part of the result: another order could round
        // differently.
        for (int j = 0; j < w; ++j) dst[j] = ComplexFlt(float(double(src[j]) * wx[j] * wy), 0.0f);
    }

private:
    const Array2D<T>& channel_;
    Rect region_;
    bool weighted_;
    const PlaneTrend* trend_;
    std::vector<double> wx_, wy_, trendX_;
};

// With coordinates measured from the centre, the sums of (x - cx), (y - cy) and their product are
// zero, so the least-squares equations separate: the mean is the average and each slope is one
// quotient. The region is checked first, so a bad one throws even for Detrend::None; an empty one
// gives a zero trend.
template <class T>
PlaneTrend FitTrendOf(const Array2D<T>& channel, const Rect& region, Detrend detrend)
{
    CheckRegion(channel, region);
    PlaneTrend trend;
    const int w = region.Width(), h = region.Height();
    if (detrend == Detrend::None || w < 1 || h < 1) return trend;
    // Sums in long double a row at a time: sum v, sum (x - cx) v, sum v per row.
    const long double cx = (w - 1) / 2.0L, cy = (h - 1) / 2.0L;
    long double sum = 0, sumX = 0, sumY = 0;
    for (int y = 0; y < h; ++y) {
        const T* row = channel.rows[region.top + y] + region.left;
        long double rowSum = 0, rowSumX = 0;
        for (int x = 0; x < w; ++x) {
            rowSum += row[x];
            rowSumX += (x - cx) * row[x];
        }
        sum += rowSum;
        sumX += rowSumX;
        // y is constant along a row, so the row's plain sum is enough for the y moment.
        sumY += (y - cy) * rowSum;
    }
    // The cast comes before the product, which could overflow in int for a large region.
    const long double count = (long double)w * h;
    trend.mean = double(sum / count);
    if (detrend == Detrend::Mean) return trend;
    // sum (x - cx)^2 over the region = h w (w^2 - 1) / 12, likewise for y.
    const long double squaresX = count * ((long double)w * w - 1) / 12;
    const long double squaresY = count * ((long double)h * h - 1) / 12;
    trend.slopeX = squaresX > 0 ? double(sumX / squaresX) : 0.0;
    trend.slopeY = squaresY > 0 ? double(sumY / squaresY) : 0.0;
    return trend;
}

template <class T>
void WindowRegionOf(const Array2D<T>& channel, const Rect& region, const WindowChoice& window,
                    Array2D<ComplexFlt>& out, const PlaneTrend* trend)
{
    CheckRegion(channel, region);
    const RegionRows<T> rows(channel, region, window, trend);
    out.ResizeForOverwrite(region.Width(), region.Height());
    // Each output row depends only on its own index, so how the rows are split among threads does
    // not change the result.
    ParallelRows(out.height, out.width, [&](int first, int last) {
        for (int i = first; i < last; ++i) rows.Row(i, out.rows[i]);
    });
}

template <class T>
void ForwardTransformRegionOf(const Transform2DOptions& options, const Array2D<T>& channel,
                              const Rect& region, const WindowChoice& window,
                              Array2D<ComplexFlt>& out, const PlaneTrend* trend)
{
    CheckRegion(channel, region);
    const RegionRows<T> rows(channel, region, window, trend);
    // Rows are made on demand by the callback, which holds `rows` by reference; it must stay alive
    // until Transform2D returns.
    const MadeRows windowed{region.Width(), region.Height(),
                            [&](int i, ComplexFlt* row) { rows.Row(i, row); }};
    Transform2D(options, TransformDirection::Forward, windowed, out, StoredColumns{});
}
}  // namespace

const char* DetrendName(Detrend detrend)
{
    switch (detrend) {
    case Detrend::None:
        return "none";
    case Detrend::Mean:
        return "mean";
    case Detrend::Plane:
        return "plane";
    }
    return "none";
}

// The templates are local to this source file, so the int and float overloads here and below are
// the way in for callers; another sample type needs its own overloads.
PlaneTrend FitTrend(const Array2D<int>& channel, const Rect& region, Detrend detrend)
{
    return FitTrendOf(channel, region, detrend);
}

PlaneTrend FitTrend(const Array2D<float>& channel, const Rect& region, Detrend detrend)
{
    return FitTrendOf(channel, region, detrend);
}

void WindowRegion(const Array2D<int>& channel, const Rect& region, const WindowChoice& window,
                  Array2D<ComplexFlt>& out, const PlaneTrend* trend)
{
    WindowRegionOf(channel, region, window, out, trend);
}

void WindowRegion(const Array2D<float>& channel, const Rect& region, const WindowChoice& window,
                  Array2D<ComplexFlt>& out, const PlaneTrend* trend)
{
    WindowRegionOf(channel, region, window, out, trend);
}

void ForwardTransformRegion(const Transform2DOptions& options, const Array2D<int>& channel,
                            const Rect& region, const WindowChoice& window,
                            Array2D<ComplexFlt>& out, const PlaneTrend* trend)
{
    ForwardTransformRegionOf(options, channel, region, window, out, trend);
}

void ForwardTransformRegion(const Transform2DOptions& options, const Array2D<float>& channel,
                            const Rect& region, const WindowChoice& window,
                            Array2D<ComplexFlt>& out, const PlaneTrend* trend)
{
    ForwardTransformRegionOf(options, channel, region, window, out, trend);
}
