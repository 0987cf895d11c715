#include "fft/Equalizer.h"

#include "base/ExactSquares.h"
#include "base/ThreadPool.h"
#include "base/VectorLoops.h"
#include "fft/Window.h"
#include "model/Image.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

const double BandFrequency[8] = {0.0,       1.0 / 64.0, 1.0 / 32.0, 1.0 / 16.0,
                                 1.0 / 8.0, 1.0 / 4.0,  1.0 / 2.0,  999.0};

namespace {
constexpr double kTwoPi = 6.283185307179586;

// RoundToInt of the colour converters, inlined here because it runs once per
// sample of every inverse transform: halves away from zero, values beyond the
// int range held at its ends, not-a-number 0. Written without branches so
// that whole rows convert in vector registers; every value of r truncates to
// what the plain comparisons would give (a value within one of INT_MIN
// truncates to INT_MIN as the clamped one does).
inline int RoundSample(float v)
{
    const double d = v;
    const double r = d + std::copysign(0.5, d);
    const double held = r < -2147483648.0 ? -2147483648.0 : r > 2147483647.0 ? 2147483647.0 : r;
    return int(r == r ? held : 0.0);
}

// Frequency offset of column (or row) i in cycles per dot; zero frequency sits
// at the integer half of the extent.
// The gain at frequency measure r (cycles per dot) for band gains g. The
// segment is the last band point from 1/64 on that r has reached (none for r
// below 1/64 or not a number). It is picked by selections rather than branches
// or a table index, since this runs for every element of a spectrum and a row
// of them then fits vector registers.
inline double InterpolatedGain(const double g[kBandCount], double r)
{
    const double* f = BandFrequency;
    double lo = f[0], hi = f[1], g0 = g[0], g1 = g[1];
    for (int k = 1; k < 6; ++k) {
        const bool reached = r >= f[k];
        lo = reached ? f[k] : lo;
        hi = reached ? f[k + 1] : hi;
        g0 = reached ? g[k] : g0;
        g1 = reached ? g[k + 1] : g1;
    }
    const double between = ((hi - r) * g0 + (r - lo) * g1) / (hi - lo);
    return r >= f[6] ? g[6] : between;
}

double FrequencyOffset(int i, int extent) { return double(i - extent / 2) / extent; }

// The loops over every element of a row, built for wider vector registers
// too (see VectorLoops.h).
inline void GainsOfRange(EqualizerMode mode, const double* bandGains, const double* column,
                         double row, int from, int to, double* gains)
{
    // Held locally, so that the compiler need not fear that writing a gain
    // changes them, and can run the loops in vector registers.
    double g[kBandCount];
    std::copy(bandGains, bandGains + kBandCount, g);
    switch (mode) {
    case EqualizerMode::Omni:
        for (int x = from; x < to; ++x) gains[x] = InterpolatedGain(g, std::sqrt(column[x] + row));
        break;
    case EqualizerMode::Directional:
        for (int x = from; x < to; ++x) gains[x] = InterpolatedGain(g, std::fabs(column[x] + row));
        break;
    case EqualizerMode::None:
        for (int x = from; x < to; ++x) gains[x] = InterpolatedGain(g, 0.0);
        break;
    }
}

// The real parts of n results, rounded to int; with weights, each divided by
// its column weight and then by the row weight first. The parts are every
// Step-th float: 2 for complex values, 1 for real parts alone.
// These are the definition; the loops below take a shortcut that gives the
// same integers.
template <int Step> inline void RoundParts(const float* re, int n, int* out)
{
    for (int x = 0; x < n; ++x) out[x] = RoundSample(re[Step * x]);
}

template <int Step>
inline void RoundDividedParts(const float* re, int n, const double* columnWeight, double rowWeight,
                              int* out)
{
    for (int x = 0; x < n; ++x)
        out[x] = RoundSample(float(double(re[Step * x]) / columnWeight[x] / rowWeight));
}

// The shortcut: each value times the reciprocals of its weights (ones when
// there are no weights), in float, rounded to the nearest integer. The
// product is within 2^-21 of the value's size from the float that the two
// divisions give, so wherever it lies further than 2^-19 of its size from a
// half-integer, both round to the same integer. Returns false when some value
// lies closer, or is not a number, infinite or 2^17 or more in size; the run
// is then done again by the definition. Values are rounded by adding and
// subtracting 1.5 * 2^23, which vector registers of any width can do.
//
// With Measure, the squares of the integers are added to `squares` as they
// are made (exactly: each is below 2^34, so 2^30 of them fit); when the run
// is undecided their sum means nothing.
template <int Step, bool Measure>
inline bool RoundScaledParts(const float* re, int n, const float* columnScale, float rowScale,
                             int* out, std::uint64_t* squares)
{
    constexpr float kRoundingShift = 12582912.0f;
    int undecided = 0;
    std::uint64_t sum = 0;
    for (int x = 0; x < n; ++x) {
        const float q = re[Step * x] * columnScale[x] * rowScale;
        const float nearest = (q + kRoundingShift) - kRoundingShift;
        const float size = std::fabs(q);
        const bool decided = size < 0x1p17f && 0.5f - std::fabs(q - nearest) > size * 0x1p-19f;
        undecided |= !decided;
        const int v = int(decided ? nearest : 0.0f);
        out[x] = v;
        if (Measure) sum += std::uint64_t(std::int64_t(v) * v);
    }
    if (Measure) *squares += sum;
    return !undecided;
}

// Integers of `rows` rows of `count` values each, stored one after the
// other, into columns first ... first + count - 1 of the output rows; the
// scales are the reciprocals of the weights, and without weights ones.
struct WindowScales {
    const float* columnScale;
    const float* rowScale;
    const double* columnWeight;  // null: no weights
    const double* rowWeight;
};

// With Measure, the sum of the squares of the integers is added to
// `squares`.
template <int Step, bool Measure>
inline void RoundStrip(const float* re, int count, int rows, const WindowScales& scale,
                       int* const* out, int first, ExactSum* squares)
{
    for (int y = 0; y < rows; ++y) {
        const float* values = re + Step * std::size_t(y) * std::size_t(count);
        int* row = out[y] + first;
        std::uint64_t rowSquares = 0;
        if (RoundScaledParts<Step, Measure>(values, count, scale.columnScale, scale.rowScale[y],
                                            row, &rowSquares)) {
            if (Measure) *squares += rowSquares;
            continue;
        }
        if (scale.columnWeight)
            RoundDividedParts<Step>(values, count, scale.columnWeight, scale.rowWeight[y], row);
        else
            RoundParts<Step>(values, count, row);
        if (Measure) *squares += SumOfSquares(row, count);
    }
}

// The energy of a row of a spectrum in eight partial sums: term x goes to
// sum x mod 8 (the last width mod 8 terms to the first), and the eight are
// added in order at the end. Eight running sums keep the processor busy
// where one would wait for each addition in turn, and the total is still the
// same on every machine and thread count.
struct RowEnergyParts {
    double part[8] = {};
    void Add(int k, float re, float im) { part[k] += double(re) * re + double(im) * im; }
    double Total() const
    {
        double sum = 0.0;
        for (double p : part) sum += p;
        return sum;
    }
};

inline double RowEnergy(const float* row, int width)
{
    RowEnergyParts energy;
    int x = 0;
    for (; x + 8 <= width; x += 8)
        for (int k = 0; k < 8; ++k) energy.Add(k, row[2 * (x + k)], row[2 * (x + k) + 1]);
    for (; x < width; ++x) energy.Add(0, row[2 * x], row[2 * x + 1]);
    return energy.Total();
}

struct RowLoops {
    void (*gains)(EqualizerMode, const double*, const double*, double, int, int, double*);
    using RoundFunction = void (*)(const float*, int, int, const WindowScales&, int* const*, int,
                                   ExactSum*);
    RoundFunction roundComplex;       // from complex values
    RoundFunction roundReal;          // from real parts alone
    RoundFunction roundRealMeasured;  // the same, summing the squares
    double (*energy)(const float*, int);
};

// The row loops built with `Attribute` for one instruction set, gathered in
// k<Suffix>Loops.
#define ONDELLE_ROW_LOOPS(Attribute, Suffix)                                                       \
    Attribute void GainsOfRange##Suffix(EqualizerMode mode, const double* g, const double* column, \
                                        double row, int from, int to, double* gains)               \
    {                                                                                              \
        GainsOfRange(mode, g, column, row, from, to, gains);                                       \
    }                                                                                              \
    Attribute void RoundComplex##Suffix(const float* re, int count, int rows,                      \
                                        const WindowScales& scale, int* const* out, int first,     \
                                        ExactSum* squares)                                         \
    {                                                                                              \
        RoundStrip<2, false>(re, count, rows, scale, out, first, squares);                         \
    }                                                                                              \
    Attribute void RoundReal##Suffix(const float* re, int count, int rows,                         \
                                     const WindowScales& scale, int* const* out, int first,        \
                                     ExactSum* squares)                                            \
    {                                                                                              \
        RoundStrip<1, false>(re, count, rows, scale, out, first, squares);                         \
    }                                                                                              \
    Attribute void RoundRealMeasured##Suffix(const float* re, int count, int rows,                 \
                                             const WindowScales& scale, int* const* out,           \
                                             int first, ExactSum* squares)                         \
    {                                                                                              \
        RoundStrip<1, true>(re, count, rows, scale, out, first, squares);                          \
    }                                                                                              \
    Attribute double RowEnergy##Suffix(const float* row, int width)                                \
    {                                                                                              \
        return RowEnergy(row, width);                                                              \
    }                                                                                              \
    const RowLoops k##Suffix##Loops = {GainsOfRange##Suffix, RoundComplex##Suffix,                 \
                                       RoundReal##Suffix, RoundRealMeasured##Suffix,               \
                                       RowEnergy##Suffix};

