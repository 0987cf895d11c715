/*
 * Checks window weights and their use on image regions against answers reached another way: worked
 * out by hand, computed from formulas in long double, or printed by scipy in a child process.
 * Weights are periodic, so index k runs from 0 to n - 1 and sample n would begin the next period.
 * A region is {left, top, right, bottom} with right and bottom excluded, and its pixel is weighted
 * by its column weight and then its row weight. EveryWindow supplies the choices that the formula
 * test and the product test both walk through. Comparisons are exact where two routes must round
 * alike, and use a small tolerance where the arithmetic differs.
 */
#include "fft/Window.h"

#include "base/ThreadPool.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace {
// Assigning a single number to the array fills all its elements, so each windowed output is just
// the value times the two weights.
Array2D<int> Constant(int w, int h, int value)
{
    Array2D<int> a(w, h);
    a = value;
    return a;
}
}  // namespace

TEST(Window, PeriodicHammingEndsAtPointZeroEightAndPeaksAtCentre)
{
    // The weight is 0.54 - 0.46 * cos(2 * pi * k / n). For n = 4 the cosines are 1, 0, -1, 0,
    // which gives 0.08, 0.54, 1 and 0.54. Index 3 mirrors index 1, and the second 0.08 would only
    // come at k = 4.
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
    // Row 0 has row weight 0.08 and row 2 has row weight 1. So out[0][1] is 100 * 0.54 * 0.08 =
    // 4.32, while out[2][1] is 100 * 0.54 * 1 = 54.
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
    // The values run from -20 to 14, so negative samples have to survive the conversion to float
    // too.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) channel[y][x] = 10 * y + x - 20;
    // The output starts larger than the region, so the call has to give it the region's own size.
    // Columns 1 to 3 and rows 2 to 3 make it 3 x 2.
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
    // In turn: a left edge below zero, a right edge one past the width, a bottom above the top,
    // and a right edge left of the left edge.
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
                    // The reference is made inside its own block so that the thread limit is gone
                    // before the call under test runs. A limit still in force there would leave
                    // the threaded path untried.
                    const ThreadLimit one(1);
                    WindowRegion(channel, region, window, copy);
                    ForwardTransform2D({nullptr, centred, 1}, copy, expected);
                }
                // A size that matches none of the regions shows that the call resizes its output.
                Array2D<ComplexFlt> out(3, 3);
                ForwardTransformRegion({nullptr, centred, 0}, channel, region, window, out);
                ASSERT_EQ(out.width, region.Width());
                ASSERT_EQ(out.height, region.Height());
                // memcmp compares the stored bits, so even 0.0 against -0.0 counts as a
                // difference. That is stricter than ==, and a change in the order of the
                // arithmetic can be enough to fail it.
                EXPECT_EQ(
                    std::memcmp(out.data, expected.data, out.ElementCount() * sizeof(ComplexFlt)),
                    0)
                    << region.left << "," << region.top << " " << region.Width() << " x "
                    << region.Height() << " centred " << centred << " window " << int(window);
            }
    // The right edge of 334 is one past the channel's width of 333. The size and the marked
    // element must both survive, so the region has to be checked before the output is resized or
    // written.
    Array2D<ComplexFlt> kept(2, 2);
    kept[1][1] = ComplexFlt(5, 6);
    EXPECT_THROW(
        ForwardTransformRegion({}, channel, Rect{0, 0, 334, 10}, WindowFunction::Hamming, kept),
        std::invalid_argument);
    EXPECT_EQ(kept.width, 2);
    EXPECT_EQ(kept[1][1], ComplexFlt(5, 6));
}

