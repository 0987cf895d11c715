#include "fft/SpectrumPeaks.h"

#include "base/ThreadPool.h"
#include "base/VectorLoops.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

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
// A ring's samples are first only counted per octave of magnitude (the
// exponent of the float), which bounds its median from below to within a
// factor of two. Only the rings where that bound leaves a local maximum in
// doubt are gathered and their exact median taken. The counts cover this many
// octaves from just below the spectrum's least magnitudes up; what lies below
// them counts as zero and what lies above as their top octave, which keeps
// every bound a true one.
constexpr int kOctaves = 64;

float Usable(float v) { return std::isfinite(v) ? v : 0.0f; }

// The octave of a usable magnitude, 0 for zero, tiny and negative values.
int OctaveOf(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return v > 0.0f ? int(bits >> 23) : 0;
}

// The least magnitude of an octave above 0; no median of the octave lies below it.
double OctaveFloor(int octave)
{
    const std::uint32_t bits = std::uint32_t(octave) << 23;
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return octave > 0 ? double(v) : 0.0;
}

// The octaves counted: bin 0 holds everything below octave base + 1, bin i
// octave base + i, the last bin everything from its octave up.
struct OctaveBins {
    int base = 0;
    int BinOf(float usable) const { return std::clamp(OctaveOf(usable) - base, 0, kOctaves - 1); }
    double Floor(int bin) const { return bin == 0 ? 0.0 : OctaveFloor(base + bin); }
};

struct Geometry {
    int width, height;
    double ringScaleX, ringScaleY;  // sample offsets to ring units

    Geometry(int w, int h) : width(w), height(h)
    {
        const double longer = std::max(width, height);
        ringScaleX = longer / width / kRingWidth;
        ringScaleY = longer / height / kRingWidth;
    }
    // The ring of the sample at offsets (dx, dy) from zero frequency; the
    // same for -dx and -dy.
    int RingAt(int dx, int dy) const
    {
        const double rx = dx * ringScaleX, ry = dy * ringScaleY;
        return int(std::sqrt(rx * rx + ry * ry));
    }
    int Ring(int x, int y) const { return RingAt(x - width / 2, y - height / 2); }
    int RingCount() const { return Ring(0, 0) + 1; }

    // The least |dx| >= 0 whose ring on row dy is above `ring`; width / 2 + 1
    // when there is none. Solved for, then settled on the rings themselves.
    int FirstBeyond(int ring, int dy) const
    {
        const int last = width / 2 + 1;
        const double ry = dy * ringScaleY, reach = double(ring + 1) * (ring + 1) - ry * ry;
        int a = reach <= 0 ? 0 : int(std::min<double>(last, std::sqrt(reach) / ringScaleX));
        while (a > 0 && RingAt(a - 1, dy) > ring) --a;
        while (a < last && RingAt(a, dy) <= ring) ++a;
        return a;
    }
};

// The magnitudes of a spectrum, a stretch of a row at a time or one sample:
// those of a magnitude image as they are, or |z| of a complex channel, or the
// sum of several channels' |z|, made as they are read so that the search
// never holds a picture-sized copy.
class MagnitudeSource {
public:
    int width = 0, height = 0;

    explicit MagnitudeSource(const Array2D<float>& m) : width(m.width), height(m.height), image(&m)
    {
    }
    explicit MagnitudeSource(std::vector<const Array2D<ComplexFlt>*> layers)
        : width(layers[0]->width), height(layers[0]->height), channels(std::move(layers))
    {
    }

    // Samples x0 .. x1 - 1 of row y, from the image or made in `buffer`.
    const float* Read(int y, int x0, int x1, float* buffer) const
    {
        if (image) return &(*image)[y][x0];
        AbsComplexRow(&(*channels[0])[y][x0], x1 - x0, buffer);
        for (std::size_t c = 1; c < channels.size(); ++c)
            AddMagnitudes(*channels[c], y, x0, x1, buffer);
        return buffer;
    }
    float At(int x, int y) const
    {
        float v;
        return *Read(y, x, x + 1, &v);
    }

private:
    const Array2D<float>* image = nullptr;
    std::vector<const Array2D<ComplexFlt>*> channels;

    static void AddMagnitudes(const Array2D<ComplexFlt>& layer, int y, int x0, int x1, float* sum)
    {
        constexpr int kPiece = 256;
        float piece[kPiece];
        for (int x = x0; x < x1; x += kPiece) {
            const int n = std::min(kPiece, x1 - x);
            AbsComplexRow(&layer[y][x], n, piece);
            for (int i = 0; i < n; ++i) sum[x - x0 + i] += piece[i];
        }
    }
};

