// Taking a periodic pattern out of a picture from the command line: the
// peaks a stripe leaves in the spectrum, the notches inverse puts on them,
// and the mask file that carries them to other spectra.
#include "cli/CliSupport.h"

#include "fileio/TempFolder.h"
#include "fileio/TiffIO.h"
#include "model/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

namespace {
constexpr int kW = 128, kH = 96;
// The stripe: 12 cycles across, 8 up the picture, 20 grey levels high.
constexpr double kStripeX = 12.0, kStripeY = -8.0, kAmplitude = 20.0;
const double kPi = std::acos(-1.0);

double StripePhase(int x, int y) { return 2 * kPi * (kStripeX * x / kW + kStripeY * y / kH); }

// A picture's smooth content, different in each channel: two blobs on a
// gentle bowl. (A straight ramp would not do: rounded to integers, it is a
// sawtooth of one frequency, a pattern of its own.)
double Base(int c, int x, int y)
{
    const auto blob = [x, y](double cx, double cy, double size) {
        return std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / size);
    };
    return 90 + 25 * c + 0.004 * ((x - 70) * (x - 70) + (y - 40) * (y - 40)) +
           (20 + 10 * c) * blob(50, 40, 300) + 15 * blob(100, 70, 150);
}

// The stripe's amplitude in d: twice the size of its Fourier coefficient.
double StripeAmplitude(const Array2D<double>& d)
{
    std::complex<double> sum;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) sum += d[y][x] * std::polar(1.0, -StripePhase(x, y));
    return 2 * std::abs(sum) / (kW * kH);
}

class CliMask : public ::testing::Test {
protected:
    TempFolder folder;
    CliRun Run(const std::string& line) { return RunCli(Words(line), folder.Path("")); }

    // The base picture rounded, and the same with the stripe added, written
    // as "plain.tif" and "striped.tif".
    void WriteStriped(Array2D<int> base[3])
    {
        Array2D<int> striped[3];
        for (int c = 0; c < 3; ++c) {
            base[c].Resize(kW, kH);
            striped[c].Resize(kW, kH);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const double b = Base(c, x, y);
                    base[c][y][x] = int(std::lround(b));
                    striped[c][y][x] =
                        int(std::lround(b + kAmplitude * std::cos(StripePhase(x, y) + 0.7)));
                }
        }
        ASSERT_EQ(
            WriteTiffInt3ch(striped[0], striped[1], striped[2], folder.Path("striped.tif").c_str()),
            0);
        ASSERT_EQ(WriteTiffInt3ch(base[0], base[1], base[2], folder.Path("plain.tif").c_str()), 0);
    }
};
}  // namespace

TEST_F(CliMask, NotchingThePeaksTakesAStripeOutAndLeavesThePicture)
{
    Array2D<int> base[3];
    WriteStriped(base);
    ASSERT_EQ(Run("forward striped.tif -o spectrum.tif").status, 0);

    const CliRun peaks = Run("peaks spectrum.tif --json");
    ASSERT_EQ(peaks.status, 0) << peaks.err;
    const JsonValue found = ParseJson(peaks.out);
    EXPECT_EQ(found["file"].text, "spectrum.tif");
    ASSERT_GE(found["peaks"].items.size(), 1u);
    const JsonValue& strongest = found["peaks"][0];
    EXPECT_NEAR(strongest["fx"].number * kW, kStripeX, 0.5);
    EXPECT_NEAR(strongest["fy"].number * kH, kStripeY, 0.5);
    const std::size_t count = found["peaks"].items.size();
    EXPECT_EQ(Run("peaks spectrum.tif")
                  .out.rfind("spectrum.tif: " + std::to_string(count) +
                                 (count == 1 ? " peak\n" : " peaks\n"),
                             0),
              0u);
    EXPECT_NEAR(strongest["period"].number, 1 / std::hypot(kStripeX / kW, kStripeY / kH), 0.5);

    const CliRun inverse = Run("inverse spectrum.tif --notch-peaks -o clean.tif");
    ASSERT_EQ(inverse.status, 0) << inverse.err;
    Int3chImage clean;
    ASSERT_EQ(LoadTiff(&clean, folder.Path("clean.tif")), 0);
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        Array2D<double> change(kW, kH);
        double squares = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                change[y][x] = clean.layer[c][y][x] - Base(c, x, y);
                const double d = clean.layer[c][y][x] - base[c][y][x];
                squares += d * d;
            }
        EXPECT_LT(StripeAmplitude(change), 0.02 * kAmplitude);
        EXPECT_LT(std::sqrt(squares / (kW * kH)), 1.0);
    }

    // Without a pattern there is nothing to notch: the picture comes back
    // exactly.
    const CliRun plain = Run("forward plain.tif -o plain-spectrum.tif");
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(Run("peaks plain-spectrum.tif").out, "plain-spectrum.tif: 0 peaks\n");
    ASSERT_EQ(Run("inverse plain-spectrum.tif --notch-peaks -o plain-back.tif").status, 0);
    Int3chImage plainBack;
    ASSERT_EQ(LoadTiff(&plainBack, folder.Path("plain-back.tif")), 0);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < kH; ++y)
            ASSERT_TRUE(std::equal(base[c][y], base[c][y] + kW, plainBack.layer[c][y]));

    // The mask mask writes is the one --notch-peaks used: applied from the
    // file it gives the same picture.
    ASSERT_EQ(Run("mask spectrum.tif --find-peaks -o found.mask.json").status, 0);
    const CliRun applied = Run("inverse spectrum.tif --mask found.mask.json -d again");
    ASSERT_EQ(applied.status, 0) << applied.err;
    Int3chImage again;
    ASSERT_EQ(LoadTiff(&again, folder.Path("again/spectrum.tif")), 0);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < kH; ++y)
            ASSERT_TRUE(std::equal(again.layer[c][y], again.layer[c][y] + kW, clean.layer[c][y]));
}
