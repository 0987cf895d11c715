/*
 * Checks how HistogramData sorts layer elements into 512 equal bins, keeps the minimum, maximum
 * and mean, and picks a range for itself. Tests set the window through origin and bin width, count
 * a rectangle with ComputeHistogram and then read the fields. Most expected numbers can be worked
 * out by hand; the last two tests instead compare two ways of counting random layers, whole
 * rectangles against single values and one thread against many. AddValue is called directly only
 * after the step table has been set, by an earlier count or by copying it.
 */
#include "stats/Histogram.h"

#include "base/ThreadPool.h"
#include "model/recttools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace {

template <class T> Array2D<T> Row(const std::vector<T>& values)
{
    Array2D<T> a(int(values.size()), 1);
    for (int x = 0; x < a.width; ++x) a[0][x] = values[std::size_t(x)];
    return a;
}

int TotalInBins(const HistogramData& h) { return std::accumulate(h.count, h.count + 512, 0); }

HistogramData Window(double origin, double binWidth)
{
    HistogramData h;
    h.origin = origin;
    h.binWidth = binWidth;
    return h;
}

}  // namespace

TEST(Histogram, BinsAtEdgesBelowAndAbove)
{
    HistogramData h = Window(0.0, 1.0);
    // Bin 0 takes 0.0 and 0.999, bin 1 both 1.0s and bin 511 takes 511.5. The upper edge is
    // excluded, so 512.0 counts as above, yet it still becomes the maximum, just as -0.001 becomes
    // the minimum.
    const Array2D<float> layer = Row<float>({0.0f, 0.999f, 1.0f, 511.5f, 512.0f, -0.001f, 1.0f});
    h.ComputeHistogram(layer, 0, 0, layer.width, 1);

    EXPECT_EQ(h.count[0], 2);
    EXPECT_EQ(h.count[1], 2);
    EXPECT_EQ(h.count[511], 1);
    EXPECT_EQ(TotalInBins(h), 5);
    EXPECT_EQ(h.above, 1);
    EXPECT_EQ(h.below, 1);
    EXPECT_EQ(h.MaxCount(), 2);
    EXPECT_DOUBLE_EQ(h.minimum, double(-0.001f));
    EXPECT_DOUBLE_EQ(h.maximum, 512.0);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(h.step[k], double(256 >> k));
}

TEST(Histogram, NonUnitBinWidthAndOrigin)
{
    // Bin i is [origin + i * w, origin + (i + 1) * w).
    HistogramData h = Window(-10.5, 0.25);
    const Array2D<int> layer = Row<int>({-11, -10, -9, 0, 118});
    h.ComputeHistogram(layer, 0, 0, layer.width, 1);
    EXPECT_EQ(h.below, 1);
    EXPECT_EQ(h.count[2], 1);   // -10: 0.5 / 0.25
    EXPECT_EQ(h.count[6], 1);   // -9
    EXPECT_EQ(h.count[42], 1);  // 0
    EXPECT_EQ(h.above, 1);      // 118 >= -10.5 + 128
}

TEST(Histogram, StatisticsOverRectangleOfIntAndComplexLayers)
{
    HistogramData h = Window(-10.5, 1.0);
    Array2D<int> ints(4, 3);
    // Rows 0 and 2 keep -1000, so an element read from outside row 1 would show in below and in
    // the minimum. Right and bottom are exclusive: the rectangle 0, 1, 4, 2 holds just the four
    // values 10 to 40.
    ints = -1000;
    for (int x = 0; x < 4; ++x) ints[1][x] = 10 * (x + 1);
    h.ComputeHistogram(ints, 0, 1, 4, 2);
    EXPECT_EQ(h.minimum, 10);
    EXPECT_EQ(h.maximum, 40);
    EXPECT_EQ(h.mean, 25);
    EXPECT_EQ(TotalInBins(h), 4);
    EXPECT_EQ(h.below, 0);

    // A complex element counts its real part and then its imaginary part.
    const Array2D<ComplexFlt> one = Row<ComplexFlt>({ComplexFlt(3, -1)});
    // The same object is reused, so the old maximum of 40 has to give way to 3. With origin -10.5,
    // 3 lands in bin 13 (13.5 rounded down) and -1 in bin 9, and the mean divides by two parts: (3
    // - 1) / 2 = 1.
    h.ComputeHistogram(one, 0, 0, 1, 1);
    EXPECT_EQ(h.minimum, -1);
    EXPECT_EQ(h.maximum, 3);
    EXPECT_EQ(h.mean, 1);
    EXPECT_EQ(h.count[13] + h.count[9], 2);
    EXPECT_EQ(h.count[13], 1);
}