float MedianOf(float* first, float* last)
{
    if (first == last) return 0.0f;
    float* middle = first + (last - first) / 2;
    std::nth_element(first, middle, last);
    return *middle;
}

// The rows a ring about zero frequency crosses: those with |dy| up to where
// the middle column's ring passes it.
std::pair<int, int> RowsOfRing(const Geometry& g, int ring)
{
    int reach = int(std::min<double>(g.height, (ring + 1) / g.ringScaleY));
    while (reach >= 0 && g.RingAt(0, reach) > ring) --reach;
    while (reach < g.height && g.RingAt(0, reach + 1) <= ring) ++reach;
    return {std::max(0, g.height / 2 - reach), std::min(g.height, g.height / 2 + reach + 1)};
}

// The usable magnitudes of one ring in rows [first, last), gathered from the
// stretches where the ring crosses each.
void GatherRing(const MagnitudeSource& source, const Geometry& g, int ring, int first, int last,
                std::vector<float>& values)
{
    std::vector<float> buffer(std::size_t(g.width));
    const int middle = g.width / 2;
    for (int y = first; y < last; ++y) {
        const int dy = y - g.height / 2;
        const int from = g.FirstBeyond(ring - 1, dy), to = g.FirstBeyond(ring, dy);
        // Left of zero frequency |dx| runs up to middle, right of it to width - 1 - middle.
        const int leftFrom = std::max(from, 1), leftTo = std::min(to, middle + 1);
        const int rightTo = std::min(to, g.width - middle);
        for (const auto& [x0, x1] :
             {std::pair<int, int>(middle - leftTo + 1, middle - leftFrom + 1),
              std::pair<int, int>(middle + from, middle + rightTo)}) {
            if (x1 <= x0) continue;
            const float* v = source.Read(y, x0, x1, buffer.data());
            for (int i = 0; i < x1 - x0; ++i) values.push_back(Usable(v[i]));
        }
    }
}

