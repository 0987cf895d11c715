#include "fft/SpectrumPeaks.h"

#include "fft/transform2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Stripe {
    double amplitude;
    double cyclesX, cyclesY;  // whole cycles across the picture (may be fractional)
};

// A textured picture: a gradient, a blob and noise from a fixed generator,
// with stripes added. Its spectrum has the falling background of a real
// picture and the ridge of its borders along the axes.
Array2D<ComplexFlt> TexturedPicture(int w, int h, const std::vector<Stripe>& stripes)
{
    Array2D<ComplexFlt> picture(w, h);
    std::uint32_t state = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const double noise = double(state >> 8) / double(1u << 24) - 0.5;
            const double bx = (x - 0.3 * w) / (0.2 * w), by = (y - 0.6 * h) / (0.25 * h);
            double v = 80 + 30.0 * x / w + 50 * std::exp(-(bx * bx + by * by)) + 20 * noise;
            for (const Stripe& s : stripes)
                v += s.amplitude * std::cos(2 * kPi * (s.cyclesX * x / w + s.cyclesY * y / h));
            picture[y][x] = ComplexFlt(float(v), 0.0f);
        }
    return picture;
}

Array2D<ComplexFlt> CentredSpectrum(const Array2D<ComplexFlt>& picture)
{
    Transform2DOptions options;
    options.centred = true;
    Array2D<ComplexFlt> spectrum;
    ForwardTransform2D(options, picture, spectrum);
    return spectrum;
}

// Distance in samples from the peak to the stripe's frequency or its mirror.
double SampleDistance(const SpectrumPeak& p, const Stripe& s, int w, int h)
{
    const double dx = p.fx * w - s.cyclesX, dy = p.fy * h - s.cyclesY;
    const double mx = p.fx * w + s.cyclesX, my = p.fy * h + s.cyclesY;
    return std::min(std::hypot(dx, dy), std::hypot(mx, my));
}

}  // namespace

// One stripe, on and between samples, on the axes and off them, on odd and
// even sizes: one peak, within half a sample of the stripe, in the half of
// the spectrum above the middle row, described consistently.
TEST(SpectrumPeaks, FindsOneStripeWithinHalfASample)
{
    const struct {
        int w, h;
        Stripe stripe;
    } cases[] = {
        {128, 96, {6, 20, -15}},    {128, 96, {6, 20.3, 11.4}}, {127, 95, {6, -31.5, 17.5}},
        {128, 96, {10, 0, 24}},     {128, 96, {10, 37, 0}},     {101, 128, {6, 12.2, 40.1}},
        {96, 128, {8, 44.6, -3.2}},
    };
    for (const auto& c : cases) {
        const auto peaks =
            FindSpectrumPeaks(CentredSpectrum(TexturedPicture(c.w, c.h, {c.stripe})));
        ASSERT_EQ(peaks.size(), 1u)
            << c.w << "x" << c.h << " " << c.stripe.cyclesX << "," << c.stripe.cyclesY;
        const SpectrumPeak& p = peaks[0];
        EXPECT_LT(SampleDistance(p, c.stripe, c.w, c.h), 0.5) << c.stripe.cyclesX;
        EXPECT_TRUE(p.fy < 0 || (p.fy * c.h < 0.5 && p.fx > 0)) << p.fx << "," << p.fy;
        EXPECT_NEAR(p.period, 1 / std::hypot(p.fx, p.fy), 1e-9);
        EXPECT_NEAR(p.direction, std::atan2(p.fy, p.fx) * 180 / kPi, 1e-9);
        EXPECT_GE(p.prominence, PeakSearchOptions().threshold);
        EXPECT_GE(p.radius, 1.0 / std::max(c.w, c.h));
        EXPECT_LE(p.radius, 10.0 / std::min(c.w, c.h));
    }
}