namespace {
// Each window written out from its formula in long double, apart from the
// code under test.
long double ReferenceWeight(const WindowChoice& c, int k, int n)
{
    const long double pi = 3.141592653589793238462643383279502884L;
    // half stays fractional for odd lengths: n = 3 gives 1.5, so no sample falls on the centre and
    // the peak value itself is not reached.
    const long double x = 2 * pi * k / n, half = n / 2.0L, p = c.parameter;
    // Sums a0 - a1 * cos(x) + a2 * cos(2x) - ..., with the sign flipping after each term. The
    // coefficients are therefore all passed as positive numbers: {0.54, 0.46} at x = 0 gives 0.08.
    auto cosines = [x](std::initializer_list<long double> a) {
        long double w = 0, sign = 1;
        int j = 0;
        for (long double aj : a) w += sign * aj * std::cos(j++ * x), sign = -sign;
        return w;
    };
    // Power series of the modified Bessel function I0, where each term is the one before times (v
    // / 2)^2 / m^2. For v = 2 the terms are 1, 1, 1/4, 1/36 and so on, about 2.28 in total. For
    // the arguments used here the terms have shrunk to nothing long before the loop ends.
    auto besselI0 = [](long double v) {
        long double term = 1, sum = 1;
        for (int m = 1; m < 400; ++m) term *= (v / 2) * (v / 2) / (m * m), sum += term;
        return sum;
    };
    switch (c.kind) {
    case WindowFunction::Rectangular:
        return 1;
    case WindowFunction::Hamming:
        return cosines({0.54L, 0.46L});
    case WindowFunction::Hann:
        return cosines({0.5L, 0.5L});
    case WindowFunction::Blackman:
        return cosines({0.42L, 0.5L, 0.08L});
    case WindowFunction::BlackmanHarris:
        return cosines({0.35875L, 0.48829L, 0.14128L, 0.01168L});
    case WindowFunction::Nuttall:
        return cosines({0.3635819L, 0.4891775L, 0.1365995L, 0.0106411L});
    case WindowFunction::Flattop:
        return cosines({0.21557895L, 0.41663158L, 0.277263158L, 0.083578947L, 0.006947368L});
    case WindowFunction::Welch:
        // A parabola that is 0 at k = 0 and 1 at the centre. For n = 4 and k = 1 it gives 1 -
        // (1/2)^2 = 0.75.
        return 1 - std::pow((k - half) / half, 2);
    case WindowFunction::Tukey: {
        // Cosine tapers over alpha * n / 2 samples at each end.
        const long double taper = p * n / 2, fromEnd = std::min<long double>(k, n - k);
        // This test must come before the division. With alpha 0 the taper is 0 and each sample
        // returns 1 here, so nothing is divided by zero. With alpha 0.5 and n = 8 the taper is 2
        // samples, and k = 1 gives 0.5.
        if (fromEnd >= taper) return 1;
        return 0.5L * (1 - std::cos(pi * fromEnd / taper));
    }
    case WindowFunction::Kaiser:
        // At k = 0 the square root is 0, which leaves 1 / I0(beta), the smallest weight. At the
        // centre the two Bessel values are equal and the weight is 1.
        return besselI0(p * std::sqrt(1 - std::pow(2.0L * k / n - 1, 2))) / besselI0(p);
    case WindowFunction::Gaussian:
        // Sigma is measured in half-lengths of the window, so the weight at k = 0 is exp(-0.5 /
        // sigma^2) whatever n is.
        return std::exp(-0.5L * std::pow((k - half) / (p * half), 2));
    }
    return 0;
}

std::vector<WindowChoice> EveryWindow()
{
    std::vector<WindowChoice> all;
    // Relies on the enumerators being numbered from 0 without gaps, and on a bare WindowFunction
    // converting to a WindowChoice.
    for (int k = 0; k < kWindowFunctionCount; ++k) all.push_back(WindowFunction(k));
    // The ends of the parameter ranges are where formulas degenerate: Tukey with 0 is flat and
    // with 1 equals Hann, and Kaiser with 0 is flat.
    for (double alpha : {0.0, 0.25, 1.0}) all.push_back({WindowFunction::Tukey, alpha});
    for (double beta : {0.0, 3.0, 14.0}) all.push_back({WindowFunction::Kaiser, beta});
    for (double sigma : {0.2, 1.5}) all.push_back({WindowFunction::Gaussian, sigma});
    return all;
}
}  // namespace