// The median along row y (dx = 1) or column x (dy = 1) around (x, y).
template <class Magnitudes> float LineMedian(const Magnitudes& m, int x, int y, int dx, int dy)
{
    float values[2 * (kLineFar - kLineNear + 1)];
    int n = 0;
    for (int k = kLineNear; k <= kLineFar; ++k) {
        for (int side : {-1, 1}) {
            const int sx = x + side * k * dx, sy = y + side * k * dy;
            if (sx >= 0 && sx < m.width && sy >= 0 && sy < m.height)
                values[n++] = Usable(m.At(sx, sy));
        }
    }
    return MedianOf(values, values + n);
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
template <class Magnitudes>
int SkirtLength(const Magnitudes& m, int x, int y, int dx, int dy, double level)
{
    int k = 0;
    while (k < kMaxSkirt) {
        const int sx = x + (k + 1) * dx, sy = y + (k + 1) * dy;
        if (sx < 0 || sx >= m.width || sy < 0 || sy >= m.height || !(m.At(sx, sy) >= level)) break;
        ++k;
    }
    return k;
}

// An image read in place, as the helpers above read a source.
struct ImageMagnitudes {
    const Array2D<float>& m;
    int width, height;
    explicit ImageMagnitudes(const Array2D<float>& image)
        : m(image), width(image.width), height(image.height)
    {
    }
    float At(int x, int y) const { return m[y][x]; }
};

SpectrumPeak DescribePeak(const MagnitudeSource& m, int x, int y, double background, double floor)
{
    const double v = m.At(x, y);
    SpectrumPeak p;
    const double ox = VertexOffset(m.At(x - 1, y), v, m.At(x + 1, y), floor);
    const double oy = VertexOffset(m.At(x, y - 1), v, m.At(x, y + 1), floor);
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

// A local maximum of the searched samples: strictly above the neighbours
// before it in reading order and at least as high as those after it (one
// sample of a flat top counts), positive and finite.
struct Candidate {
    int x, y;
    float v;
};

// What a scan of some rows counted: how many samples of each ring lie in
// each octave, and the largest magnitude searched.
struct RingCounts {
    // ring * kOctaves + bin, for the even columns and then for the odd ones
    std::vector<std::uint32_t> counts;
    float largest = 0.0f;
};

// Which samples are searched: one of each mirrored pair (the half above the
// middle row, and the right half of the middle row), beyond the minimum
// radius and off the outermost rows and columns.
struct SearchedArea {
    const Geometry& g;
    double minRadius2;

    bool RowSearched(int y) const { return y >= 1 && y <= std::min(g.height - 2, g.height / 2); }
    bool Beyond(int x, int y) const
    {
        const double fx = double(x - g.width / 2) / g.width,
                     fy = double(y - g.height / 2) / g.height;
        return fx * fx + fy * fy > minRadius2;
    }
    // The searched columns of a searched row: [from, holeFrom) and
    // [holeTo, to), the hole being the columns within the minimum radius.
    struct Spans {
        int from, holeFrom, holeTo, to;
    };
    Spans SpansOf(int y) const
    {
        Spans s;
        s.from = y == g.height / 2 ? std::max(1, g.width / 2 + 1) : 1;
        s.to = g.width - 1;
        s.holeFrom = s.holeTo = s.to;
        // r is least in the middle column and grows away from it, so the
        // columns within the radius are one run, and only where the middle
        // one is.
        if (Beyond(g.width / 2, y)) return s;
        s.holeFrom = s.from;
        while (s.holeFrom < s.to && Beyond(s.holeFrom, y)) ++s.holeFrom;
        s.holeTo = s.holeFrom;
        while (s.holeTo < s.to && !Beyond(s.holeTo, y)) ++s.holeTo;
        return s;
    }
};

// The loops over every sample of a row, built for wider vector registers
// too (see VectorLoops.h); all builds give the same bits.
//
// The ring of each |dx| on a row, int(sqrt(t)) of t = the square of the
// column's offset in ring units plus the row's, without a square root in
// double: the float root is within one of it, squares of whole numbers
// settle it, and the rare t within a hair below a square, where the double
// root may round up to the whole number, is left (-1) for the exact one.
void RingsOfRow(double scaleX, double ry, int n, int* ring)
{
    constexpr double kHair = 1e-12;
    for (int a = 0; a < n; ++a) {
        // Written out as Geometry::RingAt has it (and so known not to be
        // negative, which lets the float root run in vectors).
        const double rx = a * scaleX, t = rx * rx + ry * ry;
        const int k = int(std::sqrt(float(t)));
        const double low = double(k) * k, high = double(k + 1) * (k + 1);
        const int settled = k - int(t < low) + int(t >= high);
        const bool hair =
            ((t < low) & (t >= low * (1 - kHair))) | ((t < high) & (t >= high * (1 - kHair)));
        ring[a] = hair ? -1 : settled;
    }
}

// Where each sample of a row is counted: its ring (of |dx|, from ringOf)
// times kOctaves plus its octave bin, as OctaveBins::BinOf, over bins from
// `base` up.
void CountIndexOfRow(const float* row, const int* ringOf, int middle, int width, int base,
                     std::uint32_t* index)
{
    const auto bin = [base](float v) {
        const float usable = std::fabs(v) <= FLT_MAX ? v : 0.0f;
        std::uint32_t bits;
        std::memcpy(&bits, &usable, sizeof bits);
        const int octave = usable > 0.0f ? int(bits >> 23) : 0;
        return std::uint32_t(std::clamp(octave - base, 0, kOctaves - 1));
    };
    for (int x = 0; x < middle; ++x)
        index[x] = std::uint32_t(ringOf[middle - x]) * kOctaves + bin(row[x]);
    for (int x = middle; x < width; ++x)
        index[x] = std::uint32_t(ringOf[x - middle]) * kOctaves + bin(row[x]);
}

// Marks the local maxima among columns [from, to) of a row (see Candidate).
void MaximaOfRow(const float* up, const float* row, const float* down, int from, int to,
                 unsigned char* isMaximum)
{
    for (int x = from; x < to; ++x) {
        const float v = row[x];
        isMaximum[x] = (v > 0.0f) & (v <= FLT_MAX) & (v > up[x - 1]) & (v > up[x]) &
                       (v > up[x + 1]) & (v > row[x - 1]) & (v >= row[x + 1]) & (v >= down[x - 1]) &
                       (v >= down[x]) & (v >= down[x + 1]);
    }
}

// The largest usable magnitude among columns [from, to) of a row, at least
// `largest` (which is not negative). Compared as the bits of the floats,
// which order non-negative floats as their values.
std::uint32_t LargestBitsOfRow(const std::uint32_t* bits, int from, int to, std::uint32_t most)
{
    for (int x = from; x < to; ++x) {
        // Positive and finite: the bits lie in [1, those of FLT_MAX]; others count as 0.
        const std::uint32_t b = bits[x];
        const std::uint32_t usable = b & -std::uint32_t(b - 1u < 0x7F7FFFFFu);
        most = most > usable ? most : usable;
    }
    return most;
}

float LargestOfRow(const float* row, int from, int to, float largest)
{
    return __builtin_bit_cast(float,
                              LargestBitsOfRow(reinterpret_cast<const std::uint32_t*>(row), from,
                                               to, __builtin_bit_cast(std::uint32_t, largest)));
}

struct RowLoops {
    decltype(&RingsOfRow) rings = RingsOfRow;
    decltype(&MaximaOfRow) maxima = MaximaOfRow;
    decltype(&LargestOfRow) largest = LargestOfRow;
    decltype(&CountIndexOfRow) countIndex = CountIndexOfRow;
};

#if ONDELLE_VECTOR_LOOPS
ONDELLE_AVX2_LOOP void RingsOfRowAvx2(double scaleX, double ry, int n, int* ring)
{
    RingsOfRow(scaleX, ry, n, ring);
}
ONDELLE_AVX2_LOOP void MaximaOfRowAvx2(const float* up, const float* row, const float* down,
                                       int from, int to, unsigned char* m)
{
    MaximaOfRow(up, row, down, from, to, m);
}
ONDELLE_AVX2_LOOP float LargestOfRowAvx2(const float* row, int from, int to, float largest)
{
    return LargestOfRow(row, from, to, largest);
}
ONDELLE_AVX2_LOOP void CountIndexOfRowAvx2(const float* row, const int* ringOf, int middle,
                                           int width, int base, std::uint32_t* index)
{
    CountIndexOfRow(row, ringOf, middle, width, base, index);
}
#endif
#if ONDELLE_AVX512_LOOPS
ONDELLE_AVX512_LOOP void RingsOfRowAvx512(double scaleX, double ry, int n, int* ring)
{
    RingsOfRow(scaleX, ry, n, ring);
}
ONDELLE_AVX512_LOOP void MaximaOfRowAvx512(const float* up, const float* row, const float* down,
                                           int from, int to, unsigned char* m)
{
    MaximaOfRow(up, row, down, from, to, m);
}
ONDELLE_AVX512_LOOP float LargestOfRowAvx512(const float* row, int from, int to, float largest)
{
    return LargestOfRow(row, from, to, largest);
}
ONDELLE_AVX512_LOOP void CountIndexOfRowAvx512(const float* row, const int* ringOf, int middle,
                                               int width, int base, std::uint32_t* index)
{
    CountIndexOfRow(row, ringOf, middle, width, base, index);
}
#endif

const RowLoops& Loops()
{
    static const RowLoops loops = [] {
#if ONDELLE_AVX512_LOOPS
        if (ProcessorHasAvx512())
            return RowLoops{RingsOfRowAvx512, MaximaOfRowAvx512, LargestOfRowAvx512,
                            CountIndexOfRowAvx512};
#endif
#if ONDELLE_VECTOR_LOOPS
        if (ProcessorHasAvx2())
            return RowLoops{RingsOfRowAvx2, MaximaOfRowAvx2, LargestOfRowAvx2, CountIndexOfRowAvx2};
#endif
        return RowLoops{};
    }();
    return loops;
}

// The searched rows in blocks of columns: the second pass reads only the
// blocks whose largest magnitude could stand above their rings' bounds.
constexpr int kBlock = 64;

struct BlockMaxima {
    int blocks = 0;  // per row
    std::vector<float>
        largest;  // row * blocks + block, for rows 0 .. H/2; 0 where none is searched

    explicit BlockMaxima(const Geometry& g)
        : blocks((g.width + kBlock - 1) / kBlock),
          largest(std::size_t(g.height / 2 + 1) * std::size_t(blocks), 0.0f)
    {
    }
    float* Row(int y) { return &largest[std::size_t(y) * std::size_t(blocks)]; }
    float At(int y, int block) const
    {
        return largest[std::size_t(y) * std::size_t(blocks) + std::size_t(block)];
    }
};

class RingCensus {
public:
    RingCensus(const MagnitudeSource& source, const Geometry& g, const SearchedArea& area,
               OctaveBins bins, BlockMaxima& blockMaxima)
        : source(source), g(g), area(area), bins(bins), blockMaxima(blockMaxima)
    {
    }

    // Rows 0 .. H/2, each with its mirror row.
    int Units() const { return g.height / 2 + 1; }

    void Count(int begin, int end, RingCounts& counts) const
    {
        std::vector<int> ringOf(std::size_t(g.width / 2) + 1);
        std::vector<float> buffer(std::size_t(g.width));
        std::vector<std::uint32_t> index(std::size_t(g.width));
        for (int y = begin; y < end; ++y) {
            const double ry = (y - g.height / 2) * g.ringScaleY;
            Loops().rings(g.ringScaleX, ry, int(ringOf.size()), ringOf.data());
            for (std::size_t a = 0; a < ringOf.size(); ++a)
                if (ringOf[a] < 0) ringOf[a] = g.RingAt(int(a), y - g.height / 2);
            const float* row = source.Read(y, 0, g.width, buffer.data());
            CountRow(row, ringOf, counts, index);
            if (area.RowSearched(y)) counts.largest = std::max(counts.largest, MaximaOf(row, y));
            const int mirror = 2 * (g.height / 2) - y;
            if (mirror != y && mirror < g.height)
                CountRow(source.Read(mirror, 0, g.width, buffer.data()), ringOf, counts, index);
        }
    }

private:
    const MagnitudeSource& source;
    const Geometry& g;
    const SearchedArea& area;
    OctaveBins bins;
    BlockMaxima& blockMaxima;

    // Each block's largest searched magnitude, and the row's.
    float MaximaOf(const float* row, int y) const
    {
        const SearchedArea::Spans s = area.SpansOf(y);
        float* out = blockMaxima.Row(y);
        float most = 0.0f;
        for (int b = 0; b < blockMaxima.blocks; ++b) {
            const int x0 = b * kBlock, x1 = std::min(g.width, x0 + kBlock);
            float m = 0.0f;
            for (const auto& [from, to] :
                 {std::pair(s.from, s.holeFrom), std::pair(s.holeTo, s.to)}) {
                const int lo = std::max(x0, from), hi = std::min(x1, to);
                if (lo < hi) m = Loops().largest(row, lo, hi, m);
            }
            out[b] = m;
            most = std::max(most, m);
        }
        return most;
    }

    // Two sets of counts, for even and odd columns: neighbours mostly share
    // a ring and an octave, and each then waits less for the other's store.
    void CountRow(const float* row, const std::vector<int>& ringOf, RingCounts& counts,
                  std::vector<std::uint32_t>& index) const
    {
        Loops().countIndex(row, ringOf.data(), g.width / 2, g.width, bins.base, index.data());
        std::uint32_t* even = counts.counts.data();
        std::uint32_t* odd = even + counts.counts.size() / 2;
        int x = 0;
        for (; x + 1 < g.width; x += 2) {
            ++even[index[std::size_t(x)]];
            ++odd[index[std::size_t(x) + 1]];
        }
        if (x < g.width) ++even[index[std::size_t(x)]];
    }
};

// The second pass: the local maxima of the searched rows that their ring's
// bound leaves in doubt.
// The second pass: the local maxima of the searched rows that their ring's
// bound leaves in doubt, looked for only in the blocks whose largest
// magnitude could stand above the least bound of their rings.
class MaximaScan {
public:
    MaximaScan(const MagnitudeSource& source, const Geometry& g, const SearchedArea& area,
               const std::vector<double>& ringBound, const BlockMaxima& blockMaxima,
               double threshold)
        : source(source), g(g), area(area), ringBound(ringBound), blockMaxima(blockMaxima),
          threshold(threshold), leastBound(*std::min_element(ringBound.begin(), ringBound.end()))
    {
    }

    int FirstRow() const { return 1; }
    int EndRow() const { return std::min(g.height - 2, g.height / 2) + 1; }

    void Rows(int begin, int end, std::vector<Candidate>& doubtful) const
    {
        // Columns lo - 1 .. hi of the rows above, at and below a stretch.
        std::vector<float> up(kBlock + 2), at(kBlock + 2), down(kBlock + 2);
        unsigned char isMaximum[kBlock + 2];
        int column[kBlock + 2];
        for (int y = begin; y < end; ++y) {
            const SearchedArea::Spans s = area.SpansOf(y);
            for (int b = 0; b < blockMaxima.blocks; ++b) {
                if (!BlockInDoubt(y, b)) continue;
                const int x0 = b * kBlock, x1 = std::min(g.width, x0 + kBlock);
                for (const auto& [from, to] :
                     {std::pair(s.from, s.holeFrom), std::pair(s.holeTo, s.to)}) {
                    const int lo = std::max(x0, from), hi = std::min(x1, to);
                    if (lo >= hi) continue;
                    const float* u = source.Read(y - 1, lo - 1, hi + 1, up.data());
                    const float* r = source.Read(y, lo - 1, hi + 1, at.data());
                    const float* d = source.Read(y + 1, lo - 1, hi + 1, down.data());
                    Loops().maxima(u, r, d, 1, hi - lo + 1, isMaximum);
                    Keep(r, lo - 1, y, hi - lo, isMaximum, column, doubtful);
                }
            }
        }
    }

private:
    const MagnitudeSource& source;
    const Geometry& g;
    const SearchedArea& area;
    const std::vector<double>& ringBound;
    const BlockMaxima& blockMaxima;
    double threshold;
    double leastBound;  // of all rings: most maxima fall below it at once

    // Whether block b of row y may hold a local maximum at least `threshold`
    // times its ring's bound: the rings of a block are those between its
    // nearest and farthest |dx|.
    bool BlockInDoubt(int y, int b) const
    {
        if (!(threshold > 0)) return true;
        const double largest = blockMaxima.At(y, b);
        if (largest < threshold * leastBound) return false;
        const int middle = g.width / 2, dy = y - g.height / 2;
        const int a0 = b * kBlock - middle, a1 = std::min(g.width, (b + 1) * kBlock) - 1 - middle;
        const int nearest = a0 <= 0 && a1 >= 0 ? 0 : std::min(std::abs(a0), std::abs(a1));
        const int farthest = std::max(std::abs(a0), std::abs(a1));
        double least = ringBound[std::size_t(g.RingAt(nearest, dy))];
        for (int r = g.RingAt(nearest, dy); r <= g.RingAt(farthest, dy); ++r)
            least = std::min(least, ringBound[std::size_t(r)]);
        return largest >= threshold * least;
    }

    // The marked samples of a stretch (row[i] is column offset + i, marks
    // for i = 1 .. n) are listed without a branch per sample (about one in
    // nine of a noisy spectrum's samples is a local maximum), then each is
    // held against its ring's bound.
    void Keep(const float* row, int offset, int y, int n, const unsigned char* isMaximum,
              int* column, std::vector<Candidate>& doubtful) const
    {
        int marked = 0;
        for (int i = 1; i <= n; ++i) {
            column[marked] = i;
            marked += isMaximum[i];
        }
        for (int k = 0; k < marked; ++k) {
            const int i = column[k], x = offset + i;
            const float v = row[i];
            if (threshold > 0 && v < threshold * leastBound) continue;
            const double bound = ringBound[std::size_t(g.Ring(x, y))];
            if (!(threshold > 0) || v >= threshold * bound) doubtful.push_back({x, y, v});
        }
    }
};

// Ring counts made per thread and handed from chunk to chunk: the counts
// are whole numbers, so how the rows were shared out never changes them.
// Their arrays go back to a stock when the search is done and are zeroed
// for the next one: fresh ones would be faulted in page by page every time.
class CountPool {
public:
    explicit CountPool(std::size_t size) : size(size) {}
    ~CountPool()
    {
        std::lock_guard<std::mutex> lock(StockMutex());
        for (auto& counts : spare) Stock().push_back(std::move(counts));
    }
    CountPool(const CountPool&) = delete;
    CountPool& operator=(const CountPool&) = delete;

    std::unique_ptr<RingCounts> Take()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!spare.empty()) {
                auto counts = std::move(spare.back());
                spare.pop_back();
                return counts;
            }
        }
        std::unique_ptr<RingCounts> counts = FromStock();
        counts->counts.assign(size, 0);
        counts->largest = 0.0f;
        return counts;
    }
    void Give(std::unique_ptr<RingCounts> counts)
    {
        std::lock_guard<std::mutex> lock(mutex);
        spare.push_back(std::move(counts));
    }
    std::vector<std::unique_ptr<RingCounts>> spare;

