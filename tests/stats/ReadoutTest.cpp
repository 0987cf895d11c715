#include "stats/Readout.h"

#include "fft/Equalizer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
const bool kAllOn[3] = {true, true, true};
}  // namespace

// Frequencies of a centred spectrum on even and odd extents: the zero
// frequency at the integer half, the Nyquist column and row, diagonals.
TEST(Readout, FrequencyOfPositionsOnEvenAndOddSizes)
{
    const double inf = INFINITY;
    struct Case {
        int w, h, x, y;
        double fx, fy, r, period, direction;
    } cases[] = {
        {8, 6, 4, 3, 0, 0, 0, inf, 0},       // zero frequency
        {8, 6, 0, 3, -0.5, 0, 0.5, 2, 180},  // Nyquist column
        {8, 6, 4, 0, 0, -0.5, 0.5, 2, -90},  // Nyquist row, upward
        {8, 6, 6, 5, 0.25, 1 / 3.0, 5 / 12.0, 2.4, 53.130102354},
        {8, 8, 6, 2, 0.25, -0.25, 0.353553391, 2.828427125, -45},  // diagonal
        {8, 8, 0, 0, -0.5, -0.5, 0.707106781, 1.414213562, -135},  // corner
        {5, 7, 2, 3, 0, 0, 0, inf, 0},                             // odd: zero at (2, 3)
        {5, 7, 0, 3, -0.4, 0, 0.4, 2.5, 180},                      // odd: no Nyquist column
        {5, 7, 4, 3, 0.4, 0, 0.4, 2.5, 0},
        {5, 5, 4, 4, 0.4, 0.4, 0.565685425, 1.767766953, 45},  // diagonal, downward
        {1, 1, 0, 0, 0, 0, 0, inf, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.x << ", " << c.y);
        const SpatialFrequency f = FrequencyAt(c.x, c.y, c.w, c.h);
        EXPECT_DOUBLE_EQ(f.fx, c.fx);
        EXPECT_DOUBLE_EQ(f.fy, c.fy);
        EXPECT_NEAR(f.radial, c.r, 1e-9);
        if (std::isinf(c.period))
            EXPECT_TRUE(std::isinf(f.periodDots) && f.IsZero());
        else
            EXPECT_NEAR(f.periodDots, c.period, 1e-9);
        EXPECT_NEAR(f.directionDegrees, c.direction, 1e-8);
    }
}

// The direction is the angle the equalizer's directional mode needs to act
// along this frequency: there it measures the full radial frequency (the
// gain equals the omni-directional one), and at right angles nothing of it.
TEST(Readout, DirectionIsTheEqualizersDirectionalAngle)
{
    EqualizerSettings omni;
    for (int k = 0; k < kBandCount; ++k) omni.bandGain[k] = 1.0 + k;  // gain rises with r
    const int w = 9, h = 6;
    const GainRule omniRule(omni, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const SpatialFrequency f = FrequencyAt(x, y, w, h);
            if (f.IsZero()) continue;
            EqualizerSettings along = omni;
            along.mode = EqualizerMode::Directional;
            along.directionAngle = f.directionDegrees;
            EXPECT_NEAR(GainRule(along, w, h).Gain(x, y), omniRule.Gain(x, y), 1e-9)
                << x << "," << y;
            along.directionAngle = f.directionDegrees + 90;
            EXPECT_NEAR(GainRule(along, w, h).Gain(x, y), 1.0, 1e-9) << x << "," << y;
        }
}

TEST(Readout, SpectrumShowsFrequencyAndShownChannelsMagnitudeAndPhase)
{
    Cmplx3chImage spectrum;
    spectrum.Resize(8, 6);
    spectrum.SetColorSpace(ColorSpaceId::YCrCb);
    spectrum.layer[0][5][6] = ComplexFlt(3.0f, 4.0f);
    spectrum.layer[2][5][6] = ComplexFlt(0.0f, -2.0f);
    const bool noCr[3] = {true, false, true};
    const Readout r = ReadPixel(spectrum, 6, 5, noCr);
    ASSERT_TRUE(r.inside);
    EXPECT_TRUE(r.spectrum);
    EXPECT_DOUBLE_EQ(r.frequency.fx, 0.25);
    ASSERT_EQ(r.channels.size(), 2u);
    EXPECT_EQ(r.channels[0].label, "Y");
    EXPECT_DOUBLE_EQ(r.channels[0].value, 5.0);
    EXPECT_NEAR(r.channels[0].phase, std::atan2(4.0, 3.0), 1e-12);
    EXPECT_EQ(r.channels[1].label, "Cb");
    EXPECT_NEAR(r.channels[1].phase, -M_PI / 2, 1e-12);
    EXPECT_EQ(ReadoutText(r), "(6, 5)  fx 0.25 fy 0.3333 r 0.4167 cycle/dot  period 2.4 dots  "
                              "direction 53.1\u00b0  Y |5| \u22200.927  Cb |2| \u2220-1.571");

    // A one-channel spectrum shows its channel whatever the boxes say (they
    // choose parts there); at zero frequency the period is infinite.
    CmplxImage one;
    one.Resize(5, 7);
    one.layer[0][3][2] = ComplexFlt(-1.0f, 0.0f);
    const bool firstOnly[3] = {true, false, false};
    EXPECT_EQ(ReadoutText(ReadPixel(one, 2, 3, firstOnly)),
              "(2, 3)  fx 0 fy 0 r 0 cycle/dot  period \u221e dots  |1| \u22203.142");
    // A negative zero imaginary part has no sign worth printing.
    one.layer[0][0][0] = ComplexFlt(2.0f, -0.0f);
    EXPECT_EQ(ReadoutText(ReadPixel(one, 0, 0, firstOnly)),
              "(0, 0)  fx -0.4 fy -0.4286 r 0.5862 cycle/dot  period 1.706 dots  direction "
              "-133.0\u00b0  |2| \u22200.000");
}

