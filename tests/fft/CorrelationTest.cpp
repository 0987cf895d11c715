#include "fft/Correlation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace {

// Noise from a fixed generator, smoothed by a 3 × 3 box (circularly): a
// texture whose correlation peak is a few samples wide, as a picture's is.
Array2D<float> Texture(int w, int h, std::uint32_t seed)
{
    Array2D<float> noise(w, h), out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise[y][x] = float(seed >> 8) / float(1u << 24) * 200.0f;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float s = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) s += noise[(y + j + h) % h][(x + i + w) % w];
            out[y][x] = s / 9.0f;
        }
    return out;
}

struct ShiftCase {
    int w, h;
    double dx, dy;
    double foundDx, foundDy;  // as found: a shift past half the picture wraps
};

class KnownShift : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(KnownShift, IsFoundByBothCorrelations)
{
    const ShiftCase c = GetParam();
    const Array2D<float> a = Texture(c.w, c.h, 7);
    const Array2D<float> b = Shift(a, c.dx, c.dy);
    for (const CorrelationResult& r : {CrossCorrelation(a, b), PhaseCorrelation(a, b)}) {
        EXPECT_NEAR(r.dx, c.foundDx, 0.001);
        EXPECT_NEAR(r.dy, c.foundDy, 0.001);
        EXPECT_NEAR(r.peak, 1.0, 0.05);
        ASSERT_EQ(r.surface.width, c.w);
        ASSERT_EQ(r.surface.height, c.h);
        // The surface's highest sample is a whole shift next to the found one.
        int px = 0, py = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if (r.surface[y][x] > r.surface[py][px]) px = x, py = y;
        EXPECT_LE(std::abs(px - c.w / 2 - r.dx), 0.51);
        EXPECT_LE(std::abs(py - c.h / 2 - r.dy), 0.51);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, KnownShift,
    ::testing::Values(ShiftCase{64, 48, 5, -3, 5, -3},            // whole, even sizes
                      ShiftCase{63, 45, 2.3, -1.7, 2.3, -1.7},    // between samples, odd
                      ShiftCase{61, 53, -7.6, 4.25, -7.6, 4.25},  // negative, prime
                      ShiftCase{64, 61, 60.4, 2.5, -3.6, 2.5},    // past half: wrapped
                      ShiftCase{97, 1, 3.3, 0, 3.3, 0}));         // one row

TEST(Correlation, DifferentSizesCompareTheCommonTopLeftRegion)
{
    const Array2D<float> big = Texture(80, 70, 3);
    const Array2D<float> moved = Shift(big, 3.5, -2.25);
    Array2D<float> small(60, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x) small[y][x] = moved[y][x];
    for (const CorrelationResult& r :
         {PhaseCorrelation(big, small), CrossCorrelation(small, big)}) {
        EXPECT_EQ(r.width, 60);
        EXPECT_EQ(r.height, 50);
    }
    const CorrelationResult r = PhaseCorrelation(big, small);
    EXPECT_NEAR(r.dx, 3.5, 0.1);
    EXPECT_NEAR(r.dy, -2.25, 0.1);
}

// A surface handed back to the scratch is filled whole by the next call of
// the same size, as a fresh one would be, and one of another size is left.
TEST(Correlation, AHandedBackSurfaceIsFilledLikeAFreshOne)
{
    const Array2D<float> a = Texture(40, 30, 3), b = Shift(a, 2.5, -1.25);
    const CorrelationResult fresh = CrossCorrelation(a, b);
    CorrelationScratch scratch;
    CorrelationOptions options;
    options.scratch = &scratch;
    scratch.surface = Array2D<float>(40, 30);
    scratch.surface = 1e9f;
    const float* handedBack = scratch.surface.data;
    const CorrelationResult reused = CrossCorrelation(a, b, options);
    EXPECT_EQ(reused.surface.data, handedBack);
    EXPECT_EQ(reused.dx, fresh.dx);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(reused.surface[y][x], fresh.surface[y][x]);
    scratch.surface = Array2D<float>(39, 30);
    const CorrelationResult other = CrossCorrelation(a, b, options);
    EXPECT_EQ(other.surface.width, 40);
    EXPECT_EQ(scratch.surface.width, 39);
}

TEST(Correlation, UnrelatedPicturesHaveALowPeak)
{
    const CorrelationResult r = CrossCorrelation(Texture(64, 64, 1), Texture(64, 64, 2));
    EXPECT_LT(r.peak, 0.3);
}

TEST(Correlation, EmptyAndFlatPicturesAreRefused)
{
    const Array2D<float> texture = Texture(16, 16, 1), empty;
    Array2D<float> flat(16, 16);
    flat = 5.0f;
    EXPECT_THROW(CrossCorrelation(texture, empty), std::invalid_argument);
    EXPECT_THROW(PhaseCorrelation(flat, texture), std::invalid_argument);
    EXPECT_THROW(AutoCorrelation(flat), std::invalid_argument);
    EXPECT_THROW(AutoCorrelation(empty), std::invalid_argument);
}

TEST(AutoCorrelation, PeaksAtTheTexturesPeriod)
{
    // A tile of 9 × 7 repeated over a picture that is no multiple of it.
    const Array2D<float> tile = Texture(9, 7, 11);
    Array2D<float> picture(100, 90);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 100; ++x) picture[y][x] = tile[y % 7][x % 9];
    const Array2D<float> surface = AutoCorrelation(picture);
    EXPECT_FLOAT_EQ(surface[45][50], 1.0f);
    // Away from zero shift, the highest values are at the period's multiples.
    const auto value = [&](int dx, int dy) { return surface[45 + dy][50 + dx]; };
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
            if (dx != 0 || dy != 0) {
                EXPECT_LT(value(dx, dy), value(9, 0));
                EXPECT_LT(value(dx, dy), value(0, 7));
            }
    EXPECT_GT(value(9, 0), 0.8f);
    EXPECT_GT(value(0, 7), 0.8f);
}

TEST(Shift, WholeShiftsMoveSamplesExactlyAndKeepTheMean)
{
    const Array2D<float> a = Texture(31, 20, 5);
    const Array2D<float> b = Shift(a, -4, 3);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 31; ++x) ASSERT_NEAR(b[y][x], a[(y - 3 + 20) % 20][(x + 4) % 31], 1e-3);
    // Between samples there and back is the identity where both extents are
    // odd (an even one's Nyquist frequency cannot move by half a sample);
    // the mean stays.
    const Array2D<float> c = Texture(31, 21, 5);
    const Array2D<float> half = Shift(c, 0.5, -0.25), back = Shift(half, -0.5, 0.25);
    double sc = 0, sh = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 31; ++x) {
            ASSERT_NEAR(back[y][x], c[y][x], 1e-3);
            sc += c[y][x], sh += half[y][x];
        }
    EXPECT_NEAR(sc, sh, 1e-3 * 31 * 21);
}

}  // namespace