private:
    std::size_t size;
    std::mutex mutex;

    static std::mutex& StockMutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::unique_ptr<RingCounts>>& Stock()
    {
        static std::vector<std::unique_ptr<RingCounts>> stock;
        return stock;
    }
    static std::unique_ptr<RingCounts> FromStock()
    {
        std::lock_guard<std::mutex> lock(StockMutex());
        if (Stock().empty()) return std::make_unique<RingCounts>();
        auto counts = std::move(Stock().back());
        Stock().pop_back();
        return counts;
    }
};

// The lowest octave each ring's median can lie in, the one holding the
// sample of rank n / 2 as MedianOf picks it, and no lower than `floor`.
std::vector<double> RingBounds(const std::vector<std::unique_ptr<RingCounts>>& parts, int rings,
                               const OctaveBins& bins, double floor)
{
    std::vector<double> bounds(std::size_t(rings), 0.0);
    ParallelFor(rings, 16, [&](int begin, int end) {
        std::array<std::uint64_t, kOctaves> total;
        for (int r = begin; r < end; ++r) {
            total.fill(0);
            std::uint64_t n = 0;
            const std::size_t half = std::size_t(rings) * kOctaves;
            for (const auto& part : parts)
                for (int o = 0; o < kOctaves; ++o) {
                    const std::size_t i = std::size_t(r) * kOctaves + std::size_t(o);
                    const std::uint64_t k = std::uint64_t(part->counts[i]) + part->counts[half + i];
                    total[std::size_t(o)] += k;
                    n += k;
                }
            std::uint64_t below = 0;
            int o = 0;
            while (o < kOctaves - 1 && below + total[std::size_t(o)] <= n / 2)
                below += total[std::size_t(o++)];
            bounds[std::size_t(r)] = std::max(bins.Floor(o), floor);
        }
    });
    return bounds;
}