ONDELLE_ROW_LOOPS(inline, Portable)

#if ONDELLE_VECTOR_LOOPS
ONDELLE_ROW_LOOPS(ONDELLE_AVX2_LOOP, Avx2)
#endif

#if ONDELLE_AVX512_LOOPS
ONDELLE_ROW_LOOPS(ONDELLE_AVX512_LOOP, Avx512)
#endif

#undef ONDELLE_ROW_LOOPS

const RowLoops& Loops()
{
    static const RowLoops loops = [] {
#if ONDELLE_AVX512_LOOPS
        if (ProcessorHasAvx512()) return kAvx512Loops;
#endif
#if ONDELLE_VECTOR_LOOPS
        if (ProcessorHasAvx2()) return kAvx2Loops;
#endif
        return kPortableLoops;
    }();
    return loops;
}
}  // namespace

double BandGainFromPosition(int position)
{
    if (position >= kBandPositionMax) return 0.0;
    return std::pow(2.0, -0.2 * position);
}

int BandPositionOfGain(double gain)
{
    if (!(gain > 0.0)) return kBandPositionMax;
    const double position = std::round(-5.0 * std::log2(gain));
    return int(std::clamp(position, double(kBandPositionMin), double(kBandPositionMax - 1)));
}

GainRule::GainRule(const EqualizerSettings& settings, int width, int height)
    : settings_(settings), columnTerm_(std::size_t(width > 0 ? width : 0)),
      rowTerm_(std::size_t(height > 0 ? height : 0))
{
    if (settings_.mode == EqualizerMode::Directional) {
        const double theta = settings_.directionAngle * kTwoPi / 360.0;
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        for (int x = 0; x < width; ++x) columnTerm_[std::size_t(x)] = FrequencyOffset(x, width) * c;
        for (int y = 0; y < height; ++y) rowTerm_[std::size_t(y)] = FrequencyOffset(y, height) * s;
    } else if (settings_.mode == EqualizerMode::Omni) {
        for (int x = 0; x < width; ++x) {
            const double fx = FrequencyOffset(x, width);
            columnTerm_[std::size_t(x)] = fx * fx;
        }
        for (int y = 0; y < height; ++y) {
            const double fy = FrequencyOffset(y, height);
            rowTerm_[std::size_t(y)] = fy * fy;
        }
    }
}