TEST(Window, EveryWindowFollowsItsPeriodicFormula)
{
    for (const WindowChoice& c : EveryWindow())
        for (int n : {1, 2, 3, 8, 15, 64, 97, 333}) {
            const std::vector<double> w = WindowWeights(c, n);
            ASSERT_EQ(w.size(), std::size_t(n));
            for (int k = 0; k < n; ++k)
                EXPECT_NEAR(w[std::size_t(k)], double(ReferenceWeight(c, k, n)), 1e-13)
                    << WindowChoiceText(c) << " n " << n << " k " << k;
        }
}

// The weighting of every window is sample * wx * wy in double, rounded once;
// Hamming's weights are still HammingWeight's bits.
TEST(Window, WeightedRegionIsTheProductOfRowAndColumnWeights)
{
    Array2D<int> channel(9, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) channel[y][x] = 31 * x - 17 * y + 5;
    // The region is 7 wide and 5 high. With unequal sides, swapping the row and column weights
    // would show.
    const Rect region{1, 1, 8, 6};
    for (const WindowChoice& c : EveryWindow()) {
        Array2D<ComplexFlt> out;
        WindowRegion(channel, region, c, out);
        const std::vector<double> wx = WindowWeights(c, 7), wy = WindowWeights(c, 5);
        // The comparison is exact, so the expected value must multiply in the same order: sample,
        // column weight, row weight. Another grouping could round differently in the last bit.
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 7; ++j)
                ASSERT_EQ(out[i][j], ComplexFlt(float(double(channel[1 + i][1 + j]) *
                                                      wx[std::size_t(j)] * wy[std::size_t(i)]),
                                                0.0f))
                    << WindowChoiceText(c);
    }
    for (int n : {1, 4, 97})
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(WindowWeights(WindowFunction::Hamming, n)[std::size_t(k)],
                      HammingWeight(k, n));
}

TEST(Window, ChoicesReadAndPrintAsNameAndNumber)
{
    const struct {
        const char* text;
        WindowFunction kind;
        double parameter;
        const char* printed;
    } good[] = {
        {"hamming", WindowFunction::Hamming, 0, "hamming"},
        {"blackman-harris", WindowFunction::BlackmanHarris, 0, "blackman-harris"},
        {"kaiser:8.6", WindowFunction::Kaiser, 8.6, "kaiser:8.6"},
        {"kaiser", WindowFunction::Kaiser, 8.6, "kaiser:8.6"},
        {"tukey:0", WindowFunction::Tukey, 0, "tukey:0"},
        {"tukey:1", WindowFunction::Tukey, 1, "tukey:1"},
        {"gaussian:0.1", WindowFunction::Gaussian, 0.1, "gaussian:0.1"},
    };
    for (const auto& g : good) {
        WindowChoice c;
        EXPECT_EQ(ParseWindowChoice(g.text, c), "") << g.text;
        EXPECT_EQ(c.kind, g.kind) << g.text;
        // The table's 0 for windows without a number is only a filler, so the parameter is
        // compared just for kinds that take one. A bare "kaiser" must come back with 8.6 filled
        // in.
        if (WindowTakesParameter(c.kind)) {
            EXPECT_EQ(c.parameter, g.parameter) << g.text;
        }
        EXPECT_EQ(WindowChoiceText(c), g.printed);
    }
    // One third has no finite decimal form, so the printed text must carry enough digits to read
    // back as the very same double.
    const WindowChoice odd{WindowFunction::Kaiser, 1.0 / 3.0};
    WindowChoice back;
    EXPECT_EQ(ParseWindowChoice(WindowChoiceText(odd), back), "");
    EXPECT_EQ(back.parameter, odd.parameter);

    const struct {
        const char* text;
        const char* why;
    } bad[] = {
        {"hanning", "one of rectangular|hamming|hann|"},
        {"", "one of"},
        {"hann:2", "the hann window takes no number"},
        {"tukey:1.5", "the tukey number must lie in 0 .. 1"},
        {"tukey:-0.1", "the tukey number must lie in 0 .. 1"},
        {"kaiser:101", "the kaiser number must lie in 0 .. 100"},
        {"gaussian:0", "the gaussian number must lie in 0 (excluded) .. 100"},
        {"kaiser:", "a number is expected after kaiser:"},
        {"kaiser:8x", "a number is expected after kaiser:"},
        {"kaiser:nan", "a number is expected after kaiser:"},
    };
    for (const auto& b : bad) {
        // No entry in the table names Welch, so a kind that is still Welch afterwards shows that a
        // refused text left the caller's choice alone.
        WindowChoice c{WindowFunction::Welch};
        EXPECT_NE(ParseWindowChoice(b.text, c).find(b.why), std::string::npos)
            << b.text << ": " << ParseWindowChoice(b.text, c);
        EXPECT_EQ(c.kind, WindowFunction::Welch) << b.text;
    }
}

