#include "fft/SpectrumPeaks.h"

#include "base/ThreadPool.h"
#include "fft/transform2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Stripe {
    double amplitude;
    double cyclesX, cyclesY;  // whole cycles across the picture (may be fractional)
};

// A textured picture: a gradient, a blob and noise from a fixed generator,
// with stripes added. Its spectrum has the falling background of a real
// picture and the ridge of its borders along the axes.
Array2D<ComplexFlt> TexturedPicture(int w, int h, const std::vector<Stripe>& stripes)
{
    Array2D<ComplexFlt> picture(w, h);
    std::uint32_t state = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const double noise = double(state >> 8) / double(1u << 24) - 0.5;
            const double bx = (x - 0.3 * w) / (0.2 * w), by = (y - 0.6 * h) / (0.25 * h);
            double v = 80 + 30.0 * x / w + 50 * std::exp(-(bx * bx + by * by)) + 20 * noise;
            for (const Stripe& s : stripes)
                v += s.amplitude * std::cos(2 * kPi * (s.cyclesX * x / w + s.cyclesY * y / h));
            picture[y][x] = ComplexFlt(float(v), 0.0f);
        }
    return picture;
}

Array2D<ComplexFlt> CentredSpectrum(const Array2D<ComplexFlt>& picture)
{
    Transform2DOptions options;
    options.centred = true;
    Array2D<ComplexFlt> spectrum;
    ForwardTransform2D(options, picture, spectrum);
    return spectrum;
}

// Distance in samples from the peak to the stripe's frequency or its mirror.
double SampleDistance(const SpectrumPeak& p, const Stripe& s, int w, int h)
{
    const double dx = p.fx * w - s.cyclesX, dy = p.fy * h - s.cyclesY;
    const double mx = p.fx * w + s.cyclesX, my = p.fy * h + s.cyclesY;
    return std::min(std::hypot(dx, dy), std::hypot(mx, my));
}

// The search as its definition reads, one sample at a time and every ring's
// median taken in full: what the pruned search must agree with exactly.
namespace reference {
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
// Rings of the background are this many samples wide along the longer side:
// wide enough for a robust median even near the minimum radius.
constexpr double kRingWidth = 3.0;
// Within this many samples of an axis a candidate is also measured against
// the axis around it, from kLineNear to kLineFar samples away.
constexpr int kAxisBand = 2;
constexpr int kLineNear = 3;
constexpr int kLineFar = 12;
// A peak's skirt is followed this far at most.
constexpr int kMaxSkirt = 8;
// The background is never taken below this fraction of the largest magnitude
// searched, so that the rounding noise of a synthetic picture's empty
// spectrum never counts as a peak.
constexpr double kBackgroundFloor = 1e-5;

struct Geometry {
    int width, height;
    double ringScaleX, ringScaleY;  // sample offsets to ring units

    explicit Geometry(const Array2D<float>& m) : width(m.width), height(m.height)
    {
        const double longer = std::max(width, height);
        ringScaleX = longer / width / kRingWidth;
        ringScaleY = longer / height / kRingWidth;
    }
    int Ring(int x, int y) const
    {
        const double rx = (x - width / 2) * ringScaleX, ry = (y - height / 2) * ringScaleY;
        return int(std::sqrt(rx * rx + ry * ry));
    }
    int RingCount() const { return Ring(0, 0) + 1; }
};

float Usable(float v) { return std::isfinite(v) ? v : 0.0f; }

float MedianOf(float* first, float* last)
{
    if (first == last) return 0.0f;
    float* middle = first + (last - first) / 2;
    std::nth_element(first, middle, last);
    return *middle;
}

// The median magnitude of every ring about zero frequency.
std::vector<float> RingMedians(const Array2D<float>& m, const Geometry& g)
{
    const int rings = g.RingCount();
    std::vector<std::size_t> start(std::size_t(rings) + 1, 0);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) ++start[std::size_t(g.Ring(x, y)) + 1];
    for (int r = 0; r < rings; ++r) start[std::size_t(r) + 1] += start[std::size_t(r)];
    std::vector<float> values(m.ElementCount());
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            values[next[std::size_t(g.Ring(x, y))]++] = Usable(m[y][x]);
    std::vector<float> medians(static_cast<std::size_t>(rings));
    for (int r = 0; r < rings; ++r)
        medians[std::size_t(r)] = MedianOf(values.data() + start[std::size_t(r)],
                                           values.data() + start[std::size_t(r) + 1]);
    return medians;
}

