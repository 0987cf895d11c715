/*
 * Checks the mapping of integer and float samples to display levels 0 to 255. Most tests pass a
 * list of samples through MapInts or MapFloats, which lay it out as one row, map it with a
 * selection that covers everything and return the levels as a list. Expected levels are either
 * worked out by hand or come from ReferenceLevels, which builds its own thresholds and searches
 * them. The last two tests call the mapping directly, because there the selection, the
 * destination's size and its earlier content matter.
 */
#include "color/ColorTable.h"
#include "model/recttools.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

namespace {

// Left, top, right, bottom. Right and bottom are exclusive, so INT_MAX covers an array of whatever
// size a test passes.
const int kAll[4] = {0, 0, INT_MAX, INT_MAX};  // a selection that dims nothing

// The order is kept, so result i belongs to sample i. One long row also lets a single call run
// over many samples side by side.
template <class T> Array2D<T> Row(const std::vector<T>& values)
{
    Array2D<T> a(int(values.size()), 1);
    for (int x = 0; x < a.width; ++x) a[0][x] = values[std::size_t(x)];
    return a;
}

// Reads row by row and widens to int, so a plane compares directly with a list of expected levels.
std::vector<int> Levels(const Array2D<unsigned char>& plane)
{
    std::vector<int> out;
    for (int y = 0; y < plane.height; ++y)
        for (int x = 0; x < plane.width; ++x) out.push_back(plane[y][x]);
    return out;
}

// The plane starts empty and gets its size from the mapping, so no level from an earlier call can
// leak into the result.
std::vector<int> MapInts(const std::vector<int>& values, int w, float gamma, bool absolute = false,
                         ToneScale scale = ToneScale::Linear)
{
    Array2D<unsigned char> plane;
    ToneMapInts(Row(values), w, absolute, kAll[0], kAll[1], kAll[2], kAll[3], plane, gamma, scale);
    return Levels(plane);
}

std::vector<int> MapFloats(const std::vector<float>& values, float w, float gamma,
                           bool absolute = false, ToneScale scale = ToneScale::Linear)
{
    Array2D<unsigned char> plane;
    ToneMapFloats(Row(values), w, absolute, kAll[0], kAll[1], kAll[2], kAll[3], plane, gamma,
                  scale);
    return Levels(plane);
}

// The level search written out the long way, as a reference for the mapping.
struct ReferenceLevels {
    // t[i] is the smallest sample that shows as level i. t[0] is neither set nor read: the search
    // only looks at indices from 1 to 255, and level 0 is what remains when no threshold is
    // reached.
    float t[256];
    ReferenceLevels(double w, float gamma, ToneScale scale = ToneScale::Linear)
    {
        // The display curve raises the ratio to gamma / 2.2, so the thresholds need the inverse
        // exponent. For 2.2f the rounding to float gives exactly 1, a straight line.
        const float e = float(2.2 / double(gamma));
        for (int i = 1; i < 256; ++i) {
            // The threshold lies halfway between two levels, which makes the search round to the
            // nearest. With white 65535 and gamma 2.2, t[128] is 127.5 * 257 = 32767.5, so 32768
            // is the first integer at level 128.
            const double p = std::pow((i - 0.5) * (1.0 / 255), double(e));
            const bool log = scale == ToneScale::Logarithmic && w > 0;
            // The log case solves log1p(v) / log1p(w) = p for v. With w = 255 and gamma 2.2, t[32]
            // is about 0.984 and t[33] about 1.027, so a sample of 1 gets level 32. A white level
            // of zero or less has no usable logarithm here and takes the linear formula.
            t[i] = float(log ? std::expm1(p * std::log1p(w)) : w * p);
        }
    }
    template <class V> int operator()(V v, bool absolute) const
    {
        // Working in double lets INT_MIN be negated without overflow.
        double x = double(v);
        // Written as a negated comparison so that NaN enters this branch too. It becomes 0, or
        // stays NaN when absolute is set, and then fails each comparison below and ends at level
        // 0.
        if (!(x >= 0)) x = absolute ? -x : 0;
        // The level is kept within lo <= level < hi. The 256 candidates halve at each step, so
        // eight comparisons settle it.
        int lo = 0, hi = 256, c = 128;
        do {
            // Floats compare as floats, integers exactly.
            const bool ge = std::is_same_v<V, float> ? float(x) >= t[c] : x >= double(t[c]);
            // Equality counts as reached, so a sample exactly on a threshold gets the higher
            // level. Where several thresholds are equal, the search ends at the highest of them.
            if (ge)
                lo = c;
            else
                hi = c;
            c = (lo + hi) / 2;
        } while (c > lo);
        return lo;
    }
};

}  // namespace

