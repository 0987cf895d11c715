// An inverse that keeps its fractions: a float image that is the unrounded
// inverse with the window divided out, and the integer result its rounding.
#include "fft/Equalizer.h"
#include "fft/transform2d.h"
#include "support/PatternPicture.h"
#include "workspace/Workspace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The inverse worked out the plain way: the spectrum filtered as a whole,
// transformed back, and the real parts divided by the weights in double.
Array2D<float> PlainInverse(const Array2D<ComplexFlt>& spectrum, const SpectrumFilter& filter)
{
    Array2D<ComplexFlt> filtered, back;
    FilterSpectrumInto(filter.equalizer, spectrum, filtered);
    Transform2DOptions options{};
    options.centred = true;
    InverseTransform2D(options, filtered, back);
    const int w = back.width, h = back.height;
    const std::vector<double> wx = WindowWeights(filter.window, w);
    const std::vector<double> wy = WindowWeights(filter.window, h);
    Array2D<float> result(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            result[y][x] =
                float(double(back[y][x].real()) / wx[std::size_t(x)] / wy[std::size_t(y)]);
    return result;
}

int RoundedHalfAway(float v) { return int(std::lround(double(v))); }
}  // namespace

TEST(KeepFractions, FloatResultIsTheUnroundedInverse)
{
    const struct Case {
        const char* name;
        WindowChoice window;
    } cases[] = {{"rectangular", WindowFunction::Rectangular},
                 {"hamming", WindowFunction::Hamming}};
    for (const Case& c : cases) {
        Workspace ws;
        PutPicture(ws, 24, 18);
        ASSERT_TRUE(ws.Forward(Rect{0, 0, 24, 18}, c.window));
        SpectrumFilter filter = ws.Filter();
        filter.equalizer.bandGain[4] = 0.3;  // leaves plenty of fractions
        filter.equalizer.bandGain[6] = 1.7;
        Array2D<ComplexFlt> spectrum[3];
        for (int ch = 0; ch < 3; ++ch)
            spectrum[ch] = ImageCast<Cmplx3chImage>(ws.FrequencyImage())->layer[ch];
        filter.keepFractions = true;
        ASSERT_TRUE(ws.Inverse(filter));

        const auto* result = ImageCast<Flt3chImage>(ws.WorkImage());
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->whiteLevel, 255.0) << c.name;
        double energy = 0.0, fractions = 0.0;
        for (int ch = 0; ch < 3; ++ch) {
            const Array2D<float> plain = PlainInverse(spectrum[ch], filter);
            for (int y = 0; y < 18; ++y)
                for (int x = 0; x < 24; ++x) {
                    const float v = result->layer[ch][y][x];
                    EXPECT_NEAR(v, plain[y][x], 2e-5 * (1 + std::fabs(plain[y][x])))
                        << c.name << " channel " << ch << " at " << x << "," << y;
                    energy += double(v) * v;
                    fractions += std::fabs(v - std::round(v));
                }
        }
        EXPECT_GT(fractions, 24 * 18 * 3 * 0.1) << c.name;
        ASSERT_TRUE(ws.LastRoundTrip());
        EXPECT_NEAR(ws.LastRoundTrip()->resultEnergy, energy, 1e-9 * energy) << c.name;
        EXPECT_FALSE(ws.LastRoundTrip()->hasDifference) << c.name;
    }
}

// Rounding the kept fractions half away from zero gives the integer result
// sample for sample, the trend added back to both; left off, the result is
// the integer image.
TEST(KeepFractions, IntegerResultIsTheFloatResultRounded)
{
    for (Detrend detrend : {Detrend::None, Detrend::Plane}) {
        SpectrumFilter filter;
        filter.equalizer.bandGain[5] = 0.5;
        EXPECT_FALSE(filter.keepFractions);
        Workspace rounding, keeping;
        for (Workspace* ws : {&rounding, &keeping}) {
            PutPicture(*ws, 31, 20);
            ASSERT_TRUE(ws->Forward(Rect{0, 0, 31, 20}, WindowFunction::Hamming, detrend));
            filter.window = ws->Filter().window;
            filter.trend = ws->Filter().trend;
            filter.keepFractions = ws == &keeping;
            ASSERT_TRUE(ws->Inverse(filter));
        }
        const auto* integers = ImageCast<Int3chImage>(rounding.WorkImage());
        const auto* floats = ImageCast<Flt3chImage>(keeping.WorkImage());
        ASSERT_TRUE(integers && floats);
        EXPECT_EQ(keeping.LastRoundTrip()->trendAdded, detrend != Detrend::None);
        int differing = 0;
        for (int ch = 0; ch < 3; ++ch)
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 31; ++x)
                    differing +=
                        RoundedHalfAway(floats->layer[ch][y][x]) != integers->layer[ch][y][x];
        EXPECT_EQ(differing, 0) << "detrend " << int(detrend);
    }
}
