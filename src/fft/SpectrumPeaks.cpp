#include "fft/SpectrumPeaks.h"

#include <algorithm>
#include <cmath>

namespace {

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

}  // namespace

std::vector<SpectrumPeak> FindSpectrumPeaks(const Array2D<float>& m,
                                            const PeakSearchOptions& options)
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

std::vector<SpectrumPeak> FindSpectrumPeaks(const Array2D<ComplexFlt>& spectrum,
                                            const PeakSearchOptions& options)
{
    Array2D<float> magnitude;
    AbsComplex(spectrum, magnitude);
    return FindSpectrumPeaks(magnitude, options);
}

std::vector<MaskShape> NotchShapes(const std::vector<SpectrumPeak>& peaks)
{
    std::vector<MaskShape> shapes;
    shapes.reserve(peaks.size());
    for (const SpectrumPeak& peak : peaks) {
        MaskShape notch;
        notch.kind = MaskShapeKind::Spot;
        notch.mode = MaskMode::Stop;
        notch.fx = peak.fx;
        notch.fy = peak.fy;
        notch.radius = peak.radius;
        shapes.push_back(notch);
    }
    return shapes;
}

namespace {
// The magnitudes of the part of a spectrum within `margin` samples of (x, y),
// and where that part starts.
struct MagnitudePatch {
    Array2D<float> m;
    int left = 0, top = 0;
};

MagnitudePatch PatchAround(const Array2D<ComplexFlt>& spectrum, int x, int y, int margin)
{
    MagnitudePatch patch;
    patch.left = std::max(0, x - margin);
    patch.top = std::max(0, y - margin);
    const int right = std::min(spectrum.width, x + margin + 1);
    const int bottom = std::min(spectrum.height, y + margin + 1);
    patch.m.ResizeForOverwrite(right - patch.left, bottom - patch.top);
    for (int row = 0; row < patch.m.height; ++row)
        AbsComplexRow(&spectrum[patch.top + row][patch.left], patch.m.width, patch.m[row]);
    return patch;
}

// The strongest finite sample within `reach` of (x, y) in patch coordinates.
bool StrongestNear(const Array2D<float>& m, int x, int y, int reach, int& bestX, int& bestY)
{
    float best = 0.0f;
    for (int sy = std::max(0, y - reach); sy <= std::min(m.height - 1, y + reach); ++sy)
        for (int sx = std::max(0, x - reach); sx <= std::min(m.width - 1, x + reach); ++sx)
            if (Usable(m[sy][sx]) > best) {
                best = m[sy][sx];
                bestX = sx;
                bestY = sy;
            }
    return best > 0.0f;
}

float PatchMedian(const Array2D<float>& m)
{
    std::vector<float> values;
    values.reserve(m.ElementCount());
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) values.push_back(Usable(m[y][x]));
    return MedianOf(values.data(), values.data() + values.size());
}
}  // namespace

std::optional<SpectrumPeak> PeakNear(const Array2D<ComplexFlt>& spectrum, int x, int y, int reach)
{
    if (x < 0 || y < 0 || x >= spectrum.width || y >= spectrum.height) return std::nullopt;
    reach = std::max(0, reach);
    const MagnitudePatch patch = PatchAround(spectrum, x, y, reach + kMaxSkirt + 1);
    const Array2D<float>& m = patch.m;
    int px = 0, py = 0;
    if (!StrongestNear(m, x - patch.left, y - patch.top, reach, px, py)) return std::nullopt;
    const double v = m[py][px];
    const double floor = std::max(kBackgroundFloor * v, 1e-30);
    const double background = std::max(double(PatchMedian(m)), floor);
    const bool inX = px > 0 && px + 1 < m.width, inY = py > 0 && py + 1 < m.height;
    const double ox = inX ? VertexOffset(m[py][px - 1], v, m[py][px + 1], floor) : 0.0;
    const double oy = inY ? VertexOffset(m[py - 1][px], v, m[py + 1][px], floor) : 0.0;
    SpectrumPeak p;
    p.fx = (patch.left + px - spectrum.width / 2 + ox) / spectrum.width;
    p.fy = (patch.top + py - spectrum.height / 2 + oy) / spectrum.height;
    p.magnitude = v;
    p.prominence = v / background;
    const double f = std::sqrt(p.fx * p.fx + p.fy * p.fy);
    p.period = f > 0 ? 1.0 / f : 0.0;
    p.direction = std::atan2(p.fy, p.fx) * kDegreesPerRadian;
    const double level = std::sqrt(v * background);
    const int skirtX =
        std::max(SkirtLength(m, px, py, 1, 0, level), SkirtLength(m, px, py, -1, 0, level));
    const int skirtY =
        std::max(SkirtLength(m, px, py, 0, 1, level), SkirtLength(m, px, py, 0, -1, level));
    p.radius = std::max((skirtX + 1.0) / spectrum.width, (skirtY + 1.0) / spectrum.height);
    return p;
}