TEST(ToneMap, IntegerLevelsForWhiteAndGamma)
{
    std::vector<int> ramp, expected;
    for (int v = 0; v <= 255; ++v) ramp.push_back(v);
    EXPECT_EQ(MapInts(ramp, 255, 2.2f), ramp);  // linear: identity

    // Samples above white saturate at 255, and negative ones go black unless absolute is set.
    EXPECT_EQ(MapInts({256, 1000, -5}, 255, 2.2f), (std::vector<int>{255, 255, 0}));
    // The magnitude of INT_MIN does not fit an int. It must still saturate at 255 and not stay
    // negative.
    EXPECT_EQ(MapInts({-5, INT_MIN}, 255, 2.2f, true), (std::vector<int>{5, 255}));
    // Gamma 1 brightens the middle: 64 gives 255 * (64/255)^(1/2.2), about 136.04, so 136.
    EXPECT_EQ(MapInts({1, 64, 128, 200, 0, 255}, 255, 1.0f),
              (std::vector<int>{21, 136, 186, 228, 0, 255}));
    EXPECT_EQ(MapInts({256, 32768, 65535, 0}, 65535, 2.2f), (std::vector<int>{1, 128, 255, 0}));
}

TEST(ToneMap, FloatLevelsForWhiteAndGamma)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 0.5 * 255 is 127.5, exactly on a threshold, and goes up to 128.
    EXPECT_EQ(MapFloats({0.25f, 0.5f, 1.0f, 2.0f, 0.0f}, 1.0f, 2.2f),
              (std::vector<int>{64, 128, 255, 255, 0}));
    EXPECT_EQ(MapFloats({0.001f, 0.25f}, 1.0f, 1.0f), (std::vector<int>{11, 136}));
    // NaN of either sign is black with and without absolute, while minus infinity turns from black
    // to white once it is folded.
    EXPECT_EQ(MapFloats({-0.5f, nan, -nan, inf, -inf, -0.0f}, 1.0f, 2.2f),
              (std::vector<int>{0, 0, 0, 255, 0, 0}));
    EXPECT_EQ(MapFloats({-0.5f, nan, -nan, inf, -inf, -0.0f}, 1.0f, 2.2f, true),
              (std::vector<int>{128, 0, 0, 255, 255, 0}));
}

// log(1 + v) / log(1 + white) takes the place of v / white: 0 stays black,
// the white level stays white, and faint values are lifted. The levels are
// round(255 * ratio^(gamma / 2.2)), worked out by hand away from halves.
TEST(ToneMap, LogarithmicScaleKeepsBlackAndWhiteAndLiftsFaintValues)
{
    struct Case {
        double w;
        float gamma;
        std::vector<double> values;
        std::vector<int> levels;
    } cases[] = {
        // ln 2 / ln 256 = 1/8, ln 4 / ln 256 = 1/4
        {255, 2.2f, {0, 1, 3, 255, 256, 100000}, {0, 32, 64, 255, 255, 255}},
        // (1/8)^(1/2.2) = 0.3886, (1/2)^(1/2.2) = 0.7297 (ln 256 / ln 65536)
        {255, 1.0f, {1}, {99}},
        {65535, 1.0f, {0, 255, 65535}, {0, 186, 255}},
        // ln 1.5 / ln 2 = 0.585, ln 31 / ln 1000001 = 0.2486
        {1.0, 2.2f, {0, 0.5, 1, 1e-7}, {0, 149, 255, 0}},
        {1e6, 2.2f, {30, 1e6}, {63, 255}},
    };
    for (const Case& c : cases) {
        std::vector<float> floats(c.values.begin(), c.values.end());
        EXPECT_EQ(MapFloats(floats, float(c.w), c.gamma, false, ToneScale::Logarithmic), c.levels)
            << "W " << c.w << " gamma " << c.gamma;
        // The rows with white 255 and 65535 hold whole numbers and run as integers too. In the row
        // with white 1, a conversion to int would cut 0.5 to 0.
        if (c.w < 1e5 && c.w >= 255) {
            std::vector<int> ints(c.values.begin(), c.values.end());
            EXPECT_EQ(MapInts(ints, int(c.w), c.gamma, false, ToneScale::Logarithmic), c.levels)
                << "W " << c.w << " gamma " << c.gamma;
        }
    }
    // Negative samples fold or go black as on the linear scale.
    EXPECT_EQ(MapInts({-3, -3}, 255, 2.2f, true, ToneScale::Logarithmic),
              (std::vector<int>{64, 64}));
    EXPECT_EQ(MapFloats({-0.5f}, 1.0f, 2.2f, false, ToneScale::Logarithmic), (std::vector<int>{0}));
}