double GainRule::Gain(int x, int y) const
{
    double r = 0.0;
    switch (settings_.mode) {
    case EqualizerMode::Omni:
        r = std::sqrt(columnTerm_[std::size_t(x)] + rowTerm_[std::size_t(y)]);
        break;
    case EqualizerMode::Directional:
        r = std::fabs(columnTerm_[std::size_t(x)] + rowTerm_[std::size_t(y)]);
        break;
    case EqualizerMode::None:
        break;
    }
    return GainOfMeasure(r);
}

double GainRule::GainOfMeasure(double r) const { return InterpolatedGain(settings_.bandGain, r); }

void GainRule::RowGains(int y, double* gains) const
{
    const int width = int(columnTerm_.size());
    const double* column = columnTerm_.data();
    const double row = rowTerm_[std::size_t(y)];
    const double* g = settings_.bandGain;
    const auto fill = Loops().gains;
    if (settings_.mode != EqualizerMode::Omni) {
        fill(settings_.mode, g, column, row, 0, width, gains);
        return;
    }
    // Columns the same distance left and right of zero frequency have equal
    // terms, (−f)² = f² exactly, hence equal gains: the left half is copied.
    // With an even width, column 0 has no partner.
    const int centre = width / 2;
    const int unpaired = 2 * centre >= width ? 1 : 0;
    fill(settings_.mode, g, column, row, 0, std::min(unpaired, width), gains);
    fill(settings_.mode, g, column, row, centre, width, gains);
    for (int x = unpaired; x < centre; ++x) gains[x] = gains[2 * centre - x];
}

