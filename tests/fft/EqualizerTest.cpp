#include "fft/Equalizer.h"

#include "base/ThreadPool.h"
#include "fft/Window.h"
#include "model/Image.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace {
EqualizerSettings Distinct(EqualizerMode mode = EqualizerMode::Omni, double angle = 0)
{
    EqualizerSettings s;
    const double g[kBandCount] = {3.0, 0.5, 2.0, 0.25, 1.5, 0.75, 4.0};
    for (int k = 0; k < kBandCount; ++k) s.bandGain[k] = g[k];
    s.mode = mode;
    s.directionAngle = angle;
    return s;
}
}  // namespace

TEST(Equalizer, BandGainFromBarPosition)
{
    EXPECT_DOUBLE_EQ(BandGainFromPosition(-20), 16.0);
    EXPECT_DOUBLE_EQ(BandGainFromPosition(0), 1.0);
    EXPECT_DOUBLE_EQ(BandGainFromPosition(5), 0.5);
    EXPECT_NEAR(BandGainFromPosition(19), 0.0718, 1e-4);
    EXPECT_EQ(BandGainFromPosition(20), 0.0);
}

// A filter set from elsewhere shows on the bars: each bar's own gain goes back
// to its position, and any other gain to the nearest one.
TEST(Equalizer, BarPositionOfAGain)
{
    for (int p = kBandPositionMin; p <= kBandPositionMax; ++p)
        EXPECT_EQ(BandPositionOfGain(BandGainFromPosition(p)), p);
    const struct {
        double gain;
        int position;
    } cases[] = {{3.0, -8},  {1.05, 0},          {1e-9, 19}, {1e9, -20},
                 {-1.0, 20}, {std::nan(""), 20}, {0.0, 20}};
    for (const auto& c : cases) EXPECT_EQ(BandPositionOfGain(c.gain), c.position) << c.gain;
}

TEST(Equalizer, BandPointsTakeTheirOwnGainAndInterpolateBetween)
{
    const EqualizerSettings s = Distinct();
    const GainRule rule(s, 8, 8);
    for (int k = 0; k < kBandCount; ++k)
        EXPECT_EQ(rule.GainOfMeasure(BandFrequency[k]), s.bandGain[k]) << k;
    EXPECT_DOUBLE_EQ(rule.GainOfMeasure(3.0 / 16.0), (1.5 + 0.75) / 2);
    EXPECT_EQ(rule.GainOfMeasure(0.7), 4.0);

    // A band cut at the bottom end is 0 at its point and rises linearly.
    EqualizerSettings cut;
    cut.bandGain[4] = BandGainFromPosition(20);
    const GainRule cutRule(cut, 8, 8);
    EXPECT_EQ(cutRule.GainOfMeasure(1.0 / 8), 0.0);
    EXPECT_DOUBLE_EQ(cutRule.GainOfMeasure(3.0 / 32), 0.5);
}

TEST(Equalizer, OmniCentreAndCorner)
{
    const EqualizerSettings s = Distinct();
    const GainRule rule(s, 16, 16);
    EXPECT_EQ(rule.Gain(8, 8), 3.0);  // zero frequency
    EXPECT_EQ(rule.Gain(0, 0), 4.0);  // r = 0.707
    EXPECT_EQ(rule.Gain(8, 0), 4.0);  // r = 1/2 exactly
    EXPECT_EQ(rule.Gain(10, 8), rule.GainOfMeasure(1.0 / 8));
    EXPECT_EQ(rule.Gain(8, 10), rule.GainOfMeasure(1.0 / 8));
}

TEST(Equalizer, DirectionalFollowsTheAngle)
{
    const int w = 12, h = 10;
    const GainRule along0(Distinct(EqualizerMode::Directional, 0), w, h);
    const GainRule along90(Distinct(EqualizerMode::Directional, 90), w, h);
    const GainRule along45(Distinct(EqualizerMode::Directional, 45), w, h);
    const GainRule along225(Distinct(EqualizerMode::Directional, 225), w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(along0.Gain(x, y), along0.Gain(x, 0));
            EXPECT_NEAR(along90.Gain(x, y), along90.Gain(0, y), 1e-12);
            EXPECT_NEAR(along45.Gain(x, y), along225.Gain(x, y), 1e-12);
        }
    EXPECT_NE(along0.Gain(0, 0), along0.Gain(3, 0));
    EXPECT_NE(along90.Gain(0, 0), along90.Gain(0, 2));

    EqualizerSettings none = Distinct(EqualizerMode::None);
    EXPECT_EQ(GainRule(none, w, h).Gain(0, 0), 3.0);
}

