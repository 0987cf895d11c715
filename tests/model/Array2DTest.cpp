/*
 * Exercises Array2D with int, float and ComplexFlt elements: its storage, its refusal of
 * impossible sizes, its scalar arithmetic, and the free functions that split complex arrays or
 * take their magnitudes. The storage tests compare the raw data and rows pointers, so they pin
 * down when a block is kept as well as what it holds. Many expected values are exact, because the
 * rounding of each element type is part of what is checked.
 */
#include "model/Array2D.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

TEST(Array2D, DefaultIsEmptyAndRowsAddressTheBlock)
{
    Array2D<int> a;
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.rows, nullptr);
    EXPECT_EQ(a.width, 0);
    EXPECT_EQ(a.height, 0);

    a.Resize(3, 2);
    // Rows are packed without padding: at width 3, rows[1] must be data + 3.
    for (int y = 0; y < 2; ++y) EXPECT_EQ(a.rows[y], a.data + y * 3);
}

TEST(Array2D, ResizeToSameExtentsKeepsContentsNewComplexBlockIsZero)
{
    Array2D<int> a(4, 3);
    a = 7;
    // Keeping the old pointer shows that a Resize to equal extents neither moves nor clears the
    // block.
    int* block = a.data;
    a.Resize(4, 3);
    EXPECT_EQ(a.data, block);
    EXPECT_EQ(a.rows[2][3], 7);

    Array2D<ComplexFlt> c(2, 2);
    c = ComplexFlt(5, -5);
    c.Resize(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(c.rows[y][x], ComplexFlt(0, 0));
}

TEST(Array2D, ZeroExtentsMakeOperationsNoOps)
{
    // A zero extent keeps its partner: 0 x 4 stays width 0 and height 4, and assignment must carry
    // both over.
    for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{0, 0}}) {
        Array2D<float> a(w, h);
        EXPECT_EQ(a.width, w);
        EXPECT_EQ(a.height, h);
        a = 1.0f;
        a *= 2.0;
        Array2D<float> b;
        b = a;
        EXPECT_EQ(b.width, w);
        EXPECT_EQ(b.height, h);
    }
}

TEST(Array2D, ImpossibleExtentsThrowAndLeaveTheArrayUsable)
{
    Array2D<ComplexFlt> a(2, 1);
    a = ComplexFlt(1, 2);
    EXPECT_THROW(a.Resize(-1, 5), std::bad_alloc);
    // About 2^62 elements of several bytes each overflow a 64-bit byte count, so a wrapped product
    // must not pass for a small block.
    EXPECT_THROW(a.Resize(INT_MAX, INT_MAX), std::bad_alloc);
    EXPECT_EQ(a.width, 2);
    EXPECT_EQ(a.rows[0][1], ComplexFlt(1, 2));
}

TEST(Array2D, ScalarArithmeticFollowsThePerTypeRoundingRules)
{
    Array2D<int> i(2, 1);
    i.rows[0][0] = -3;
    i.rows[0][1] = 3;
    // The products -1.5 and 1.5 are cut towards zero, giving -1 and 1; rounding down would give -2
    // for the first.
    i *= 0.5;
    EXPECT_EQ(i.rows[0][0], -1);
    EXPECT_EQ(i.rows[0][1], 1);
    i = 7;
    i /= 2.0;
    EXPECT_EQ(i.rows[0][0], 3);

    Array2D<float> f(1, 1);
    f = 1.0f;
    f /= 3.0;
    EXPECT_EQ(f.rows[0][0], float(1.0 / 3.0));

    Array2D<ComplexFlt> c(1, 1);
    c = ComplexFlt(3, -5);
    c /= 2.0;
    EXPECT_EQ(c.rows[0][0], ComplexFlt(1.5f, -2.5f));
    c += ComplexFlt(1, 0);
    EXPECT_EQ(c.rows[0][0], ComplexFlt(2.5f, -2.5f));
    // The factor is rounded to float before the multiplication.
    c = ComplexFlt(1, 1);
    c *= 0.1;
    EXPECT_EQ(c.rows[0][0].real(), 1.0f * 0.1f);
}

TEST(Array2D, CopyAssignmentCopiesElementsAndReusesBlocks)
{
    Array2D<int> src(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) src.rows[y][x] = 10 * y + x;
    // The target starts larger, so the copy has to take over the extents and not just overlay the
    // elements.
    Array2D<int> dst(5, 5);
    dst = src;
    ASSERT_EQ(dst.width, 3);
    ASSERT_EQ(dst.height, 2);
    EXPECT_NE(dst.data, src.data);
    EXPECT_EQ(dst.rows[1][2], 12);

    // The extents match by now, so the second assignment must write into this same block.
    int* block = dst.data;
    src.rows[0][0] = 99;
    dst = src;
    EXPECT_EQ(dst.data, block);
    EXPECT_EQ(dst.rows[0][0], 99);
}

TEST(Array2D, SplitAndAbsComplex)
{
    Array2D<ComplexFlt> c(2, 1);
    c.rows[0][0] = ComplexFlt(3, 4);
    // 1e30 squared is 1e60, far beyond float, yet the magnitude of about 1.41e30 fits; squaring in
    // float would give infinity.
    c.rows[0][1] = ComplexFlt(1e30f, 1e30f);
    Array2D<float> re, im, m;
    SplitComplex(c, re, im);
    EXPECT_EQ(re.rows[0][0], 3.0f);
    EXPECT_EQ(im.rows[0][1], 1e30f);
    AbsComplex(c, m);
    EXPECT_EQ(m.rows[0][0], 5.0f);
    EXPECT_TRUE(std::isfinite(m.rows[0][1]));
    EXPECT_NEAR(m.rows[0][1] / 1e30f, 1.41421356f, 1e-6);
}

// Magnitudes are computed a row at a time without calling hypot; they must
// still be its values, bit for bit, at the extremes of the float range too.
TEST(Array2D, AbsComplexGivesHypotOfEveryElement)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const ComplexFlt cases[] = {{3, -4},           {0, 0},           {-0.0f, 0},     {big, big},
                                {big, -1},         {tiny, tiny},     {tiny, 1e-38f}, {1.1f, 2.3f},
                                {-7e19f, 3e-7f},   {inf, nan},       {nan, -inf},    {nan, 1},
                                {123456.7f, 0.1f}, {1e-20f, 1e-21f}, {-inf, 0}};
    const int n = int(std::size(cases));
    // With 15 cases the width is 46, and row 1 starts one case later than row 0, so each case
    // lands at several different columns, and the odd tail of a row is covered too.
    Array2D<ComplexFlt> c(3 * n + 1, 2);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) c.rows[y][x] = cases[(x + y) % n];
    Array2D<float> m;
    AbsComplex(c, m);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const ComplexFlt z = cases[(x + y) % n];
            const float want = std::hypot(z.real(), z.imag());
            // A NaN equals nothing and its bits may vary, so it is only tested for being NaN. The
            // rest are compared as bytes, which also tells -0.0 from 0.0.
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(m.rows[y][x])) << z;
            else
                EXPECT_EQ(std::memcmp(&m.rows[y][x], &want, sizeof want), 0)
                    << z << " gives " << m.rows[y][x] << ", not " << want;
        }
}