bool GainRule::IsIdentity() const
{
    for (double g : settings_.bandGain)
        if (g != 1.0) return false;
    return true;
}

void FilterMagnitude(const EqualizerSettings& settings, Array2D<float>& a)
{
    const GainRule rule(settings, a.width, a.height);
    if (rule.IsIdentity()) return;
    ParallelRows(a.height, a.width, [&](int top, int bottom) {
        std::vector<double> gains(std::size_t(a.width));
        for (int y = top; y < bottom; ++y) {
            rule.RowGains(y, gains.data());
            float* row = a.rows[y];
            for (int x = 0; x < a.width; ++x)
                row[x] = float(double(row[x]) * gains[std::size_t(x)]);
        }
    });
}

void FilterSpectrum(const EqualizerSettings& settings, Array2D<ComplexFlt>& a)
{
    FilterSpectrumInto(settings, a, a);
}

namespace {
// The gain is rounded to float first; both parts are multiplied by it. The
// parts are read as plain floats, so the products run in vector registers.
void ScaleRow(const ComplexFlt* in, ComplexFlt* out, int width, const double* gains)
{
    const float* src = reinterpret_cast<const float*>(in);
    float* dst = reinterpret_cast<float*>(out);
    for (int x = 0; x < width; ++x) {
        const float g = float(gains[x]);
        dst[2 * x] = src[2 * x] * g;
        dst[2 * x + 1] = src[2 * x + 1] * g;
    }
}
}  // namespace