// The background a local maximum is measured against.
double Background(const MagnitudeSource& m, int x, int y, double ringMedian, double floor)
{
    double background = ringMedian;
    if (std::abs(y - m.height / 2) <= kAxisBand)
        background = std::max(background, double(LineMedian(m, x, y, 1, 0)));
    if (std::abs(x - m.width / 2) <= kAxisBand)
        background = std::max(background, double(LineMedian(m, x, y, 0, 1)));
    return std::max(background, floor);
}

// Octaves counted from two below the least positive magnitude of a few rows
// spread over the spectrum.
OctaveBins BinsFor(const MagnitudeSource& source)
{
    std::vector<float> buffer(std::size_t(source.width));
    int least = 255;
    for (int k = 0; k < 8; ++k) {
        const float* row = source.Read(source.height * k / 8, 0, source.width, buffer.data());
        for (int x = 0; x < source.width; ++x) {
            const float v = Usable(row[x]);
            if (v > 0.0f) least = std::min(least, OctaveOf(v));
        }
    }
    return OctaveBins{std::max(0, least - 2)};
}

// Runs body(begin, end) over [first, last) in chunks of rows on the shared pool.
template <class Body> void OverRows(int first, int last, int chunksPerThread, Body body)
{
    if (last <= first) return;
    ThreadPool& pool = ThreadPool::Shared();
    const int chunks = std::min(last - first, chunksPerThread * pool.ThreadsFor(0));
    pool.Run(chunks, 0, [&](int c) {
        const auto rowOf = [&](int k) {
            return first + int(std::int64_t(last - first) * k / chunks);
        };
        body(c, rowOf(c), rowOf(c + 1));
    });
}