TEST(SpectrumPeaks, PlainPicturesAndWeakOrCentralPatternsGiveNone)
{
    EXPECT_TRUE(FindSpectrumPeaks(CentredSpectrum(TexturedPicture(128, 96, {}))).empty());
    EXPECT_TRUE(
        FindSpectrumPeaks(CentredSpectrum(TexturedPicture(64, 64, {{0.3, 10, 7}}))).empty());
    // Inside the minimum radius, however strong.
    PeakSearchOptions options;
    options.minRadius = 0.05;
    EXPECT_TRUE(FindSpectrumPeaks(CentredSpectrum(TexturedPicture(128, 96, {{20, 4, 3}})), options)
                    .empty());
    // A constant picture and one too small to search.
    Array2D<float> flat(32, 32);
    flat = 1.0f;
    EXPECT_TRUE(FindSpectrumPeaks(flat).empty());
    EXPECT_TRUE(FindSpectrumPeaks(Array2D<float>(2, 40)).empty());
    // Values no transform gives are passed over, not trusted.
    Array2D<float> odd(24, 20);
    odd = 1.0f;
    odd[3][5] = std::numeric_limits<float>::quiet_NaN();
    odd[4][6] = std::numeric_limits<float>::infinity();
    odd[2][17] = -5.0f;
    for (const SpectrumPeak& p : FindSpectrumPeaks(odd)) {
        EXPECT_TRUE(std::isfinite(p.fx) && std::isfinite(p.fy));
        EXPECT_TRUE(std::isfinite(p.radius));
    }
}

TEST(SpectrumPeaks, SeveralStripesComeMostProminentFirstUpToTheLimit)
{
    const std::vector<Stripe> stripes = {{4, 30, -10}, {12, -12, -33}, {7, 45, 20}};
    const auto spectrum = CentredSpectrum(TexturedPicture(128, 128, stripes));
    const auto peaks = FindSpectrumPeaks(spectrum);
    ASSERT_EQ(peaks.size(), 3u);
    EXPECT_LT(SampleDistance(peaks[0], stripes[1], 128, 128), 0.5);
    EXPECT_LT(SampleDistance(peaks[1], stripes[2], 128, 128), 0.5);
    EXPECT_LT(SampleDistance(peaks[2], stripes[0], 128, 128), 0.5);

    // The magnitude is all the search needs; the limit keeps the strongest.
    Array2D<float> magnitude;
    AbsComplex(spectrum, magnitude);
    PeakSearchOptions options;
    options.maxPeaks = 2;
    const auto two = FindSpectrumPeaks(magnitude, options);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].fx, peaks[0].fx);
    EXPECT_EQ(two[1].fy, peaks[1].fy);
}

// A click a few samples off a spike, on either of the mirrored pair, lands on
// it between samples as the search places it; near an edge the search box is
// cut, and off the spectrum or on nothing there is no peak.
TEST(SpectrumPeaks, PeakNearAClickSnapsToTheSpike)
{
    const struct {
        int w, h;
        Stripe stripe;
        int offX, offY;  // where the click is, from the spike's nearest sample
        bool mirror;     // the click is at the mirrored spike
    } cases[] = {
        {128, 96, {6, 20.3, 11.4}, 2, -2, false},
        {128, 96, {6, 20.3, 11.4}, -3, 1, true},
        {127, 95, {6, -31.5, 17.5}, 0, 3, false},
        {96, 128, {8, 44.6, -3.2}, 1, 0, true},
    };
    for (const auto& c : cases) {
        const Array2D<ComplexFlt> spectrum = CentredSpectrum(TexturedPicture(c.w, c.h, {c.stripe}));
        const double sign = c.mirror ? -1.0 : 1.0;
        const int x = int(std::lround(c.w / 2 + sign * c.stripe.cyclesX)) + c.offX;
        const int y = int(std::lround(c.h / 2 + sign * c.stripe.cyclesY)) + c.offY;
        const auto peak = PeakNear(spectrum, x, y, 3);
        ASSERT_TRUE(peak) << c.stripe.cyclesX;
        EXPECT_LT(SampleDistance(*peak, c.stripe, c.w, c.h), 0.5) << c.stripe.cyclesX;
        EXPECT_NEAR(std::hypot(peak->fx, peak->fy), 1 / peak->period, 1e-9);
        EXPECT_GE(peak->radius, 1.0 / std::max(c.w, c.h));
        EXPECT_LE(peak->radius, 10.0 / std::min(c.w, c.h));
    }
    const Array2D<ComplexFlt> spectrum = CentredSpectrum(TexturedPicture(64, 48, {}));
    EXPECT_TRUE(PeakNear(spectrum, 0, 47, 3));
    EXPECT_FALSE(PeakNear(spectrum, -1, 10, 3));
    EXPECT_FALSE(PeakNear(spectrum, 10, 48, 3));
    EXPECT_FALSE(PeakNear(Array2D<ComplexFlt>(16, 16), 8, 8, 3));
}
