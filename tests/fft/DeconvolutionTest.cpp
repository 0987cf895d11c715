/*
 * Checks circular convolution and Wiener deconvolution against results that can be worked out
 * independently: an identity, a direct sum in the spatial domain, and a known original. The tests
 * draw on generated pictures and Gaussian kernels, which are the same on each run because the
 * noise starts from a fixed seed. Results are compared either sample by sample or through one
 * root-mean-square figure. The last test covers refused input, telling the kernel errors apart by
 * their message text.
 */
#include "fft/Deconvolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// A picture with edges and texture: blocks of levels with noise on top.
Array2D<float> Picture(int w, int h)
{
    Array2D<float> p(w, h);
    std::uint32_t state = 99;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            // Integer division makes the blocks: x = 15, y = 5 gives (2 + 1) % 3 = 0, so level 0,
            // while x = 7, y = 0 gives level 60. The top four bits of the state add 0 to 3.75.
            p[y][x] =
                float(((x / 7 + y / 5) % 3) * 60 + 20 * std::sin(x * 0.9) * std::cos(y * 0.7)) +
                float(state >> 28) * 0.25f;
        }
    return p;
}

// The peak of 1 sits at size / 2 and the weights are left unnormalised, so a caller comparing with
// Convolve must divide by their sum.
Array2D<float> Gaussian(int size, double sigma)
{
    Array2D<float> g(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = x - size / 2, dy = y - size / 2;
            g[y][x] = float(std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma)));
        }
    return g;
}

// Both arrays must have the extents of a, and at least one sample, since the sum is divided by the
// count.
double RmsDifference(const Array2D<float>& a, const Array2D<float>& b)
{
    double s = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) s += (a[y][x] - b[y][x]) * (a[y][x] - b[y][x]);
    return std::sqrt(s / double(a.width * a.height));
}

TEST(Convolve, ADeltaIsTheIdentityWhereverItsCentreIs)
{
    const Array2D<float> picture = Picture(37, 24);
    for (int size : {1, 3, 4}) {
        Array2D<float> delta(size, size);
        delta = 0.0f;
        delta[size / 2][size / 2] = 2.5f;  // normalised away
        const Array2D<float> out = Convolve(picture, delta);
        EXPECT_LT(RmsDifference(out, picture), 1e-4) << size;
    }
}

TEST(Convolve, AGaussianEqualsTheDirectCircularConvolution)
{
    const int w = 41, h = 30;
    const Array2D<float> picture = Picture(w, h), psf = Gaussian(7, 1.3);
    double sum = 0;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) sum += psf[y][x];
    const Array2D<float> out = Convolve(picture, psf);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double direct = 0;
            // Kernel index 3 is the centre and maps onto the sample itself. Adding h keeps the
            // index from going negative before the remainder: y = 0, j = 6 gives 27, three rows
            // above the top edge, wrapped.
            for (int j = 0; j < 7; ++j)
                for (int i = 0; i < 7; ++i)
                    direct += psf[j][i] / sum * picture[(y - j + 3 + h) % h][(x - i + 3 + w) % w];
            ASSERT_NEAR(out[y][x], direct, 2e-4) << x << "," << y;
        }
}

TEST(WienerDeconvolve, ComesAtLeastTwiceAsCloseToTheOriginalAsTheBlur)
{
    const Array2D<float> original = Picture(64, 48), psf = Gaussian(9, 1.0);
    Array2D<float> blurred = Convolve(original, psf);
    std::uint32_t state = 5;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            state = state * 1664525u + 1013904223u;
            blurred[y][x] += (float(state >> 8) / float(1u << 24) - 0.5f) * 0.2f;  // ±0.1
        }
    const Array2D<float> restored = WienerDeconvolve(blurred, psf, 1e-3);
    EXPECT_LT(RmsDifference(restored, original), 0.5 * RmsDifference(blurred, original));
}

TEST(Psf, UnusablePsfsAndRatiosAreRefused)
{
    const Array2D<float> picture = Picture(16, 12);
    // 17 exceeds the picture's width of 16 while 3 fits its height, so one oversized extent must
    // be enough for refusal.
    Array2D<float> wide(17, 3), zeroSum(3, 3), notANumber(3, 3), empty;
    wide = 1.0f;
    zeroSum = 0.0f;
    zeroSum[0][0] = 1.0f, zeroSum[2][2] = -1.0f;
    notANumber = 1.0f;
    notANumber[1][1] = std::nanf("");
    const struct {
        const Array2D<float>* psf;
        const char* words;
    } cases[] = {{&empty, "empty"},
                 {&wide, "larger than the picture"},
                 {&zeroSum, "add up to 0"},
                 {&notANumber, "not a number"}};
    for (const auto& c : cases) {
        try {
            Convolve(picture, *c.psf);
            // Reached only when Convolve returns without throwing.
            ADD_FAILURE() << c.words;
        } catch (const PsfError& error) {
            EXPECT_NE(std::string(error.what()).find(c.words), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(WienerDeconvolve(picture, Gaussian(3, 1), -1), std::invalid_argument);
    // A transfer prepared for 9 × 8 must not be applied to an 8 × 8 picture.
    EXPECT_THROW(Convolve(Picture(8, 8), PsfTransfer(Gaussian(3, 1), 9, 8)), std::invalid_argument);
}

}  // namespace