// The median along row y (dx = 1) or column x (dy = 1) around (x, y).
float LineMedian(const Array2D<float>& m, int x, int y, int dx, int dy)
{
    float values[2 * (kLineFar - kLineNear + 1)];
    int n = 0;
    for (int k = kLineNear; k <= kLineFar; ++k) {
        for (int side : {-1, 1}) {
            const int sx = x + side * k * dx, sy = y + side * k * dy;
            if (sx >= 0 && sx < m.width && sy >= 0 && sy < m.height)
                values[n++] = Usable(m[sy][sx]);
        }
    }
    return MedianOf(values, values + n);
}

// Strictly above the neighbours before it in reading order, at least as high
// as those after it: one sample of a flat top counts.
bool IsLocalMaximum(const Array2D<float>& m, int x, int y)
{
    const float v = m[y][x];
    if (!(v > 0) || !std::isfinite(v)) return false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const float n = m[y + dy][x + dx];
            const bool before = dy < 0 || (dy == 0 && dx < 0);
            if (before ? !(v > n) : !(v >= n)) return false;
        }
    return true;
}

// Vertex of the parabola through the logarithms of three samples, as an
// offset from the middle one in samples (within half a sample).
double VertexOffset(double below, double centre, double above, double floor)
{
    const double l0 = std::log(std::max(below, floor)), l1 = std::log(std::max(centre, floor)),
                 l2 = std::log(std::max(above, floor));
    const double curvature = l0 - 2 * l1 + l2;
    if (!(curvature < 0)) return 0.0;
    return std::clamp(0.5 * (l0 - l2) / curvature, -0.5, 0.5);
}

// How many samples from (x, y) in direction (dx, dy) stay at or above level.
int SkirtLength(const Array2D<float>& m, int x, int y, int dx, int dy, double level)
{
    int k = 0;
    while (k < kMaxSkirt) {
        const int sx = x + (k + 1) * dx, sy = y + (k + 1) * dy;
        if (sx < 0 || sx >= m.width || sy < 0 || sy >= m.height || !(m[sy][sx] >= level)) break;
        ++k;
    }
    return k;
}

SpectrumPeak DescribePeak(const Array2D<float>& m, int x, int y, double background, double floor)
{
    const double v = m[y][x];
    SpectrumPeak p;
    const double ox = VertexOffset(m[y][x - 1], v, m[y][x + 1], floor);
    const double oy = VertexOffset(m[y - 1][x], v, m[y + 1][x], floor);
    p.fx = (x - m.width / 2 + ox) / m.width;
    p.fy = (y - m.height / 2 + oy) / m.height;
    p.magnitude = v;
    p.prominence = v / background;
    p.period = 1.0 / std::sqrt(p.fx * p.fx + p.fy * p.fy);
    p.direction = std::atan2(p.fy, p.fx) * kDegreesPerRadian;
    // The skirt ends where the magnitude is halfway down to the background
    // on a logarithmic scale.
    const double level = std::sqrt(v * background);
    const int skirtX =
        std::max(SkirtLength(m, x, y, 1, 0, level), SkirtLength(m, x, y, -1, 0, level));
    const int skirtY =
        std::max(SkirtLength(m, x, y, 0, 1, level), SkirtLength(m, x, y, 0, -1, level));
    p.radius = std::max((skirtX + 1.0) / m.width, (skirtY + 1.0) / m.height);
    return p;
}

// One of each mirrored pair: the half above the middle row, and the right
// half of the middle row.
bool InSearchedHalf(int dx, int dy) { return dy < 0 || (dy == 0 && dx > 0); }