TEST(Histogram, NotANumberGoesToBinZeroAndSpoilsOnlyTheMean)
{
    HistogramData h = Window(-10.5, 1.0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Array2D<float> layer = Row<float>({5.0f, nan, 7.0f});
    h.ComputeHistogram(layer, 0, 0, 3, 1);
    EXPECT_EQ(h.count[0], 1);
    // NaN fails every ordered comparison, so it is neither below nor above the window and moves
    // neither extreme; in the sum it carries through to the mean.
    EXPECT_EQ(h.below + h.above, 0);
    EXPECT_TRUE(std::isnan(h.mean));
    EXPECT_EQ(h.minimum, 5);
    EXPECT_EQ(h.maximum, 7);
}

TEST(Histogram, EmptyOrUnusableInputLeavesStatisticsCleared)
{
    Array2D<int> layer(3, 2);
    layer = 4;
    const Array2D<int> none;
    struct Case {
        const Array2D<int>* layer;
        double binWidth;
        int left, top, right, bottom;
    } cases[] = {
        {&layer, 1.0, 1, 0, 1, 2},   // empty rectangle
        {&layer, 1.0, 3, 0, 0, 2},   // unordered: nothing to count
        {&layer, 1.0, 5, 5, 9, 9},   // wholly outside the layer
        {&layer, 0.0, 0, 0, 3, 2},   // no bin width
        {&layer, -1.0, 0, 0, 3, 2},  // negative bin width
        {&none, 1.0, 0, 0, 3, 2},    // empty layer
    };
    for (const Case& c : cases) {
        HistogramData h = Window(-10.5, c.binWidth);
        h.ComputeHistogram(layer, 0, 0, 3, 2);  // leave something to clear
        h.ComputeHistogram(*c.layer, c.left, c.top, c.right, c.bottom);
        // Origin and bin width are input and survive the call; everything counted goes back to
        // zero.
        EXPECT_EQ(h.origin, -10.5);
        EXPECT_EQ(h.binWidth, c.binWidth);
        EXPECT_EQ(h.minimum, 0);
        EXPECT_EQ(h.maximum, 0);
        EXPECT_EQ(h.mean, 0);
        EXPECT_EQ(h.below + h.above + TotalInBins(h), 0);
        EXPECT_EQ(h.MaxCount(), 0);
    }
}

TEST(Histogram, RectangleReachingOutsideTheLayerIsClipped)
{
    HistogramData h = Window(-10.5, 1.0);
    Array2D<int> layer(3, 2);
    layer = 2;
    layer[1][2] = 8;
    // Clipping leaves all 3 x 2 elements. Five 2s and one 8 sum to 18, and 18 / 6 = 3 shows that
    // the mean divides by the elements counted, not by the area asked for.
    h.ComputeHistogram(layer, -5, -5, 100, 100);
    EXPECT_EQ(TotalInBins(h), 6);
    EXPECT_EQ(h.maximum, 8);
    EXPECT_EQ(h.mean, 3);
}

TEST(Histogram, ValueRoundingUpToTheUpperEdgeStaysInLastBin)
{
    // v < upper, yet v - origin rounds to exactly 512 bins.
    HistogramData h = Window(-432.76706790505335, 1.0);
    const Array2D<int> prime = Row<int>({0});
    // Sets the step table before AddValue is used on its own. The value 0 falls in bin 432, so bin
    // 511 is still empty for the check.
    h.ComputeHistogram(prime, 0, 0, 1, 1);
    const double upper = h.origin + 512 * h.binWidth;
    const double v = 79.23293209494663;
    // These two asserts establish the premise: a plain division would give index 512, one past the
    // last bin, although v is below the upper edge.
    ASSERT_LT(v, upper);
    ASSERT_EQ(v - h.origin, 512.0);
    const int below = h.below;
    h.AddValue(v, upper);
    EXPECT_EQ(h.count[511], 1);
    EXPECT_EQ(h.below, below);
    EXPECT_EQ(h.above, 0);
}

TEST(Histogram, AutoRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The range is spread over width - 20, and the bin width becomes the next power of sqrt(2)
    // strictly above the quotient: 255 / 270 = 0.94 gives 1, while 256 / 256 = 1 exactly gives
    // sqrt(2). The origin then lies 10.5 bins below the minimum.
    struct Case {
        double minimum, maximum;
        int width;
        double binWidth, origin;  // expected
    } cases[] = {
        {0, 255, 290, 1.0, -10.5},
        {0, 256, 276, std::sqrt(2.0), -10.5 * std::sqrt(2.0)},
        {-3, 1021, 276, std::pow(std::sqrt(2.0), 5), -3 - 10.5 * std::pow(std::sqrt(2.0), 5)},
        {0, 0.01, 120, std::pow(std::sqrt(2.0), -26), -10.5 * std::pow(std::sqrt(2.0), -26)},
        // No change: constant values, a plot too narrow, an infinite range.
        {7, 7, 290, 0.5, 3.0},
        {0, 255, 20, 0.5, 3.0},
        {0, inf, 290, 0.5, 3.0},
    };
    for (const Case& c : cases) {
        HistogramData h = Window(3.0, 0.5);
        h.minimum = c.minimum;
        h.maximum = c.maximum;
        h.AutoRange(c.width);
        EXPECT_DOUBLE_EQ(h.binWidth, c.binWidth) << c.maximum << " " << c.width;
        EXPECT_DOUBLE_EQ(h.origin, c.origin) << c.maximum << " " << c.width;
        const double b = (c.maximum - c.minimum) / (c.width - 20);
        if (h.binWidth != 0.5) {
            EXPECT_GT(h.binWidth, b);
            EXPECT_LE(h.binWidth, b * std::sqrt(2.0) * (1 + 1e-12));
        }
    }
}

TEST(Histogram, CountingAgreesWithAddingValuesOneByOne)
{
    std::mt19937 rng(11);
    const double windows[][2] = {
        {-10.5, 1.0},  {-432.76706790505335, 1.0},           {1e6 + 0.3, 0.3},   {-1e-3, 1e-5},
        {-100.0, 0.4}, {-7.25, std::pow(std::sqrt(2.0), 7)}, {12345.678, 3.7e4}, {-3.0, 1.0 / 3.0}};
    for (const auto& window : windows) {
        const double origin = window[0], w = window[1];
        std::uniform_real_distribution<double> pick(origin - 20 * w, origin + 530 * w);
        Array2D<float> layer(61, 7);
        for (int y = 0; y < layer.height; ++y)
            for (int x = 0; x < layer.width; ++x) layer[y][x] = float(pick(rng));
        // Values on and beside bin edges, where a wrong bin would show.
        for (int x = 0; x < layer.width; ++x) {
            // Edge numbers go 0, 9, 18 up to 504 and start again at 0 for x = 57, because 513 = 57
            // * 9.
            const float edge = float(origin + (x * 9 % 513) * w);
            layer[0][x] = edge;
            layer[1][x] = std::nextafter(edge, -INFINITY);
            layer[2][x] = std::nextafter(edge, INFINITY);
        }

        HistogramData counted = Window(origin, w);
        counted.ComputeHistogram(layer, 0, 0, layer.width, layer.height);

        HistogramData added = Window(origin, w);
        for (int k = 0; k < 9; ++k) added.step[k] = counted.step[k];
        // Extremes start from the first element; starting from zero, the window near 1e6 would
        // keep a false minimum of 0.
        added.minimum = added.maximum = layer[0][0];
        const double upper = origin + 512 * w;
        for (int y = 0; y < layer.height; ++y)
            for (int x = 0; x < layer.width; ++x) added.AddValue(layer[y][x], upper);

        for (int i = 0; i < 512; ++i) ASSERT_EQ(counted.count[i], added.count[i]) << i;
        EXPECT_EQ(counted.below, added.below);
        EXPECT_EQ(counted.above, added.above);
        EXPECT_EQ(counted.minimum, added.minimum);
        EXPECT_EQ(counted.maximum, added.maximum);
        // AddValue leaves a running sum in mean, so it is divided here by the 61 * 7 = 427
        // elements. Exact equality relies on both sides adding in the same order, here row by row.
        EXPECT_EQ(counted.mean, added.mean / (layer.width * layer.height));
    }
}

// Counting is shared among threads: counts, extremes and the mean (whose
// floating-point sum depends on its order) must come out as on one thread,
// also when the first value, which starts the extremes, is not a number.
TEST(Histogram, ManyThreadsCountWhatOneThreadCounts)
{
    constexpr int w = 700, h = 300;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> value(-1e4f, 1e6f);
    Array2D<int> ints(w, h);
    Array2D<float> floats(w, h);
    Array2D<ComplexFlt> complexes(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ints[y][x] = int(value(rng));
            floats[y][x] = value(rng) * 1e-3f;
            complexes[y][x] = ComplexFlt(value(rng), value(rng) * 1e-7f);
        }
    Array2D<float> nanFirst = floats;
    nanFirst[0][0] = std::numeric_limits<float>::quiet_NaN();
    nanFirst[h / 2][w / 2] = -0.0f;

    auto same = [](const HistogramData& a, const HistogramData& b) {
        // The floating-point results are compared as bits, since a NaN mean is unequal to itself
        // under == and -0.0 would pass for 0.0.
        return std::memcmp(a.count, b.count, sizeof a.count) == 0 && a.below == b.below &&
               a.above == b.above && std::memcmp(&a.mean, &b.mean, sizeof a.mean) == 0 &&
               std::memcmp(&a.minimum, &b.minimum, sizeof a.minimum) == 0 &&
               std::memcmp(&a.maximum, &b.maximum, sizeof a.maximum) == 0;
    };
    auto check = [&](const auto& layer, double origin, double binWidth, const char* what) {
        for (const Rect r : {Rect{0, 0, w, h}, Rect{13, 7, 650, 290}}) {
            HistogramData single = Window(origin, binWidth), many = single;
            {
                // The limit lasts until the end of this block, so the second count runs without
                // it.
                const ThreadLimit one(1);
                single.ComputeHistogram(layer, r.left, r.top, r.right, r.bottom);
            }
            many.ComputeHistogram(layer, r.left, r.top, r.right, r.bottom);
            EXPECT_TRUE(same(single, many)) << what << " from " << r.left;
            // Guards against two empty histograms agreeing with each other.
            EXPECT_GT(TotalInBins(many), 0) << what;
        }
    };
    check(ints, -5000.0, 1000.0, "ints");
    check(floats, 0.0, 1.5, "floats");
    check(complexes, -3e5, 2000.0, "complex");
    check(nanFirst, -5.0, 1.0, "NaN first");
}