TEST(ToneMap, AgreesWithTheLevelSearchOverManySettings)
{
    // The fixed seed makes a failure repeat with the same samples.
    std::mt19937 rng(7);
    struct Setting {
        double w;
        float gamma;
    } settings[] = {{255, 2.2f},
                    {255, 1.0f},
                    {65535, 2.2f},
                    {1000, 0.3f},
                    {1, 9.0f},
                    {4095, 4.0f},
                    {100000, 0.8f},
                    {-255, 2.2f},
                    {3, 2.2f},
                    {2e9, 1.7f},
                    // Extreme curves: thresholds crowded together or all 0.
                    {1, 1000.0f},
                    {255, 1e-3f},
                    {255, 1e-30f}};
    for (const Setting& s : settings) {
        // The range reaches a fifth and ten units past white on both sides, so saturated and
        // negative samples occur in each setting.
        const double top = std::abs(s.w) * 1.2 + 10;
        std::uniform_real_distribution<double> pick(-top, top);
        std::vector<int> ints;
        std::vector<float> floats;
        for (int i = 0; i < 3000; ++i) {
            // Every third sample is a hundred times smaller, which puts more of them among the
            // dark levels.
            const double v = pick(rng) * (i % 3 == 0 ? 0.01 : 1.0);
            ints.push_back(int(v));
            floats.push_back(float(v));
        }
        for (ToneScale scale : {ToneScale::Linear, ToneScale::Logarithmic}) {
            // Each table is built from the white level in the type that its mapping receives.
            const ReferenceLevels intLevels(int(s.w), s.gamma, scale),
                floatLevels(float(s.w), s.gamma, scale);
            // Values on and beside every threshold, where an off-by-one would show.
            std::vector<int> ints2 = ints;
            std::vector<float> floats2 = floats;
            for (int k = 1; k < 256; ++k) {
                const float t = floatLevels.t[k];
                for (float f : {t, std::nextafter(t, -INFINITY), std::nextafter(t, INFINITY)})
                    floats2.push_back(f);
                // The bound keeps the values below within int. For a threshold of 32767.5 they are
                // 32767, 32768 and 32767 again; for a whole threshold, ceil - 1 supplies the last
                // integer below it.
                const double ti = double(intLevels.t[k]);
                if (std::abs(ti) < 2e9)
                    for (double d : {std::floor(ti), std::ceil(ti), std::ceil(ti) - 1})
                        ints2.push_back(int(d));
            }
            // The special samples, many times over so that whole vectors of
            // them are mapped too.
            const float nan = std::numeric_limits<float>::quiet_NaN();
            for (int i = 0; i < 12; ++i) {
                for (float f : {nan, -nan, float(INFINITY), -float(INFINITY), -0.0f, 0.0f})
                    floats2.push_back(f);
                for (int v : {INT_MIN, INT_MAX, 0, -1}) ints2.push_back(v);
            }
            for (bool absolute : {false, true}) {
                const std::vector<int> gotInts = MapInts(ints2, int(s.w), s.gamma, absolute, scale);
                const std::vector<int> gotFloats =
                    MapFloats(floats2, float(s.w), s.gamma, absolute, scale);
                // ASSERT ends the test at the first wrong sample, and the message names the
                // setting that failed.
                for (std::size_t i = 0; i < ints2.size(); ++i)
                    ASSERT_EQ(gotInts[i], intLevels(ints2[i], absolute))
                        << ints2[i] << " W " << s.w << " gamma " << s.gamma << " log "
                        << (scale == ToneScale::Logarithmic);
                for (std::size_t i = 0; i < floats2.size(); ++i)
                    ASSERT_EQ(gotFloats[i], floatLevels(floats2[i], absolute))
                        << floats2[i] << " W " << s.w << " gamma " << s.gamma << " log "
                        << (scale == ToneScale::Logarithmic);
            }
        }
    }
}