TEST(Equalizer, OddWidthPutsZeroFrequencyAtTheIntegerHalf)
{
    // W = 5: fx = -0.4, -0.2, 0, 0.2, 0.4.
    const EqualizerSettings s = Distinct(EqualizerMode::Directional, 0);
    const GainRule rule(s, 5, 1);
    const double fx[5] = {0.4, 0.2, 0.0, 0.2, 0.4};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(rule.Gain(x, 0), rule.GainOfMeasure(fx[x])) << x;
}

TEST(Equalizer, FiltersApplyTheGainInTheirOwnPrecision)
{
    EqualizerSettings s;
    s.bandGain[0] = BandGainFromPosition(3);  // 2^-0.6, not a float
    const GainRule rule(s, 4, 4);
    const double g = rule.Gain(2, 2);
    ASSERT_NE(double(float(g)), g);

    Array2D<float> m(4, 4);
    m = 1234.567f;
    FilterMagnitude(s, m);
    EXPECT_EQ(m[2][2], float(double(1234.567f) * g));

    Array2D<ComplexFlt> z(4, 4);
    z = ComplexFlt(1234.567f, -7.25f);
    const Array2D<ComplexFlt> original = z;
    FilterSpectrum(s, z);
    EXPECT_EQ(z[2][2], ComplexFlt(1234.567f * float(g), -7.25f * float(g)));
    EXPECT_EQ(z[0][0], ComplexFlt(1234.567f, -7.25f));  // gain 1 outside band 0

    // Filtering into another array gives the same, and with all gains 1 a copy.
    Array2D<ComplexFlt> into(1, 1);
    FilterSpectrumInto(s, original, into);
    ASSERT_EQ(into.width, 4);
    EXPECT_EQ(std::memcmp(into.data, z.data, 16 * sizeof(ComplexFlt)), 0);
    FilterSpectrumInto(EqualizerSettings(), original, into);
    EXPECT_EQ(std::memcmp(into.data, original.data, 16 * sizeof(ComplexFlt)), 0);
}

TEST(Equalizer, MagnitudesOfOneAndThreeChannelSpectra)
{
    CmplxImage one;
    one.Resize(3, 2);
    one.layer[0] = ComplexFlt(3, -4);
    Array2D<float> mag[3];
    ComputeMagnitudes(one, mag);
    for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(mag[c].width, 3);
        ASSERT_EQ(mag[c].height, 2);
    }
    EXPECT_EQ(mag[0][1][2], 5.0f);
    EXPECT_EQ(mag[1][1][2], 0.0f);
    EXPECT_EQ(mag[2][0][0], 0.0f);

    Cmplx3chImage three;
    three.Resize(2, 2);
    three.layer[2][1][1] = ComplexFlt(0, std::numeric_limits<float>::infinity());
    three.layer[1][0][1] = ComplexFlt(1e30f, 1e30f);
    ComputeMagnitudes(three, mag);
    EXPECT_EQ(mag[2][1][1], std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(mag[1][0][1], 1.41421356e30f);
    EXPECT_EQ(mag[0][0][0], 0.0f);
}

TEST(Equalizer, PreviewLevels)
{
    Array2D<float> data(6, 1);
    const float values[6] = {0.3f, 254.9f, -3.0f, 1e30f, std::nanf(""), 255.5f};
    for (int x = 0; x < 6; ++x) data[0][x] = values[x];
    Array2D<int> image;
    RenderPreview(data, PreviewBrightness(20), image);
    EXPECT_EQ(image[0][0], 255);
    RenderPreview(data, PreviewBrightness(10), image);
    const int expected[6] = {0, 254, 0, 255, 0, 255};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(image[0][x], expected[x]) << x;
}