void FilterSpectrumInto(const EqualizerSettings& settings, const Array2D<ComplexFlt>& in,
                        Array2D<ComplexFlt>& out, const RowWritten& rowWritten)
{
    const GainRule rule(settings, in.width, in.height);
    if (rule.IsIdentity()) {
        out = in;
        if (rowWritten)
            for (int y = 0; y < out.height; ++y) rowWritten(y);
        return;
    }
    out.ResizeForOverwrite(in.width, in.height);
    auto scaleRow = [&](int y, const double* gains) {
        ScaleRow(in.rows[y], out.rows[y], in.width, gains);
        if (rowWritten) rowWritten(y);
    };
    // Rows the same distance above and below zero frequency have equal omni
    // terms, hence equal gains: step i takes the row i above the centre and
    // the row i below it with one row of gains.
    const bool paired = settings.mode == EqualizerMode::Omni;
    const int centre = in.height / 2;
    const int steps = paired ? (in.height > 0 ? centre + 1 : 0) : in.height;
    ParallelRows(steps, paired ? 2 * in.width : in.width, [&](int first, int last) {
        std::vector<double> gains(std::size_t(in.width));
        for (int i = first; i < last; ++i) {
            const int y = paired ? centre - i : i;
            rule.RowGains(y, gains.data());
            scaleRow(y, gains.data());
            if (paired && i > 0 && centre + i < in.height) scaleRow(centre + i, gains.data());
        }
    });
}

namespace {
bool SameGains(const EqualizerSettings& a, const EqualizerSettings& b)
{
    return std::equal(a.bandGain, a.bandGain + kBandCount, b.bandGain) && a.mode == b.mode &&
           (a.mode != EqualizerMode::Directional || a.directionAngle == b.directionAngle);
}
}  // namespace

void SpectrumRowFilter::Prepare(const EqualizerSettings& settings, int width, int height)
{
    // The omni gains of the last run serve again while nothing they depend on
    // has changed, as when a picture is inverted again with the same bars.
    const bool reuse =
        pairedGainsValid_ && width == width_ && height == height_ && SameGains(settings, settings_);
    rule_ = GainRule(settings, width, height);
    settings_ = settings;
    width_ = width;
    height_ = height;
    if (reuse) return;
    pairedGainsValid_ = false;
    if (!Paired() || width < 1 || height < 1) return;
    // Omni gains depend on the distance from zero frequency only, so rows
    // and columns the same distance on either side have equal gains (their
    // offsets differ only in sign, which squaring removes exactly), and every
    // channel has the same: they are worked out once, for one quarter of the
    // spectrum, and kept rounded to float as the filter uses them. Element
    // (i, j) is the gain i columns and j rows from zero frequency.
    const int middle = width / 2, centre = height / 2;
    pairedGains_.ResizeForOverwrite(middle + 1, centre + 1);
    ParallelRows(pairedGains_.height, width, [&](int first, int last) {
        std::vector<double> gains(static_cast<std::size_t>(width));
        for (int j = first; j < last; ++j) {
            rule_.RowGains(centre - j, gains.data());
            float* row = pairedGains_.rows[j];
            for (int i = 0; i <= middle; ++i)
                row[i] = float(gains[std::size_t(i < width - middle ? middle + i : middle - i)]);
        }
    });
    pairedGainsValid_ = true;
}

const float* SpectrumRowFilter::RowGains(int y, float* room) const
{
    if (Paired()) {
        const int centre = height_ / 2;
        return pairedGains_.rows[y < centre ? centre - y : y - centre];
    }
    // Each thread keeps its row of gains, rather than allocating one per row.
    thread_local std::vector<double> exact;
    if (exact.size() < std::size_t(width_)) exact.resize(std::size_t(width_));
    rule_.RowGains(y, exact.data());
    for (int x = 0; x < width_; ++x) room[x] = float(exact[std::size_t(x)]);
    return room;
}

double SpectrumRowEnergy(const ComplexFlt* row, int width)
{
    return Loops().energy(reinterpret_cast<const float*>(row), width);
}

void ComputeMagnitudes(const Image& spectrum, Array2D<float> magnitude[3])
{
    const int w = spectrum.Width();
    const int h = spectrum.Height();
    if (const auto* s3 = ImageCast<Cmplx3chImage>(&spectrum)) {
        for (int c = 0; c < 3; ++c) AbsComplex(s3->layer[c], magnitude[c]);
    } else if (const auto* s1 = ImageCast<CmplxImage>(&spectrum)) {
        AbsComplex(s1->layer[0], magnitude[0]);
        for (int c = 1; c < 3; ++c) {
            magnitude[c].Resize(w, h);
            magnitude[c] = 0.0f;
        }
    } else {
        for (int c = 0; c < 3; ++c) magnitude[c].Resize(0, 0);
    }
}