// What the first pass leaves: each ring's bound and the background floor.
struct RingBoundsAndFloor {
    std::vector<double> ringBounds;
    double floor = 0.0;
};

RingBoundsAndFloor CountRings(const MagnitudeSource& source, const Geometry& g,
                              const SearchedArea& area, BlockMaxima& blockMaxima)
{
    const int rings = g.RingCount();
    const OctaveBins bins = BinsFor(source);
    const RingCensus census(source, g, area, bins, blockMaxima);
    CountPool counts(2 * std::size_t(rings) * kOctaves);
    OverRows(0, census.Units(), 4, [&](int, int begin, int end) {
        std::unique_ptr<RingCounts> part = counts.Take();
        census.Count(begin, end, *part);
        counts.Give(std::move(part));
    });
    float largest = 0.0f;
    for (const auto& part : counts.spare) largest = std::max(largest, part->largest);
    RingBoundsAndFloor result;
    result.floor = std::max(kBackgroundFloor * largest, 1e-30);
    result.ringBounds = RingBounds(counts.spare, rings, bins, result.floor);
    return result;
}

// The local maxima that the ring bounds, and near the axes the medians along
// them (a few samples each, which rule out the ridge the picture's borders
// leave), cannot rule out, in reading order.
std::vector<Candidate> DoubtfulMaxima(const MagnitudeSource& source, const Geometry& g,
                                      const SearchedArea& area, const RingBoundsAndFloor& rings,
                                      const BlockMaxima& blockMaxima, double threshold)
{
    const MaximaScan scan(source, g, area, rings.ringBounds, blockMaxima, threshold);
    const int chunks =
        std::min(scan.EndRow() - scan.FirstRow(), 4 * ThreadPool::Shared().ThreadsFor(0));
    std::vector<std::vector<Candidate>> maxima(static_cast<std::size_t>(std::max(chunks, 0)));
    OverRows(scan.FirstRow(), scan.EndRow(), 4,
             [&](int c, int begin, int end) { scan.Rows(begin, end, maxima[std::size_t(c)]); });
    std::vector<Candidate> doubtful;
    for (const auto& chunk : maxima)
        for (const Candidate& c : chunk) {
            const double ring = rings.ringBounds[std::size_t(g.Ring(c.x, c.y))];
            const double bound = Background(source, c.x, c.y, ring, rings.floor);
            if (!(threshold > 0) || c.v >= threshold * bound) doubtful.push_back(c);
        }
    return doubtful;
}