TEST(Equalizer, PreviewPlacement)
{
    struct Case {
        int w, h, cw, ch;
        PreviewPlacement want;
    } cases[] = {
        {512, 256, 216, 141, {216, 108, 0, 16}},
        {100, 200, 300, 100, {50, 100, 125, 0}},  // tall picture, low area
        {0, 0, 216, 141, {0, 0, 0, 0}},
        {64, 64, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const PreviewPlacement p = PlacePreview(c.w, c.h, c.cw, c.ch);
        EXPECT_EQ(p.width, c.want.width) << c.w << "x" << c.h;
        EXPECT_EQ(p.height, c.want.height) << c.w << "x" << c.h;
        EXPECT_EQ(p.left, c.want.left) << c.w << "x" << c.h;
        EXPECT_EQ(p.top, c.want.top) << c.w << "x" << c.h;
    }
}

TEST(Equalizer, IntegerConversionRoundsHalvesAwayFromZero)
{
    // The cases repeat along a row long enough for the wide loops and their
    // remainder both to meet every one of them.
    const float in[] = {
        2.5f,   -2.5f,  2.49f,         -0.4f,          300.7f,
        -1e20f, 1e20f,  std::nanf(""), 2147483520.0f,  -2147483648.0f,
        -0.5f,  0.499f, 2147483648.0f, -2147483904.0f, -std::numeric_limits<float>::infinity()};
    const int want[] = {3,          -3,      2,  0, 301,     INT_MIN, INT_MAX, 0,
                        2147483520, INT_MIN, -1, 0, INT_MAX, INT_MIN, INT_MIN};
    const int cases = int(std::size(in));
    const int width = 3 * cases + 2;
    Array2D<ComplexFlt> result(width, 1);
    for (int x = 0; x < width; ++x) result[0][x] = ComplexFlt(in[x % cases], 99.0f);
    Array2D<int> out;
    ToIntegerChannel(result, WindowFunction::Rectangular, out);
    ASSERT_EQ(out.width, width);
    for (int x = 0; x < width; ++x) EXPECT_EQ(out[0][x], want[x % cases]) << in[x % cases];
}

// The filters compute a row of gains at a time; every element must still get
// the gain interpolated between the band points around its own frequency,
// including frequencies that fall exactly on a band point (width 64).
TEST(Equalizer, FiltersGiveEveryElementTheGainOfItsFrequency)
{
    auto reference = [](const EqualizerSettings& s, int x, int y, int w, int h) {
        const double fx = double(x - w / 2) / w, fy = double(y - h / 2) / h;
        const double theta = s.directionAngle * 6.283185307179586 / 360.0;
        double r = 0;
        if (s.mode == EqualizerMode::Omni) r = std::sqrt(fx * fx + fy * fy);
        if (s.mode == EqualizerMode::Directional)
            r = std::fabs(fx * std::cos(theta) + fy * std::sin(theta));
        int j = 0;
        while (j < 6 && r >= BandFrequency[j + 1]) ++j;
        const double* f = BandFrequency;
        const double* g = s.bandGain;
        if (j == 6) return g[6];
        return ((f[j + 1] - r) * g[j] + (r - f[j]) * g[j + 1]) / (f[j + 1] - f[j]);
    };
    struct Case {
        EqualizerMode mode;
        double angle;
        int w, h;
    };
    const Case cases[] = {
        {EqualizerMode::Omni, 0, 64, 64},       {EqualizerMode::Omni, 0, 37, 11},
        {EqualizerMode::Directional, 0, 64, 3}, {EqualizerMode::Directional, 30, 29, 17},
        {EqualizerMode::None, 0, 5, 3},         {EqualizerMode::Omni, 0, 1, 4},
        {EqualizerMode::Omni, 0, 2, 3}};
    for (const Case& c : cases) {
        const EqualizerSettings s = Distinct(c.mode, c.angle);
        Array2D<ComplexFlt> z(c.w, c.h);
        z = ComplexFlt(1234.567f, -7.25f);
        Array2D<float> m(c.w, c.h);
        m = 1234.567f;
        Array2D<ComplexFlt> filtered;
        FilterSpectrumInto(s, z, filtered);
        FilterMagnitude(s, m);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const double g = reference(s, x, y, c.w, c.h);
                ASSERT_EQ(m[y][x], float(double(1234.567f) * g))
                    << c.w << "x" << c.h << " " << x << "," << y;
                ASSERT_EQ(filtered[y][x], ComplexFlt(1234.567f * float(g), -7.25f * float(g)))
                    << c.w << "x" << c.h << " " << x << "," << y;
            }
    }
}