std::vector<SpectrumPeak> ReferencePeaks(const Array2D<float>& m, const PeakSearchOptions& options)
{
    std::vector<SpectrumPeak> peaks;
    if (m.width < 3 || m.height < 3 || options.maxPeaks <= 0) return peaks;
    const Geometry g(m);
    const double minRadius2 = options.minRadius * options.minRadius;
    auto searched = [&](int x, int y) {
        const int dx = x - m.width / 2, dy = y - m.height / 2;
        const double fx = double(dx) / m.width, fy = double(dy) / m.height;
        return InSearchedHalf(dx, dy) && fx * fx + fy * fy > minRadius2;
    };
    float largest = 0.0f;
    for (int y = 1; y < m.height - 1; ++y)
        for (int x = 1; x < m.width - 1; ++x)
            if (searched(x, y)) largest = std::max(largest, Usable(m[y][x]));
    const double floor = std::max(kBackgroundFloor * largest, 1e-30);
    const std::vector<float> rings = RingMedians(m, g);
    for (int y = 1; y < m.height - 1; ++y) {
        for (int x = 1; x < m.width - 1; ++x) {
            if (!searched(x, y) || !IsLocalMaximum(m, x, y)) continue;
            double background = rings[std::size_t(g.Ring(x, y))];
            if (std::abs(y - m.height / 2) <= kAxisBand)
                background = std::max(background, double(LineMedian(m, x, y, 1, 0)));
            if (std::abs(x - m.width / 2) <= kAxisBand)
                background = std::max(background, double(LineMedian(m, x, y, 0, 1)));
            background = std::max(background, floor);
            if (m[y][x] >= options.threshold * background)
                peaks.push_back(DescribePeak(m, x, y, background, floor));
        }
    }
    std::stable_sort(peaks.begin(), peaks.end(), [](const SpectrumPeak& a, const SpectrumPeak& b) {
        return a.prominence > b.prominence;
    });
    if (peaks.size() > std::size_t(options.maxPeaks)) peaks.resize(std::size_t(options.maxPeaks));
    return peaks;
}

}  // namespace reference
}  // namespace

// One stripe, on and between samples, on the axes and off them, on odd and
// even sizes: one peak, within half a sample of the stripe, in the half of
// the spectrum above the middle row, described consistently.
TEST(SpectrumPeaks, FindsOneStripeWithinHalfASample)
{
    const struct {
        int w, h;
        Stripe stripe;
    } cases[] = {
        {128, 96, {6, 20, -15}},    {128, 96, {6, 20.3, 11.4}}, {127, 95, {6, -31.5, 17.5}},
        {128, 96, {10, 0, 24}},     {128, 96, {10, 37, 0}},     {101, 128, {6, 12.2, 40.1}},
        {96, 128, {8, 44.6, -3.2}},
    };
    for (const auto& c : cases) {
        const auto peaks =
            FindSpectrumPeaks(CentredSpectrum(TexturedPicture(c.w, c.h, {c.stripe})));
        ASSERT_EQ(peaks.size(), 1u)
            << c.w << "x" << c.h << " " << c.stripe.cyclesX << "," << c.stripe.cyclesY;
        const SpectrumPeak& p = peaks[0];
        EXPECT_LT(SampleDistance(p, c.stripe, c.w, c.h), 0.5) << c.stripe.cyclesX;
        EXPECT_TRUE(p.fy < 0 || (p.fy * c.h < 0.5 && p.fx > 0)) << p.fx << "," << p.fy;
        EXPECT_NEAR(p.period, 1 / std::hypot(p.fx, p.fy), 1e-9);
        EXPECT_NEAR(p.direction, std::atan2(p.fy, p.fx) * 180 / kPi, 1e-9);
        EXPECT_GE(p.prominence, PeakSearchOptions().threshold);
        EXPECT_GE(p.radius, 1.0 / std::max(c.w, c.h));
        EXPECT_LE(p.radius, 10.0 / std::min(c.w, c.h));
    }
}

TEST(SpectrumPeaks, PlainPicturesAndWeakOrCentralPatternsGiveNone)
{
    EXPECT_TRUE(FindSpectrumPeaks(CentredSpectrum(TexturedPicture(128, 96, {}))).empty());
    EXPECT_TRUE(
        FindSpectrumPeaks(CentredSpectrum(TexturedPicture(64, 64, {{0.3, 10, 7}}))).empty());
    // Inside the minimum radius, however strong.
    PeakSearchOptions options;
    options.minRadius = 0.05;
    EXPECT_TRUE(FindSpectrumPeaks(CentredSpectrum(TexturedPicture(128, 96, {{20, 4, 3}})), options)
                    .empty());
    // A constant picture and one too small to search.
    Array2D<float> flat(32, 32);
    flat = 1.0f;
    EXPECT_TRUE(FindSpectrumPeaks(flat).empty());
    EXPECT_TRUE(FindSpectrumPeaks(Array2D<float>(2, 40)).empty());
    // Values no transform gives are passed over, not trusted.
    Array2D<float> odd(24, 20);
    odd = 1.0f;
    odd[3][5] = std::numeric_limits<float>::quiet_NaN();
    odd[4][6] = std::numeric_limits<float>::infinity();
    odd[2][17] = -5.0f;
    for (const SpectrumPeak& p : FindSpectrumPeaks(odd)) {
        EXPECT_TRUE(std::isfinite(p.fx) && std::isfinite(p.fy));
        EXPECT_TRUE(std::isfinite(p.radius));
    }
}

