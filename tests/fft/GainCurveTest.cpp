#include "fft/GainCurve.h"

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