// A row's energy is summed in the documented order: the values span many
// powers of two, so any other order of additions gives other bits. The
// filter's row gains, whole or mirrored, give the rows of the filtered
// spectrum.
TEST(Equalizer, RowsAreMeasuredAndFilteredByTheirGains)
{
    auto plainEnergy = [](const ComplexFlt* row, int w) {
        double part[8] = {};
        for (int x = 0; x < w; ++x) {
            const double re = row[x].real(), im = row[x].imag();
            part[x < w / 8 * 8 ? x % 8 : 0] += re * re + im * im;
        }
        double sum = 0.0;
        for (double p : part) sum += p;
        return sum;
    };
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> power(-30, 30);
    const int h = 5;
    for (int w : {1, 7, 9, 16, 17, 45, 64, 101}) {
        Array2D<ComplexFlt> in(w, h), filtered;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                in[y][x] = ComplexFlt(std::ldexp(unit(rng), power(rng)),
                                      std::ldexp(unit(rng), power(rng)));
        std::vector<ComplexFlt> out(std::size_t(w) + 1);
        for (int y = 0; y < h; ++y)
            EXPECT_EQ(SpectrumRowEnergy(in[y], w), plainEnergy(in[y], w)) << w;
        for (EqualizerMode mode : {EqualizerMode::Omni, EqualizerMode::Directional}) {
            const EqualizerSettings s = Distinct(mode, 30);
            FilterSpectrumInto(s, in, filtered);
            SpectrumRowFilter filter;
            filter.Prepare(s, w, h);
            std::vector<float> room(static_cast<std::size_t>(w));
            const int mirror = filter.GainsMirror();
            EXPECT_EQ(mirror, mode == EqualizerMode::Omni ? w / 2 : -1);
            for (int y = 0; y < h; ++y) {
                const float* gains = filter.RowGains(y, room.data());
                for (int x = 0; x < w; ++x)
                    out[std::size_t(x)] = in[y][x] * gains[mirror < 0 ? x : std::abs(x - mirror)];
                ASSERT_TRUE(std::equal(filtered[y], filtered[y] + w, out.begin())) << w << "," << y;
            }
        }
    }
}

TEST(Equalizer, HammingInverseDividesOutTheWindow)
{
    Array2D<ComplexFlt> result(4, 4);
    result = ComplexFlt(1.0f, 0.0f);
    result[2][2] = ComplexFlt(7.0f, 0.0f);
    result[0][2] = ComplexFlt(8.0f, 0.0f);
    Array2D<int> out;
    ToIntegerChannel(result, WindowFunction::Hamming, out);
    EXPECT_EQ(out[0][0], 156);  // 1 / 0.08 / 0.08 = 156.25
    EXPECT_EQ(out[2][2], 7);    // weight 1 at the centre
    EXPECT_EQ(out[0][2], 100);  // 8 / 1.0 / 0.08
}

// The integers of a result, with and without dividing out the window, are
// those of the definition (the two divisions in double, the quotient rounded
// to float, then half away from zero) for every sample: those that land next
// to a half-integer, where a shortcut through reciprocals could round the
// other way, and those beyond the int range included; whole rows and strips
// of columns alike.
namespace {
// The integer of the definition for a value and its weights.
int DefinedInteger(float re, double columnWeight, double rowWeight)
{
    const double d = double(float(double(re) / columnWeight / rowWeight));
    const double r = d + std::copysign(0.5, d);
    return r != r ? 0 : int(std::clamp(r, -2147483648.0, 2147483647.0));
}

// The float next to re * weights near `target` that a product with rounded
// reciprocals rounds to another integer than the definition does, if one of
// the 32 nearest does; otherwise the one whose quotient lies nearest.
float HardValueNear(double target, double columnWeight, double rowWeight)
{
    const double weights = columnWeight * rowWeight;
    const float columnScale = float(1.0 / columnWeight), rowScale = float(1.0 / rowWeight);
    float best = float(target * weights);
    float f = best;
    for (int i = 0; i < 16; ++i) f = std::nextafter(f, -INFINITY);
    for (int i = 0; i < 32; ++i, f = std::nextafter(f, INFINITY)) {
        if (std::nearbyint(f * columnScale * rowScale) !=
            DefinedInteger(f, columnWeight, rowWeight))
            return f;
        if (std::abs(f / weights - target) < std::abs(best / weights - target)) best = f;
    }
    return best;
}
}  // namespace