std::vector<int> NearestSamplePositions(int extent, int shown)
{
    std::vector<int> positions(std::size_t(shown > 0 ? shown : 0));
    for (int i = 0; i < shown; ++i) {
        // The centre of shown position i, in source positions, rounded down;
        // in integers so that no rounding can step past the last position.
        const std::int64_t centre = (2 * std::int64_t(i) + 1) * extent / (2 * std::int64_t(shown));
        positions[std::size_t(i)] = int(centre);
    }
    return positions;
}

namespace {
// The sampled elements, each valueAt(sx, sy) times its gain when filtering.
template <class ValueAt>
void SampleFiltered(const EqualizerSettings& settings, bool filter, const SpectrumMask* mask,
                    int width, int height, const std::vector<int>& xs, const std::vector<int>& ys,
                    Array2D<float>& out, const ValueAt& valueAt)
{
    const int w = int(xs.size());
    const int h = int(ys.size());
    out.ResizeForOverwrite(w, h);
    const GainRule rule(settings, width, height);
    const bool gains = filter && !rule.IsIdentity();
    const bool masked = filter && mask && !mask->IsEmpty();
    ParallelRows(h, w, [&](int top, int bottom) {
        // A mask's gains come a whole row at a time, which costs a row of the
        // spectrum per shown row but only the samples its shapes reach.
        std::vector<float> maskRow(masked ? std::size_t(width) : 0);
        for (int y = top; y < bottom; ++y) {
            const int sy = ys[std::size_t(y)];
            float* dst = out.rows[y];
            if (masked) mask->RowGains(width, height, sy, maskRow.data());
            for (int x = 0; x < w; ++x) {
                const int sx = xs[std::size_t(x)];
                const float v = valueAt(sx, sy);
                double g = gains ? rule.Gain(sx, sy) : 1.0;
                if (masked) g *= double(maskRow[std::size_t(sx)]);
                dst[x] = gains || masked ? float(double(v) * g) : v;
            }
        }
    });
}
}  // namespace

void SampleFilteredMagnitude(const EqualizerSettings& settings, bool filter,
                             const Array2D<float>& magnitude, const std::vector<int>& xs,
                             const std::vector<int>& ys, Array2D<float>& out,
                             const SpectrumMask* mask)
{
    SampleFiltered(settings, filter, mask, magnitude.width, magnitude.height, xs, ys, out,
                   [&magnitude](int sx, int sy) { return magnitude.rows[sy][sx]; });
}

void SampleFilteredSpectrumMagnitude(const EqualizerSettings& settings, bool filter,
                                     const Array2D<ComplexFlt>& spectrum,
                                     const std::vector<int>& xs, const std::vector<int>& ys,
                                     Array2D<float>& out, const SpectrumMask* mask)
{
    SampleFiltered(settings, filter, mask, spectrum.width, spectrum.height, xs, ys, out,
                   [&spectrum](int sx, int sy) {
                       float m;
                       AbsComplexRow(&spectrum.rows[sy][sx], 1, &m);
                       return m;
                   });
}

double PreviewBrightness(int position) { return std::pow(2.0, position - 10); }

void RenderPreview(const Array2D<float>& data, double brightness, Array2D<int>& previewImage)
{
    previewImage.Resize(data.width, data.height);
    ParallelRows(data.height, data.width, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const float* src = data.rows[y];
            int* dst = previewImage.rows[y];
            for (int x = 0; x < data.width; ++x) {
                // Clamping before the conversion gives the same levels as
                // truncating first, and keeps huge magnitudes and NaN from an
                // undefined float-to-int conversion.
                const double v = double(src[x]) * brightness;
                dst[x] = v >= 255.0 ? 255 : v > 0.0 ? int(v) : 0;
            }
        }
    });
}