// The exact medians of the rings the candidates lie in (others are left 0).
// Each ring is gathered in bands of rows on every core; the median, a value
// of the gathered set, does not depend on their order.
std::vector<float> MediansOfRings(const MagnitudeSource& source, const Geometry& g,
                                  const std::vector<Candidate>& candidates)
{
    constexpr int kBandRows = 32;
    std::vector<int> needed;
    for (const Candidate& c : candidates) needed.push_back(g.Ring(c.x, c.y));
    std::sort(needed.begin(), needed.end());
    needed.erase(std::unique(needed.begin(), needed.end()), needed.end());
    struct Band {
        int ring, first, last;
        std::vector<float> values;
    };
    std::vector<Band> bands;
    std::vector<std::size_t> bandsFrom;  // each needed ring's first band, and the end
    for (int ring : needed) {
        bandsFrom.push_back(bands.size());
        const auto [first, last] = RowsOfRing(g, ring);
        for (int y = first; y < last; y += kBandRows)
            bands.push_back({ring, y, std::min(last, y + kBandRows), {}});
    }
    bandsFrom.push_back(bands.size());
    ThreadPool::Shared().Run(int(bands.size()), 0, [&](int i) {
        Band& band = bands[std::size_t(i)];
        GatherRing(source, g, band.ring, band.first, band.last, band.values);
    });
    std::vector<float> medians(std::size_t(g.RingCount()), 0.0f);
    ThreadPool::Shared().Run(int(needed.size()), 0, [&](int i) {
        std::vector<float> values;
        for (std::size_t b = bandsFrom[std::size_t(i)]; b < bandsFrom[std::size_t(i) + 1]; ++b)
            values.insert(values.end(), bands[b].values.begin(), bands[b].values.end());
        medians[std::size_t(needed[std::size_t(i)])] =
            MedianOf(values.data(), values.data() + values.size());
    });
    return medians;
}