TEST(Equalizer, IntegerConversionRoundsAsTheDefinitionDoes)
{
    const int w = 61, h = 37;
    const double nudges[] = {0.0, 1e-12, -1e-12, 1e-7, -1e-7, 3e-5, -3e-5};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {nan, INFINITY, -INFINITY, 3e12f, -3e12f, 0.0f, -0.0f, 1e-30f};
    for (WindowFunction window : {WindowFunction::Hamming, WindowFunction::Rectangular}) {
        SCOPED_TRACE(int(window));
        const bool hamming = window == WindowFunction::Hamming;
        auto columnWeight = [&](int x) { return hamming ? HammingWeight(x, w) : 1.0; };
        auto rowWeight = [&](int y) { return hamming ? HammingWeight(y, h) : 1.0; };
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> wide(-3e5, 3e5);
        std::uniform_int_distribution<int> whole(-70000, 70000);
        Array2D<ComplexFlt> result(w, h);
        // Every fourth row has values beyond the int range and ones that are
        // not numbers; the others only values whose quotients are ordinary
        // samples, half of them next to half-integers except in every eighth
        // row, which the shortcut decides whole.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double weights = columnWeight(x) * rowWeight(y);
                float re = float(whole(rng) * weights);
                if (y % 4 == 3)
                    re = x % 2 ? specials[(x / 2 + y) % 8] : float(wide(rng));
                else if (y % 8 != 6 && (x + y) % 2) {
                    const double target = whole(rng) + 0.5 + nudges[(x * 7 + y) % 7];
                    re = HardValueNear(target, columnWeight(x), rowWeight(y));
                }
                result[y][x] = ComplexFlt(re, 1.0f);
            }
        Array2D<int> rows, columns(w, h);
        ToIntegerChannel(result, window, rows);
        // Strips of 8 columns (the last one short), each stored row after row;
        // every other strip sums the squares of its integers.
        const IntegerConversion conversion(window, w, h);
        ExactSum squares = 0;
        for (int first = 0; first < w; first += 8) {
            const int last = std::min(w, first + 8);
            std::vector<float> strip;
            for (int y = 0; y < h; ++y)
                for (int x = first; x < last; ++x) strip.push_back(result[y][x].real());
            conversion.ConvertColumns(strip.data(), first, last, 0, h, columns.rows, first,
                                      first % 16 ? nullptr : &squares);
        }
        ExactSum expectedSquares = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float re = result[y][x].real();
                const int expected = DefinedInteger(re, columnWeight(x), rowWeight(y));
                ASSERT_EQ(rows[y][x], expected) << x << "," << y << " re " << re;
                ASSERT_EQ(columns[y][x], expected) << x << "," << y << " re " << re;
                if (x / 8 % 2 == 0) expectedSquares += ExactSum(std::int64_t(expected) * expected);
            }
        EXPECT_TRUE(squares == expectedSquares);
    }
}

// Work that follows the filter or the integer conversion row by row must see
// every row once, already in its final state.
TEST(Equalizer, EachRowIsReportedOnceWhenWritten)
{
    const struct Case {
        EqualizerMode mode;
        int w, h;
    } cases[] = {{EqualizerMode::Omni, 31, 17},  // rows paired about an odd centre
                 {EqualizerMode::Omni, 8, 6},
                 {EqualizerMode::Directional, 9, 5},
                 {EqualizerMode::None, 4, 3},  // gains of one: a plain copy
                 {EqualizerMode::Omni, 5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w * 100 + c.h);
        Array2D<ComplexFlt> spectrum(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) spectrum[y][x] = ComplexFlt(float(x * 3 + y), -float(y));
        const EqualizerSettings settings = Distinct(c.mode);
        Array2D<ComplexFlt> expected = spectrum;
        FilterSpectrum(settings, expected);

        Array2D<ComplexFlt> filtered;
        std::vector<int> times(std::size_t(c.h));
        std::vector<char> final(std::size_t(c.h));
        FilterSpectrumInto(settings, spectrum, filtered, [&](int y) {
            ++times[std::size_t(y)];
            final[std::size_t(y)] =
                std::memcmp(filtered.rows[y], expected.rows[y], sizeof(ComplexFlt) * c.w) == 0;
        });
        EXPECT_EQ(times, std::vector<int>(std::size_t(c.h), 1));
        EXPECT_EQ(final, std::vector<char>(std::size_t(c.h), 1));

        for (WindowFunction window : {WindowFunction::Rectangular, WindowFunction::Hamming}) {
            Array2D<int> want, got;
            ToIntegerChannel(expected, window, want);
            std::fill(times.begin(), times.end(), 0);
            ToIntegerChannel(expected, window, got, [&](int y) {
                ++times[std::size_t(y)];
                final[std::size_t(y)] =
                    std::memcmp(got.rows[y], want.rows[y], sizeof(int) * c.w) == 0;
            });
            EXPECT_EQ(times, std::vector<int>(std::size_t(c.h), 1));
            EXPECT_EQ(final, std::vector<char>(std::size_t(c.h), 1));
        }
    }
}