// The table brackets the limit along one axis: a smallest weight of 0.08 (Hamming) is still
// accepted, and one of 0.044 (Gaussian 0.4) is refused. Windows that reach zero at the border are
// refused as well, since a zero weight cannot be divided out.
TEST(Window, DividesOutOnlyWhereEveryWeightIsLargeEnough)
{
    const struct {
        WindowChoice window;
        int width, height;
        bool dividesOut;
    } cases[] = {
        {WindowFunction::Rectangular, 1, 1, true},
        {WindowFunction::Hamming, 1, 1, true},
        {WindowFunction::Hamming, 640, 3, true},
        {WindowFunction::Hann, 64, 64, false},  // zero at the border
        {WindowFunction::Blackman, 64, 64, false},
        {WindowFunction::Welch, 64, 64, false},
        {{WindowFunction::Tukey, 0.0}, 64, 64, true},
        {{WindowFunction::Tukey, 0.5}, 64, 64, false},
        {{WindowFunction::Kaiser, 2.0}, 64, 64, true},     // 1 / I0(2) = 0.44
        {{WindowFunction::Kaiser, 8.6}, 64, 64, false},    // 1 / I0(8.6) = 0.0006
        {{WindowFunction::Gaussian, 1.0}, 64, 64, true},   // exp(-1/2) = 0.61
        {{WindowFunction::Gaussian, 0.4}, 64, 64, false},  // exp(-3.125) = 0.044
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowDividesOut(c.window, c.width, c.height), c.dividesOut)
            << WindowChoiceText(c.window) << " " << c.width << " x " << c.height;
}