TEST(ToneMap, PixelsOutsideTheSelectionAreHalved)
{
    Array2D<int> source(4, 3);
    source = 200;
    // Halving cuts down: level 1 becomes 0, while 200 becomes 100.
    source[0][0] = 1;
    Array2D<unsigned char> plane;

    // Right and bottom are exclusive, so only columns 1 and 2 of row 1 keep their full level.
    ToneMapInts(source, 255, false, 1, 1, 3, 2, plane, 2.2f);
    EXPECT_EQ(Levels(plane), (std::vector<int>{0, 100, 100, 100,    //
                                               100, 200, 200, 100,  //
                                               100, 100, 100, 100}));

    ToneMapInts(source, 255, false, 0, 0, 4, 3, plane, 2.2f);
    EXPECT_EQ(Levels(plane),
              (std::vector<int>{1, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200}));

    // Empty and unordered selections dim everything.
    for (const Rect& r : {Rect{2, 1, 2, 3}, Rect{3, 2, 1, 0}, Rect{-9, -9, -1, -1}}) {
        // The rectangles have no width, run backwards, or lie wholly off the array. White at half
        // level is 255 / 2 = 127.
        Array2D<float> floats(4, 3);
        floats = 1.0f;
        ToneMapFloats(floats, 1.0f, false, r.left, r.top, r.right, r.bottom, plane, 2.2f);
        EXPECT_EQ(Levels(plane), std::vector<int>(12, 127));
    }
}

TEST(ToneMap, GuardsResizeTheDestinationAndWriteNothing)
{
    Array2D<int> ints(3, 2);
    ints = 100;
    Array2D<float> floats(3, 2);
    floats = 0.5f;
    Array2D<unsigned char> plane(3, 2);

    // The plane already has the right size and holds 77, which neither source would produce (100
    // and 128), so a write by one of the six calls would show.
    plane = 77;
    ToneMapInts(ints, 0, false, 0, 0, 3, 2, plane, 2.2f);
    ToneMapInts(ints, 255, false, 0, 0, 3, 2, plane, 0.0f);
    ToneMapInts(ints, 255, false, 0, 0, 3, 2, plane, -1.0f);
    ToneMapFloats(floats, 0.0f, false, 0, 0, 3, 2, plane, 2.2f);
    ToneMapFloats(floats, 1.0f, false, 0, 0, 3, 2, plane, 0.0f);
    ToneMapFloats(floats, 1.0f, false, 0, 0, 3, 2, plane, -2.2f);
    EXPECT_EQ(Levels(plane), std::vector<int>(6, 77));

    // The size is adjusted even when the white level stops the mapping, so callers can rely on the
    // destination's extents.
    Array2D<unsigned char> fresh(5, 5);
    ToneMapInts(ints, 0, false, 0, 0, 3, 2, fresh, 2.2f);
    EXPECT_EQ(fresh.width, 3);
    EXPECT_EQ(fresh.height, 2);

    const Array2D<int> none;
    ToneMapInts(none, 255, false, 0, 0, 0, 0, fresh, 2.2f);
    EXPECT_EQ(fresh.width, 0);
    EXPECT_EQ(fresh.height, 0);
}