// The filters, the preview and the integer conversion share rows among
// threads; every element must come out as on one thread.
TEST(Equalizer, ManyThreadsGiveWhatOneThreadGives)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> value(-4000.0f, 4000.0f);
    Array2D<ComplexFlt> spectrum(613, 207);
    for (int y = 0; y < spectrum.height; ++y)
        for (int x = 0; x < spectrum.width; ++x)
            spectrum[y][x] = ComplexFlt(value(rng), value(rng));
    Array2D<float> magnitude;
    AbsComplex(spectrum, magnitude);

    auto run = [&](EqualizerMode mode, Array2D<ComplexFlt>& filtered, Array2D<float>& filteredMag,
                   Array2D<int>& preview, Array2D<int> integer[2]) {
        const EqualizerSettings settings = Distinct(mode, 30.0);
        FilterSpectrumInto(settings, spectrum, filtered);
        filteredMag = magnitude;
        FilterMagnitude(settings, filteredMag);
        RenderPreview(filteredMag, PreviewBrightness(12), preview);
        ToIntegerChannel(filtered, WindowFunction::Rectangular, integer[0]);
        ToIntegerChannel(filtered, WindowFunction::Hamming, integer[1]);
    };
    auto same = [](const auto& a, const auto& b) {
        return a.width == b.width && a.height == b.height &&
               std::memcmp(a.data, b.data, a.ElementCount() * sizeof *a.data) == 0;
    };
    for (EqualizerMode mode : {EqualizerMode::Omni, EqualizerMode::Directional}) {
        Array2D<ComplexFlt> f1, fn;
        Array2D<float> m1, mn;
        Array2D<int> p1, pn, i1[2], in[2];
        {
            const ThreadLimit one(1);
            run(mode, f1, m1, p1, i1);
        }
        run(mode, fn, mn, pn, in);
        EXPECT_TRUE(same(f1, fn));
        EXPECT_TRUE(same(m1, mn));
        EXPECT_TRUE(same(p1, pn));
        EXPECT_TRUE(same(i1[0], in[0]));
        EXPECT_TRUE(same(i1[1], in[1]));
    }
}

