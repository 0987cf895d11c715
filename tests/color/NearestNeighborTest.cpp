/*
 * Checks the index tables that NearestNeighbor builds and the resampling that reads through them.
 * MakeIndex gives the source position for each output position along one axis; Resample sizes the
 * output and copies the element found at the row and column indices. The tests cover shrinking,
 * stretching, large extents, and empty output and source.
 */
#include "color/NearestNeighbor.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

TEST(NearestNeighbor, IndexTables)
{
    // Each entry is where the centre of an output cell falls in the source: (i + 0.5) * source /
    // output, cut down. For 5 to 3 that is 0.83, 2.5 and 4.17, so 0, 2, 4.
    struct Case {
        int source, output;
        std::vector<int> expected;
    } cases[] = {
        {2, 4, {0, 0, 1, 1}}, {4, 2, {1, 3}},     {3, 2, {0, 2}},
        {5, 3, {0, 2, 4}},    {3, 3, {0, 1, 2}}, {1, 3, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // One extra entry holds a marker that must survive the call.
        std::vector<int> table(std::size_t(c.output) + 1, -7);
        NearestNeighbor::MakeIndex(c.source, c.output, table.data());
        EXPECT_EQ(table.back(), -7);  // nothing past the output length
        table.pop_back();
        EXPECT_EQ(table, c.expected) << c.source << " -> " << c.output;
    }
    int untouched = -7;
    NearestNeighbor::MakeIndex(5, 0, &untouched);
    EXPECT_EQ(untouched, -7);
}

TEST(NearestNeighbor, ResamplesBothAxesAndCopiesBitsUnchanged)
{
    Array2D<int> ints(4, 3);
    // Tens give the row and units the column, so a wrong value tells where it was read.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) ints[y][x] = 10 * y + x;
    ints[2][3] = INT_MIN;

    NearestNeighbor down(2, 5);
    Array2D<int> out;
    EXPECT_EQ(down.Resample(ints, out), 0);
    ASSERT_EQ(out.width, 2);
    ASSERT_EQ(out.height, 5);
    // Columns 1, 3; rows 0, 0, 1, 2, 2.
    const int expected[5][2] = {{1, 3}, {1, 3}, {11, 13}, {21, INT_MIN}, {21, INT_MIN}};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(out[y][x], expected[y][x]);

    // Floats are copied, never converted: NaN payloads and negative zero survive.
    const std::uint32_t patterns[4] = {0x7fa00001u, 0xffc12345u, 0x80000000u, 0x3f800000u};
    // The values are compared as bits, because NaN is unequal to itself and negative zero equals
    // zero.
    Array2D<float> floats(2, 2);
    std::memcpy(floats.data, patterns, sizeof patterns);
    for (auto [w, h] : {std::pair{2, 2}, std::pair{4, 4}}) {
        NearestNeighbor nn(w, h);
        Array2D<float> copy;
        nn.Resample(floats, copy);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t bits;
                std::memcpy(&bits, &copy[y][x], sizeof bits);
                // The integer divisions find the source row and column: with h = 4, rows 0 and 1
                // read row 0, rows 2 and 3 read row 1.
                EXPECT_EQ(bits, patterns[(y * 2 / h) * 2 + x * 2 / w]) << w << " " << x << y;
            }
    }
}

TEST(NearestNeighbor, EmptyOutputTouchesNoTable)
{
    NearestNeighbor nn(0, 10);
    // The markers are written after construction, so a table rebuilt by Resample would show. The
    // output still takes its extents of 0 by 10.
    std::fill(nn.xIndex.begin(), nn.xIndex.end(), -7);
    std::fill(nn.yIndex.begin(), nn.yIndex.end(), -7);
    Array2D<int> source(3, 3), out(5, 5);
    source = 1;
    EXPECT_EQ(nn.Resample(source, out), 0);
    EXPECT_EQ(out.width, 0);
    EXPECT_EQ(out.height, 10);
    EXPECT_EQ(nn.xIndex[0], -7);
    EXPECT_EQ(nn.yIndex[0], -7);
}

TEST(NearestNeighbor, LargeOutputExtents)
{
    Array2D<int> source(3, 2);
    // Both rows hold 1, 2, 3, so the first, middle and last output columns must read 1, 2 and 3.
    for (int x = 0; x < 3; ++x) source[0][x] = source[1][x] = x + 1;
    for (int w : {10000, 12345}) {
        NearestNeighbor nn(w, 2);
        Array2D<int> out;
        nn.Resample(source, out);
        ASSERT_EQ(out.width, w);
        EXPECT_EQ(out[1][0], 1);
        EXPECT_EQ(out[1][w / 2], 2);
        EXPECT_EQ(out[1][w - 1], 3);
    }
    NearestNeighbor tall(1, 20000);
    Array2D<int> out;
    tall.Resample(source, out);
    // Shrinking 3 columns to 1 picks the middle one, hence 2.
    EXPECT_EQ(out[19999][0], 2);
}

TEST(NearestNeighbor, EmptySourceGivesZeros)
{
    NearestNeighbor nn(3, 2);
    Array2D<float> none, out;
    // There is no element to copy, yet the output must get its full size and be filled with zeros.
    nn.Resample(none, out);
    ASSERT_EQ(out.width, 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(out[y][x], 0.0f);
}