// The weights are those of the numerical library most analyses use, asked
// for the periodic window of each length.
TEST(Window, WeightsMatchThoseOfScipy)
{
    const struct {
        WindowChoice window;
        const char* scipyName;  // %s takes the window's half-length n / 2
    } windows[] = {
        {WindowFunction::Hamming, "'hamming'"},
        {WindowFunction::Hann, "'hann'"},
        {WindowFunction::Blackman, "'blackman'"},
        {WindowFunction::BlackmanHarris, "'blackmanharris'"},
        {WindowFunction::Nuttall, "'nuttall'"},
        {WindowFunction::Flattop, "'flattop'"},
        {{WindowFunction::Tukey, 0.3}, "('tukey', 0.3)"},
        {{WindowFunction::Kaiser, 8.6}, "('kaiser', 8.6)"},
        {{WindowFunction::Gaussian, 0.4}, "('gaussian', 0.4 * n / 2)"},
    };
    const int lengths[] = {2, 3, 8, 15, 97};
    // Exit code 77 is reserved for a missing scipy and becomes a skip below. Other non-zero codes
    // fail the test, including the shell's own code when the interpreter cannot be started.
    std::string script = "import sys\ntry:\n    from scipy.signal import get_window\n"
                         "except ImportError:\n    sys.exit(77)\n";
    // Prints one line for each pair of window and length, in the order the reading loop expects.
    // scipyName is pasted in as a Python expression, so the Gaussian entry can use the script's n
    // to turn sigma into samples. repr prints enough digits to restore each double exactly.
    for (const auto& w : windows)
        for (int n : lengths)
            script += "n = " + std::to_string(n) + "\nprint(' '.join(repr(float(v)) for v in " +
                      "get_window(" + w.scipyName + ", n)))\n";
    // The script sits between double quotes on a shell command line, so it must not contain double
    // quotes, dollar signs or backquotes. That is why its own strings use single quotes.
    FILE* pipe = popen(("/usr/bin/python3 -c \"" + script + "\" 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    // The output is read to its end first. Closing the pipe earlier could end the child in the
    // middle of a write and spoil its exit status.
    const int status = pclose(pipe);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no scipy";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::istringstream lines(output);
    for (const auto& w : windows)
        for (int n : lengths) {
            std::string line;
            ASSERT_TRUE(std::getline(lines, line));
            std::istringstream values(line);
            for (double ours : WindowWeights(w.window, n)) {
                double theirs = 0;
                ASSERT_TRUE(values >> theirs);
                EXPECT_NEAR(ours, theirs, 1e-12) << WindowChoiceText(w.window) << " n " << n;
            }
        }
}

// A region that is itself a plane gives the plane back; the mean alone is its
// mean; the trend is measured over the region only.
TEST(Window, TrendsAreTheLeastSquaresMeanAndPlaneOfTheRegion)
{
    Array2D<int> channel(13, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x) channel[y][x] = 1000 + 7 * x - 3 * y;
    // Were this pixel counted by mistake, it would throw the mean and both slopes far off.
    channel[0][0] = 1 << 30;  // outside the region
    const Rect region{2, 1, 2 + 10, 1 + 7};
    const PlaneTrend plane = FitTrend(channel, region, Detrend::Plane);
    // At the region's centre (x 4.5, y 3 of the region): 1000 + 7 * 6.5 - 3 * 4.
    EXPECT_NEAR(plane.mean, 1000 + 7 * 6.5 - 3 * 4.0, 1e-9);
    EXPECT_NEAR(plane.slopeX, 7.0, 1e-12);
    EXPECT_NEAR(plane.slopeY, -3.0, 1e-12);
    const PlaneTrend mean = FitTrend(channel, region, Detrend::Mean);
    // Slopes are taken about the region's centre, where their contributions to the mean cancel.
    // The mean is therefore the same with or without them, here 1033.5.
    EXPECT_EQ(mean.mean, plane.mean);
    EXPECT_EQ(mean.slopeX, 0.0);
    EXPECT_EQ(FitTrend(channel, region, Detrend::None), PlaneTrend());
    // One row or column has no slope across it.
    const PlaneTrend row = FitTrend(channel, Rect{2, 4, 12, 5}, Detrend::Plane);
    EXPECT_NEAR(row.slopeX, 7.0, 1e-12);
    EXPECT_EQ(row.slopeY, 0.0);

    // Taken away before the weighting: the plane leaves nothing behind.
    for (const WindowChoice& window : {WindowChoice(), WindowChoice(WindowFunction::Hann)}) {
        Array2D<ComplexFlt> out;
        WindowRegion(channel, region, window, out, &plane);
        for (int i = 0; i < out.height; ++i)
            for (int j = 0; j < out.width; ++j) ASSERT_NEAR(out[i][j].real(), 0.0f, 1e-9);
    }
    // The right edge of 14 is one past the width, and the region is checked for the mean alone as
    // well.
    EXPECT_THROW(FitTrend(channel, Rect{0, 0, 14, 9}, Detrend::Mean), std::invalid_argument);
}