TEST(Equalizer, NearestSamplesTakeTheCentreOfEachShownPosition)
{
    struct Case {
        int extent, shown;
        std::vector<int> want;
    } cases[] = {
        {5, 5, {0, 1, 2, 3, 4}},  // unscaled: every position maps to itself
        {8, 4, {1, 3, 5, 7}},    {7, 3, {1, 3, 5}}, {10, 1, {5}}, {3, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NearestSamplePositions(c.extent, c.shown), c.want) << c.extent << " " << c.shown;
    // A huge extent neither overflows nor steps past its last position.
    const std::vector<int> big = NearestSamplePositions(INT_MAX, 3);
    EXPECT_EQ(big.back(), int(5LL * INT_MAX / 6));
}

// A preview filtered only at the sampled elements shows what the full preview
// shows there, in every mode, with the channel filtered or not, whether the
// magnitudes are sampled from their array or from the spectrum itself.
TEST(Equalizer, SampledPreviewEqualsTheFullPreviewAtItsSamples)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> value(-700.0f, 700.0f);
    Array2D<ComplexFlt> spectrum(333, 250);
    for (int y = 0; y < spectrum.height; ++y)
        for (int x = 0; x < spectrum.width; ++x)
            spectrum[y][x] = ComplexFlt(value(rng), value(rng));
    Array2D<float> magnitude;
    AbsComplex(spectrum, magnitude);
    const std::vector<int> xs = NearestSamplePositions(333, 70);
    const std::vector<int> ys = NearestSamplePositions(250, 53);
    for (EqualizerMode mode :
         {EqualizerMode::Omni, EqualizerMode::Directional, EqualizerMode::None}) {
        for (bool filter : {true, false}) {
            const EqualizerSettings settings = Distinct(mode, 75.0);
            Array2D<float> full = magnitude, sampled;
            if (filter) FilterMagnitude(settings, full);
            Array2D<int> fullPreview, sampledPreview;
            RenderPreview(full, PreviewBrightness(9), fullPreview);
            SampleFilteredMagnitude(settings, filter, magnitude, xs, ys, sampled);
            RenderPreview(sampled, PreviewBrightness(9), sampledPreview);
            Array2D<float> fromSpectrum;
            SampleFilteredSpectrumMagnitude(settings, filter, spectrum, xs, ys, fromSpectrum);
            ASSERT_EQ(fromSpectrum.width, 70);
            ASSERT_EQ(fromSpectrum.height, 53);
            EXPECT_EQ(std::memcmp(fromSpectrum.data, sampled.data, 70 * 53 * sizeof(float)), 0);
            ASSERT_EQ(sampled.width, 70);
            ASSERT_EQ(sampled.height, 53);
            int differing = 0;
            for (int j = 0; j < 53; ++j)
                for (int i = 0; i < 70; ++i) {
                    const float want = full[ys[std::size_t(j)]][xs[std::size_t(i)]];
                    differing += std::memcmp(&sampled[j][i], &want, sizeof want) != 0;
                    differing +=
                        sampledPreview[j][i] != fullPreview[ys[std::size_t(j)]][xs[std::size_t(i)]];
                }
            EXPECT_EQ(differing, 0) << int(mode) << " " << filter;
        }
    }
}

// A masked preview shows each sampled magnitude times the equalizer's gain
// and the mask's at that frequency; a channel left unfiltered shows the
// magnitudes as they are, mask or not.
TEST(Equalizer, SampledPreviewMultipliesTheMasksGains)
{
    Array2D<ComplexFlt> spectrum(64, 47);
    for (int y = 0; y < spectrum.height; ++y)
        for (int x = 0; x < spectrum.width; ++x)
            spectrum[y][x] = ComplexFlt(float(100 + (x * 7 + y * 13) % 50), 3.0f);
    std::vector<MaskShape> shapes(2);
    shapes[0].fx = 0.2, shapes[0].fy = 0.1, shapes[0].radius = 0.08, shapes[0].softness = 0.05;
    shapes[1].kind = MaskShapeKind::Ring, shapes[1].mode = MaskMode::Pass, shapes[1].r1 = 0.4;
    shapes[1].softness = 0.05;
    const SpectrumMask mask(shapes);
    const std::vector<int> xs = NearestSamplePositions(64, 31);
    const std::vector<int> ys = NearestSamplePositions(47, 20);
    for (EqualizerMode mode : {EqualizerMode::Omni, EqualizerMode::Directional}) {
        const EqualizerSettings settings = Distinct(mode, 40.0);
        const GainRule rule(settings, 64, 47);
        Array2D<float> masked, plain;
        SampleFilteredSpectrumMagnitude(settings, true, spectrum, xs, ys, masked, &mask);
        SampleFilteredSpectrumMagnitude(settings, false, spectrum, xs, ys, plain, &mask);
        double worst = 0.0, mostCut = 0.0;
        for (int j = 0; j < 20; ++j)
            for (int i = 0; i < 31; ++i) {
                const int x = xs[std::size_t(i)], y = ys[std::size_t(j)];
                const double m = std::abs(std::complex<double>(spectrum[y][x]));
                const double gain = rule.Gain(x, y) * mask.Gain((x - 32) / 64.0, (y - 23) / 47.0);
                worst = std::max(worst, std::abs(masked[j][i] - m * gain) / m);
                mostCut = std::max(mostCut, 1.0 - masked[j][i] / (m * rule.Gain(x, y)));
                EXPECT_NEAR(plain[j][i], m, m * 1e-6);
            }
        EXPECT_LT(worst, 1e-6) << int(mode);
        EXPECT_GT(mostCut, 0.9) << int(mode);  // the spot and the ring's outside take effect
    }
}