std::vector<SpectrumPeak> SearchPeaks(const MagnitudeSource& source,
                                      const PeakSearchOptions& options)
{
    std::vector<SpectrumPeak> peaks;
    if (source.width < 3 || source.height < 3 || options.maxPeaks <= 0) return peaks;
    const Geometry g(source.width, source.height);
    const SearchedArea area{g, options.minRadius * options.minRadius};
    BlockMaxima blockMaxima(g);
    const RingBoundsAndFloor rings = CountRings(source, g, area, blockMaxima);
    const std::vector<Candidate> doubtful =
        DoubtfulMaxima(source, g, area, rings, blockMaxima, options.threshold);
    const std::vector<float> medians = MediansOfRings(source, g, doubtful);

    std::vector<std::optional<SpectrumPeak>> found(doubtful.size());
    ParallelFor(int(doubtful.size()), 64, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const Candidate& c = doubtful[std::size_t(i)];
            const double background =
                Background(source, c.x, c.y, medians[std::size_t(g.Ring(c.x, c.y))], rings.floor);
            if (c.v >= options.threshold * background)
                found[std::size_t(i)] = DescribePeak(source, c.x, c.y, background, rings.floor);
        }
    });
    for (const auto& peak : found)
        if (peak) peaks.push_back(*peak);
    std::stable_sort(peaks.begin(), peaks.end(), [](const SpectrumPeak& a, const SpectrumPeak& b) {
        return a.prominence > b.prominence;
    });
    if (peaks.size() > std::size_t(options.maxPeaks)) peaks.resize(std::size_t(options.maxPeaks));
    return peaks;
}

}  // namespace

std::vector<SpectrumPeak> FindSpectrumPeaks(const Array2D<float>& m,
                                            const PeakSearchOptions& options)
{
    return SearchPeaks(MagnitudeSource(m), options);
}

std::vector<SpectrumPeak> FindSpectrumPeaks(const Array2D<ComplexFlt>& spectrum,
                                            const PeakSearchOptions& options)
{
    return SearchPeaks(MagnitudeSource({&spectrum}), options);
}

std::vector<SpectrumPeak>
FindSpectrumPeaksOfSum(const std::vector<const Array2D<ComplexFlt>*>& channels,
                       const PeakSearchOptions& options)
{
    if (channels.empty()) return {};
    for (const auto* channel : channels)
        if (channel->width != channels[0]->width || channel->height != channels[0]->height)
            throw std::invalid_argument("the spectrum's channels differ in size");
    return SearchPeaks(MagnitudeSource(channels), options);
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
    const ImageMagnitudes image(m);
    const int skirtX =
        std::max(SkirtLength(image, px, py, 1, 0, level), SkirtLength(image, px, py, -1, 0, level));
    const int skirtY =
        std::max(SkirtLength(image, px, py, 0, 1, level), SkirtLength(image, px, py, 0, -1, level));
    p.radius = std::max((skirtX + 1.0) / spectrum.width, (skirtY + 1.0) / spectrum.height);
    return p;
}
