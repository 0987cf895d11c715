#include "fft/Window.h"

#include "base/ThreadPool.h"

#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
Array2D<int> Constant(int w, int h, int value)
{
    Array2D<int> a(w, h);
    a = value;
    return a;
}
}  // namespace

TEST(Window, PeriodicHammingEndsAtPointZeroEightAndPeaksAtCentre)
{
    EXPECT_DOUBLE_EQ(HammingWeight(0, 4), 0.08);
    EXPECT_DOUBLE_EQ(HammingWeight(2, 4), 1.0);
    EXPECT_DOUBLE_EQ(HammingWeight(1, 4), 0.54);
    EXPECT_DOUBLE_EQ(HammingWeight(3, 4), 0.54);
}

TEST(Window, HammingOnConstantFourByFour)
{
    const Array2D<int> channel = Constant(4, 4, 100);
    Array2D<ComplexFlt> out;
    WindowRegion(channel, Rect{0, 0, 4, 4}, WindowFunction::Hamming, out);
    ASSERT_EQ(out.width, 4);
    ASSERT_EQ(out.height, 4);
    const double row0[4] = {0.64, 4.32, 8, 4.32};
    const double row2[4] = {8, 54, 100, 54};
    for (int j = 0; j < 4; ++j) {
        EXPECT_FLOAT_EQ(out[0][j].real(), float(row0[j])) << j;
        EXPECT_FLOAT_EQ(out[2][j].real(), float(row2[j])) << j;
        EXPECT_EQ(out[0][j].imag(), 0.0f);
    }
    // The product is formed in double and only then rounded to float.
    EXPECT_EQ(out[0][1].real(), float(100.0 * HammingWeight(1, 4) * HammingWeight(0, 4)));
}

TEST(Window, RectangularCopiesTheRegionOnly)
{
    Array2D<int> channel(5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) channel[y][x] = 10 * y + x - 20;
    Array2D<ComplexFlt> out(9, 9);
    WindowRegion(channel, Rect{1, 2, 4, 4}, WindowFunction::Rectangular, out);
    ASSERT_EQ(out.width, 3);
    ASSERT_EQ(out.height, 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(out[i][j], ComplexFlt(float(channel[2 + i][1 + j]), 0));
}

TEST(Window, RegionOutsideTheChannelIsRefused)
{
    const Array2D<int> channel = Constant(4, 4, 1);
    Array2D<ComplexFlt> out;
    for (const Rect& r : {Rect{-1, 0, 3, 3}, Rect{0, 0, 5, 4}, Rect{0, 2, 4, 1}, Rect{2, 0, 1, 4}})
        EXPECT_THROW(WindowRegion(channel, r, WindowFunction::Hamming, out), std::invalid_argument);
}

// Windowing each row just before the transform takes it gives the bits of
// windowing into a copy and transforming that, on one thread or many, for
// regions of every shape; a bad region is refused before anything is touched.
TEST(Window, RegionTransformMatchesWindowingIntoACopy)
{
    Array2D<int> channel(333, 250);
    for (int y = 0; y < channel.height; ++y)
        for (int x = 0; x < channel.width; ++x) channel[y][x] = (x * 37 + y * y * 11) % 256;
    const Rect regions[] = {
        {7, 5, 307, 245},   // inside, even sizes
        {0, 0, 333, 250},   // the whole channel, odd width
        {10, 10, 27, 49},   // prime width, odd height
        {3, 2, 4, 250},     // one column
        {0, 100, 333, 101}  // one row
    };
    for (const Rect& region : regions)
        for (bool centred : {false, true})
            for (WindowFunction window : {WindowFunction::Rectangular, WindowFunction::Hamming}) {
                Array2D<ComplexFlt> copy, expected;
                {
                    const ThreadLimit one(1);
                    WindowRegion(channel, region, window, copy);
                    ForwardTransform2D({nullptr, centred, 1}, copy, expected);
                }
                Array2D<ComplexFlt> out(3, 3);
                ForwardTransformRegion({nullptr, centred, 0}, channel, region, window, out);
                ASSERT_EQ(out.width, region.Width());
                ASSERT_EQ(out.height, region.Height());
                EXPECT_EQ(
                    std::memcmp(out.data, expected.data, out.ElementCount() * sizeof(ComplexFlt)),
                    0)
                    << region.left << "," << region.top << " " << region.Width() << " x "
                    << region.Height() << " centred " << centred << " window " << int(window);
            }
    Array2D<ComplexFlt> kept(2, 2);
    kept[1][1] = ComplexFlt(5, 6);
    EXPECT_THROW(
        ForwardTransformRegion({}, channel, Rect{0, 0, 334, 10}, WindowFunction::Hamming, kept),
        std::invalid_argument);
    EXPECT_EQ(kept.width, 2);
    EXPECT_EQ(kept[1][1], ComplexFlt(5, 6));
}