PreviewPlacement PlacePreview(int width, int height, int clientWidth, int clientHeight)
{
    PreviewPlacement p;
    if (width <= 0 || height <= 0 || clientWidth <= 0 || clientHeight <= 0) return p;
    const double s = double(width) / clientWidth;
    p.width = int(width / s);
    p.height = int(height / s);
    p.left = 0;
    p.top = (clientHeight - p.height) / 2;
    const double s2 = double(p.height) / clientHeight;
    if (s2 > 1.0) {
        p.width = int(p.width / s2);
        p.height = int(p.height / s2);
        p.left = (clientWidth - p.width) / 2;
        p.top = 0;
    }
    return p;
}

IntegerConversion::IntegerConversion(const WindowChoice& window, int width, int height)
    : divide_(window.kind != WindowFunction::Rectangular &&
              WindowDividesOut(window, width, height)),
      columnScale_(std::size_t(std::max(width, 0)), 1.0f),
      rowScale_(std::size_t(std::max(height, 0)), 1.0f)
{
    // The weights are computed once; they are the very doubles a weight per
    // element would give.
    if (!divide_) return;
    columnWeight_ = WindowWeights(window, width);
    rowWeight_ = WindowWeights(window, height);
    for (std::size_t x = 0; x < columnScale_.size(); ++x)
        columnScale_[x] = float(1.0 / columnWeight_[x]);
    for (std::size_t y = 0; y < rowScale_.size(); ++y) rowScale_[y] = float(1.0 / rowWeight_[y]);
}

void IntegerConversion::Convert(const ComplexFlt* values, int y, int first, int count,
                                int* out) const
{
    int* const row[1] = {out};
    const WindowScales scale{columnScale_.data() + first, rowScale_.data() + y,
                             divide_ ? columnWeight_.data() + first : nullptr,
                             divide_ ? rowWeight_.data() + y : nullptr};
    Loops().roundComplex(reinterpret_cast<const float*>(values), count, 1, scale, row, 0, nullptr);
}

void IntegerConversion::ConvertColumns(const float* strip, int first, int last, int top, int bottom,
                                       int* const* rows, int column, ExactSum* squares) const
{
    const int count = last - first;
    const WindowScales scale{columnScale_.data() + first, rowScale_.data() + top,
                             divide_ ? columnWeight_.data() + first : nullptr,
                             divide_ ? rowWeight_.data() + top : nullptr};
    const float* values = strip + std::size_t(top) * std::size_t(count);
    const RowLoops& loops = Loops();
    (squares ? loops.roundRealMeasured : loops.roundReal)(values, count, bottom - top, scale, rows,
                                                          column, squares);
}

void ToIntegerChannel(const Array2D<ComplexFlt>& result, const WindowChoice& window,
                      Array2D<int>& out, const RowWritten& rowWritten)
{
    const int w = result.width;
    const int h = result.height;
    out.ResizeForOverwrite(w, h);
    const IntegerConversion conversion(window, w, h);
    ParallelRows(h, w, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            conversion.Convert(result.rows[y], y, 0, w, out.rows[y]);
            if (rowWritten) rowWritten(y);
        }
    });
}

FloatConversion::FloatConversion(const WindowChoice& window, int width, int height)
    : divide_(window.kind != WindowFunction::Rectangular && WindowDividesOut(window, width, height))
{
    if (!divide_) return;
    columnWeight_ = WindowWeights(window, width);
    rowWeight_ = WindowWeights(window, height);
}

void FloatConversion::ConvertColumns(const float* strip, int first, int last, int top, int bottom,
                                     float* const* rows, int column) const
{
    const std::size_t count = std::size_t(last - first);
    for (int y = top; y < bottom; ++y) {
        const float* values = strip + std::size_t(y) * count;
        float* out = rows[y - top] + column;
        if (!divide_) {
            std::copy(values, values + count, out);
            continue;
        }
        const double rowWeight = rowWeight_[std::size_t(y)];
        const double* columnWeight = columnWeight_.data() + first;
        for (std::size_t x = 0; x < count; ++x)
            out[x] = float(double(values[x]) / columnWeight[x] / rowWeight);
    }
}