TEST(Readout, PicturesShowPositionAndChannelValues)
{
    Int3chImage picture;
    picture.Resize(4, 3);
    picture.layer[0][2][1] = 200;
    picture.layer[1][2][1] = -7;
    picture.layer[2][2][1] = 65535;
    EXPECT_EQ(ReadoutText(ReadPixel(picture, 1, 2, kAllOn)), "(1, 2)  R 200  G -7  B 65535");
    const bool onlyGreen[3] = {false, true, false};
    EXPECT_EQ(ReadoutText(ReadPixel(picture, 1, 2, onlyGreen)), "(1, 2)  G -7");

    // A colour space without labels numbers the channels.
    picture.colorSpace = 100;
    EXPECT_EQ(ReadoutText(ReadPixel(picture, 1, 2, onlyGreen)), "(1, 2)  2 -7");

    FltImage grey;
    grey.Resize(2, 2);
    grey.layer[0][1][0] = 0.125f;
    const bool none[3] = {false, false, false};
    EXPECT_EQ(ReadoutText(ReadPixel(grey, 0, 1, none)), "(0, 1)  0.125");
}

// Smaller channels are read where the display takes them from; positions
// outside the image and empty images read nothing.
TEST(Readout, SmallerChannelsAndPositionsOutside)
{
    Flt3chImage img;
    img.Resize(4, 4);
    img.layer[1].Resize(2, 2);
    img.layer[1] = 0.0f;
    img.layer[1][1][0] = 9.0f;        // covers pixels x 0..1, y 2..3 on display
    img.layer[2] = Array2D<float>();  // no samples: reads 0
    const Readout r = ReadPixel(img, 1, 3, kAllOn);
    ASSERT_EQ(r.channels.size(), 3u);
    EXPECT_EQ(r.channels[1].value, 9.0);
    EXPECT_EQ(r.channels[2].value, 0.0);

    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 4}}) {
        EXPECT_FALSE(ReadPixel(img, x, y, kAllOn).inside);
        EXPECT_EQ(ReadoutText(ReadPixel(img, x, y, kAllOn)), "");
    }
    EXPECT_FALSE(ReadPixel(IntImage(), 0, 0, kAllOn).inside);
}

// Each axis scales by its own side: with pixels 0.5 µm wide and 2 µm high,
// fx 0.25 and fy 1/3 cycle/dot are 0.5 and 1/6 cycle/µm.
TEST(Readout, KnownPixelSizeAddsFrequencyPerUnitAndPeriodInUnits)
{
    CmplxImage spectrum;
    spectrum.Resize(8, 6);
    spectrum.pixelSize = {0.5, 2, LengthUnit::Micrometre};
    const bool on[3] = {true, true, true};
    const Readout r = ReadPixel(spectrum, 6, 5, on);
    const SpatialFrequency u = PerUnit(r.frequency, r.pixelSize);
    EXPECT_DOUBLE_EQ(u.fx, 0.5);
    EXPECT_DOUBLE_EQ(u.fy, 1.0 / 6);
    EXPECT_DOUBLE_EQ(u.periodDots, 1.0 / std::hypot(0.5, 1.0 / 6));
    EXPECT_EQ(ReadoutText(r), "(6, 5)  fx 0.25 fy 0.3333 r 0.4167 cycle/dot  period 2.4 dots  "
                              "direction 53.1\u00b0  = fx 0.5 fy 0.1667 r 0.527 cycle/\u00b5m  "
                              "period 1.897 \u00b5m  |0| \u22200.000");
    EXPECT_EQ(ReadoutText(ReadPixel(spectrum, 4, 3, on)),
              "(4, 3)  fx 0 fy 0 r 0 cycle/dot  period \u221e dots  = fx 0 fy 0 r 0 "
              "cycle/\u00b5m  period \u221e \u00b5m  |0| \u22200.000");
}