TEST(SpectrumPeaks, SeveralStripesComeMostProminentFirstUpToTheLimit)
{
    const std::vector<Stripe> stripes = {{4, 30, -10}, {12, -12, -33}, {7, 45, 20}};
    const auto spectrum = CentredSpectrum(TexturedPicture(128, 128, stripes));
    const auto peaks = FindSpectrumPeaks(spectrum);
    ASSERT_EQ(peaks.size(), 3u);
    EXPECT_LT(SampleDistance(peaks[0], stripes[1], 128, 128), 0.5);
    EXPECT_LT(SampleDistance(peaks[1], stripes[2], 128, 128), 0.5);
    EXPECT_LT(SampleDistance(peaks[2], stripes[0], 128, 128), 0.5);

    // The magnitude is all the search needs; the limit keeps the strongest.
    Array2D<float> magnitude;
    AbsComplex(spectrum, magnitude);
    PeakSearchOptions options;
    options.maxPeaks = 2;
    const auto two = FindSpectrumPeaks(magnitude, options);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].fx, peaks[0].fx);
    EXPECT_EQ(two[1].fy, peaks[1].fy);
}

// A click a few samples off a spike, on either of the mirrored pair, lands on
// it between samples as the search places it; near an edge the search box is
// cut, and off the spectrum or on nothing there is no peak.
TEST(SpectrumPeaks, PeakNearAClickSnapsToTheSpike)
{
    const struct {
        int w, h;
        Stripe stripe;
        int offX, offY;  // where the click is, from the spike's nearest sample
        bool mirror;     // the click is at the mirrored spike
    } cases[] = {
        {128, 96, {6, 20.3, 11.4}, 2, -2, false},
        {128, 96, {6, 20.3, 11.4}, -3, 1, true},
        {127, 95, {6, -31.5, 17.5}, 0, 3, false},
        {96, 128, {8, 44.6, -3.2}, 1, 0, true},
    };
    for (const auto& c : cases) {
        const Array2D<ComplexFlt> spectrum = CentredSpectrum(TexturedPicture(c.w, c.h, {c.stripe}));
        const double sign = c.mirror ? -1.0 : 1.0;
        const int x = int(std::lround(c.w / 2 + sign * c.stripe.cyclesX)) + c.offX;
        const int y = int(std::lround(c.h / 2 + sign * c.stripe.cyclesY)) + c.offY;
        const auto peak = PeakNear(spectrum, x, y, 3);
        ASSERT_TRUE(peak) << c.stripe.cyclesX;
        EXPECT_LT(SampleDistance(*peak, c.stripe, c.w, c.h), 0.5) << c.stripe.cyclesX;
        EXPECT_NEAR(std::hypot(peak->fx, peak->fy), 1 / peak->period, 1e-9);
        EXPECT_GE(peak->radius, 1.0 / std::max(c.w, c.h));
        EXPECT_LE(peak->radius, 10.0 / std::min(c.w, c.h));
    }
    const Array2D<ComplexFlt> spectrum = CentredSpectrum(TexturedPicture(64, 48, {}));
    EXPECT_TRUE(PeakNear(spectrum, 0, 47, 3));
    EXPECT_FALSE(PeakNear(spectrum, -1, 10, 3));
    EXPECT_FALSE(PeakNear(spectrum, 10, 48, 3));
    EXPECT_FALSE(PeakNear(Array2D<ComplexFlt>(16, 16), 8, 8, 3));
}

