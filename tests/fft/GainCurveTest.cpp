#include "fft/GainCurve.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {
EqualizerSettings Bands(EqualizerMode mode, double angle)
{
    EqualizerSettings s;
    const double g[kBandCount] = {3.0, 0.5, 2.0, 0.25, 1.5, 0.0, 16.0};
    for (int k = 0; k < kBandCount; ++k) s.bandGain[k] = g[k];
    s.mode = mode;
    s.directionAngle = angle;
    return s;
}
}  // namespace

// The curve is sampled at i / 128 cycles per dot, which are the frequencies
// of a 128 x 128 spectrum's positions on the lines through its centre: the
// plot must show exactly the gain the filters give those positions.
TEST(GainCurve, SamplesAreTheGainsTheFilterAppliesAlongALine)
{
    struct Case {
        EqualizerMode mode;
        double angle;
        int dx, dy;  // step from the centre along which frequency grows
    } const cases[] = {
        {EqualizerMode::Omni, 0, 1, 0},          // towards +fx
        {EqualizerMode::Omni, 0, 0, -1},         // towards -fy
        {EqualizerMode::Directional, 0, 1, 0},   // along the direction
        {EqualizerMode::Directional, 90, 0, 1},  // along a vertical direction
        {EqualizerMode::Directional, 180, -1, 0}, {EqualizerMode::Directional, -90, 0, -1},
        {EqualizerMode::None, 0, 1, 1},  // every frequency measured as 0
    };
    constexpr int kSize = 128;
    for (const Case& c : cases) {
        const EqualizerSettings s = Bands(c.mode, c.angle);
        const GainRule rule(s, kSize, kSize);
        const std::vector<GainCurvePoint> curve = GainCurveSamples(s, kSize / 2);
        ASSERT_EQ(curve.size(), std::size_t(kSize / 2 + 1));
        for (int i = 0; i <= kSize / 2; ++i) {
            // The Nyquist position of a step towards + lies outside the array.
            const int x = kSize / 2 + i * c.dx, y = kSize / 2 + i * c.dy;
            if (x >= kSize || y >= kSize) continue;
            EXPECT_EQ(curve[std::size_t(i)].frequency, double(i) / kSize);
            EXPECT_EQ(curve[std::size_t(i)].gain, rule.Gain(x, y))
                << "mode " << int(c.mode) << " angle " << c.angle << " i " << i;
        }
    }
}

TEST(GainCurve, BandPointsLieOnTheCurveAndEndsAreExact)
{
    const EqualizerSettings s = Bands(EqualizerMode::Omni, 0);
    const std::vector<GainCurvePoint> curve = GainCurveSamples(s, 64);
    const std::vector<GainCurvePoint> points = GainCurveBandPoints(s);
    ASSERT_EQ(points.size(), std::size_t(kBandCount));
    for (int k = 0; k < kBandCount; ++k) {
        EXPECT_EQ(points[std::size_t(k)].gain, s.bandGain[k]);
        const auto i = std::size_t(BandFrequency[k] * 128);
        EXPECT_EQ(curve[i].frequency, points[std::size_t(k)].frequency) << k;
        EXPECT_EQ(curve[i].gain, points[std::size_t(k)].gain) << k;
    }
    // Halfway between the cut band at 1/4 (gain 0) and 1/2 (gain 16).
    EXPECT_DOUBLE_EQ(curve[48].gain, 8.0);
    EXPECT_TRUE(GainCurveSamples(s, 0).empty());
}

// With a mask the curve carries its gain too: along the direction in
// directional mode, the mean around each circle in omni mode.
TEST(GainCurve, TheMaskedCurveMultipliesTheMasksGainIn)
{
    EqualizerSettings settings;
    settings.bandGain[6] = 0.5;
    EXPECT_TRUE(MaskedGainCurveSamples(settings, SpectrumMask(), 64).empty());

    MaskShape ring;
    ring.kind = MaskShapeKind::Ring;
    ring.r0 = 0.2;
    ring.r1 = 0.3;
    MaskShape spot;  // a stop spot on the 30 degree line at radius 0.1
    spot.radius = 0.01;
    spot.fx = 0.1 * std::cos(M_PI / 6);
    spot.fy = 0.1 * std::sin(M_PI / 6);
    const SpectrumMask mask({ring, spot});
    const std::vector<GainCurvePoint> plain = GainCurveSamples(settings, 50);
    for (const EqualizerMode mode : {EqualizerMode::Omni, EqualizerMode::Directional}) {
        settings.mode = mode;
        settings.directionAngle = 30;
        const std::vector<GainCurvePoint> masked = MaskedGainCurveSamples(settings, mask, 50);
        ASSERT_EQ(masked.size(), plain.size());
        for (std::size_t i = 0; i < masked.size(); ++i) {
            const double f = masked[i].frequency;
            const double expected = GainCurveSamples(settings, 50)[i].gain;
            const double gain = masked[i].gain;
            const bool onSpot = std::abs(f - 0.1) < 1e-9;
            if (f > 0.2 + 1e-9 && f < 0.3 - 1e-9) {
                EXPECT_EQ(gain, 0.0) << f;  // inside the ring, every direction
            } else if (onSpot && mode == EqualizerMode::Directional) {
                EXPECT_EQ(gain, 0.0);  // on the spot's centre
            } else if (onSpot) {
                // The spot and its mirror each take about 11.5 degrees of the circle.
                EXPECT_LT(gain, expected * (1 - 20.0 / 360));
                EXPECT_GT(gain, expected * (1 - 26.0 / 360));
            } else if (f < 0.08 || (f > 0.12 && f < 0.2 - 1e-9) || f > 0.3 + 1e-9) {
                EXPECT_DOUBLE_EQ(gain, expected) << f;
            }
        }
    }
}