namespace {
// Magnitudes to search: a falling 1/r background with a spread, a ridge
// along the axes and spikes, optionally quantised to a few levels (flat tops
// and ties everywhere), spread over a huge range, or sprinkled with values no
// transform gives.
enum class Texture { Noisy, FewLevels, HugeRange, Broken };

Array2D<float> Magnitudes(int w, int h, Texture texture, std::uint32_t seed)
{
    Array2D<float> m(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const double u = double(seed >> 8) / double(1u << 24);
            const double fx = double(x - w / 2) / w, fy = double(y - h / 2) / h;
            double v = (0.5 + u) / (0.01 + std::sqrt(fx * fx + fy * fy));
            if (x == w / 2 || y == h / 2) v *= 8;
            if (texture == Texture::FewLevels) v = std::floor(4 * u) * (u > 0.2);
            if (texture == Texture::HugeRange) v = std::pow(10.0, 60 * u - 30);
            m[y][x] = float(v);
            if (texture == Texture::Broken && seed % 37 == 0) m[y][x] = -float(v);
            if (texture == Texture::Broken && seed % 53 == 0)
                m[y][x] = (seed & 256) ? std::numeric_limits<float>::quiet_NaN() : HUGE_VALF;
        }
    for (int k = 1; k <= 3; ++k) m[(h / 2) * k / 4][std::min(w - 2, w / 2 + k * w / 9)] = 1e4f;
    return m;
}

void ExpectSamePeaks(const std::vector<SpectrumPeak>& found,
                     const std::vector<SpectrumPeak>& expected)
{
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].fx, expected[i].fx) << i;
        EXPECT_EQ(found[i].fy, expected[i].fy) << i;
        EXPECT_EQ(found[i].magnitude, expected[i].magnitude) << i;
        EXPECT_EQ(found[i].prominence, expected[i].prominence) << i;
        EXPECT_EQ(found[i].radius, expected[i].radius) << i;
    }
}
}  // namespace

// The search rules most maxima out on bounds of their rings' medians before
// it takes any median: whatever the spectrum, the threshold or the thread
// count, it finds exactly what the plain search of every sample finds.
TEST(SpectrumPeaks, TheSearchFindsWhatThePlainSearchFinds)
{
    const struct {
        int w, h;
        Texture texture;
        double threshold;
    } cases[] = {
        {64, 48, Texture::Noisy, 20},      {64, 48, Texture::Noisy, 2},
        {63, 47, Texture::Noisy, 1.2},     {31, 120, Texture::Noisy, 3},
        {200, 9, Texture::Noisy, 1.5},     {3, 3, Texture::Noisy, 0},
        {5, 4, Texture::Noisy, 1},         {48, 48, Texture::FewLevels, 1},
        {47, 33, Texture::FewLevels, 0},   {40, 30, Texture::HugeRange, 20},
        {41, 31, Texture::HugeRange, 1e3}, {64, 48, Texture::Broken, 2},
        {300, 70, Texture::Noisy, 20},     {300, 70, Texture::Noisy, 2.5},
        {259, 41, Texture::HugeRange, 5},  {257, 33, Texture::Broken, 1.5},
    };
    for (const auto& c : cases) {
        const Array2D<float> m = Magnitudes(c.w, c.h, c.texture, 7u + std::uint32_t(c.w));
        PeakSearchOptions options;
        options.threshold = c.threshold;
        options.maxPeaks = 100000;
        const auto expected = reference::ReferencePeaks(m, options);
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << " texture " << int(c.texture) << " threshold "
                     << c.threshold << ": " << expected.size() << " peaks");
        ExpectSamePeaks(FindSpectrumPeaks(m, options), expected);
        ThreadLimit one(1);
        ExpectSamePeaks(FindSpectrumPeaks(m, options), expected);
    }
}

// A complex channel is searched in its magnitudes, and several channels in
// the sum of theirs, without either being made as a picture.
TEST(SpectrumPeaks, ComplexChannelsAreSearchedInTheirMagnitudes)
{
    const std::vector<Stripe> stripes = {{4, 30, -10}, {12, -12, -33}};
    const Array2D<ComplexFlt> red = CentredSpectrum(TexturedPicture(96, 80, stripes));
    const Array2D<ComplexFlt> green = CentredSpectrum(TexturedPicture(96, 80, {{9, 20, 7}}));
    const Array2D<ComplexFlt> blue = CentredSpectrum(TexturedPicture(96, 80, {}));
    PeakSearchOptions options;
    options.threshold = 4;
    Array2D<float> one, sum, channel;
    AbsComplex(red, one);
    ExpectSamePeaks(FindSpectrumPeaks(red, options), reference::ReferencePeaks(one, options));
    sum = one;
    for (const auto* layer : {&green, &blue}) {
        AbsComplex(*layer, channel);
        for (int y = 0; y < sum.height; ++y)
            for (int x = 0; x < sum.width; ++x) sum[y][x] += channel[y][x];
    }
    ExpectSamePeaks(FindSpectrumPeaksOfSum({&red, &green, &blue}, options),
                    reference::ReferencePeaks(sum, options));
    const Array2D<ComplexFlt> smaller(95, 80);
    EXPECT_THROW(FindSpectrumPeaksOfSum({&red, &smaller}, options), std::invalid_argument);
}
