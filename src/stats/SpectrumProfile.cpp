#include "stats/SpectrumProfile.h"

#include "base/ThreadPool.h"
#include "base/VectorLoops.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>

namespace {
constexpr double kDegreesPerRadian = 57.29577951308232;
// Rows per chunk come from the height alone, so the order in which the sums
// are made, and so their bits, do not depend on the thread count. Enough to
// keep every core busy to the end, few enough that folding the chunks' bins
// on the calling thread keeps up with them.
constexpr int kChunks = 64;

struct Accumulator {
    int channels = 0;
    std::vector<std::int64_t> count;
    std::vector<double> sum;  // bin * channels + channel

    void Resize(int bins, int channelCount)
    {
        channels = channelCount;
        count.assign(std::size_t(bins), 0);
        sum.assign(std::size_t(bins) * std::size_t(channelCount), 0.0);
    }
    void Add(int bin, const double* power, int samples = 1)
    {
        count[std::size_t(bin)] += samples;
        double* s = &sum[std::size_t(bin) * std::size_t(channels)];
        for (int c = 0; c < channels; ++c) s[c] += power[c];
    }
    void AddAll(const Accumulator& other)
    {
        for (std::size_t i = 0; i < count.size(); ++i) count[i] += other.count[i];
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += other.sum[i];
    }
};

// The row being walked: P of each column with its opposite's, one channel
// after the other `stride` apart, and how many samples that is. One per
// thread, kept from call to call: a fresh one would be faulted in afresh.
struct RowRoom {
    std::vector<double> power;
    std::size_t stride = 0;
    std::vector<int> weight;
    std::vector<int> bins;  // the radial bin of each column up to zero frequency
    std::vector<double> mirrorPower;
    // Columns 0 .. W/2 with their partners at -dx, as the radial bins take them.
    std::vector<double> pairs;
    std::vector<int> pairWeight;
};

struct Partial {
    Accumulator radial, angular;
    RowRoom* row = nullptr;
};

// The loops over every column of a row, built for wider vector registers
// too (see VectorLoops.h); every build gives the same bits.
//
// P = |z|^2 in double of column x of a row plus that of column
// opposite - x of its mirror row, of those that exist, for x in [0, end);
// `mirrorPower` is room for the mirror row's own.
void PowerOfRow(const ComplexFlt* row, const ComplexFlt* mirror, int width, int opposite, int end,
                double* out, double* mirrorPower)
{
    const float* r = reinterpret_cast<const float*>(row);
    const float* m = reinterpret_cast<const float*>(mirror);
    const auto norm = [](const float* z) {
        const double re = z[0], im = z[1];
        return re * re + im * im;
    };
    for (int x = 0; x < width; ++x) out[x] = norm(r + 2 * x);
    for (int x = width; x < end; ++x) out[x] = 0.0;
    if (!mirror) return;
    for (int x = 0; x < width; ++x) mirrorPower[x] = norm(m + 2 * x);
    // Where the mirror's column exists: 0 <= opposite - x < width.
    for (int x = std::max(0, opposite - width + 1); x < end; ++x)
        out[x] += mirrorPower[opposite - x];
}

// p of column x plus, where it exists and is another, that of its partner
// at -dx (column opposite - x), for the columns x = 0 .. opposite / 2.
template <class T> void PairOfRow(const T* p, int opposite, int end, T* pair)
{
    const int middle = opposite / 2;
    pair[0] = opposite > 0 && opposite < end ? p[0] + p[opposite] : p[0];
    for (int x = 1; x < middle; ++x) pair[x] = p[x] + p[opposite - x];
    if (middle > 0) pair[middle] = p[middle];
}

void PairWeights(const int* weight, int opposite, int end, int* pair)
{
    PairOfRow(weight, opposite, end, pair);
}

void PairPowers(const double* power, int opposite, int end, double* pair)
{
    PairOfRow(power, opposite, end, pair);
}

// The sum of n values in a fixed order (eight interleaved partial sums,
// then those), whatever the build.
double SumOf(const double* p, int n)
{
    constexpr int kLanes = 8;
    double lanes[kLanes] = {};
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int l = 0; l < kLanes; ++l) lanes[l] += p[i + l];
    for (int l = 0; i < n; ++i, ++l) lanes[l] += p[i];
    return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) +
           ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
}

int CountOf(const int* weight, int n)
{
    int total = 0;
    for (int i = 0; i < n; ++i) total += weight[i];
    return total;
}

// round(r * longer), halves away from zero, of each column, r = sqrt(fx2[x] +
// fy2); -1 where r * longer lies within a hair of a half, which the
// integers decide (Grid::RadialBin).
void RadialBinsOfRow(const double* fx2, double fy2, double longer, int n, int* bins)
{
    for (int x = 0; x < n; ++x) {
        const double t = std::sqrt(fx2[x] + fy2) * longer;
        const double whole = std::floor(t);
        const double fraction = t - whole;
        const bool hair = std::fabs(fraction - 0.5) <= 1e-7;
        bins[x] = hair ? -1 : int(whole) + int(fraction > 0.5);
    }
}

struct RowLoops {
    decltype(&PowerOfRow) power = PowerOfRow;
    decltype(&SumOf) sum = SumOf;
    decltype(&CountOf) count = CountOf;
    decltype(&RadialBinsOfRow) radialBins = RadialBinsOfRow;
    decltype(&PairPowers) pair = PairPowers;
};

#if ONDELLE_VECTOR_LOOPS
ONDELLE_AVX2_LOOP void PowerOfRowAvx2(const ComplexFlt* row, const ComplexFlt* mirror, int width,
                                      int opposite, int end, double* out, double* room)
{
    PowerOfRow(row, mirror, width, opposite, end, out, room);
}
ONDELLE_AVX2_LOOP double SumOfAvx2(const double* p, int n) { return SumOf(p, n); }
ONDELLE_AVX2_LOOP int CountOfAvx2(const int* weight, int n) { return CountOf(weight, n); }
ONDELLE_AVX2_LOOP void RadialBinsOfRowAvx2(const double* fx2, double fy2, double longer, int n,
                                           int* bins)
{
    RadialBinsOfRow(fx2, fy2, longer, n, bins);
}
ONDELLE_AVX2_LOOP void PairPowersAvx2(const double* p, int opposite, int end, double* pair)
{
    PairPowers(p, opposite, end, pair);
}
#endif
#if ONDELLE_AVX512_LOOPS
ONDELLE_AVX512_LOOP void PowerOfRowAvx512(const ComplexFlt* row, const ComplexFlt* mirror,
                                          int width, int opposite, int end, double* out,
                                          double* room)
{
    PowerOfRow(row, mirror, width, opposite, end, out, room);
}
ONDELLE_AVX512_LOOP double SumOfAvx512(const double* p, int n) { return SumOf(p, n); }
ONDELLE_AVX512_LOOP int CountOfAvx512(const int* weight, int n) { return CountOf(weight, n); }
ONDELLE_AVX512_LOOP void RadialBinsOfRowAvx512(const double* fx2, double fy2, double longer, int n,
                                               int* bins)
{
    RadialBinsOfRow(fx2, fy2, longer, n, bins);
}
ONDELLE_AVX512_LOOP void PairPowersAvx512(const double* p, int opposite, int end, double* pair)
{
    PairPowers(p, opposite, end, pair);
}
#endif

const RowLoops& Loops()
{
    static const RowLoops loops = [] {
#if ONDELLE_AVX512_LOOPS
        if (ProcessorHasAvx512())
            return RowLoops{PowerOfRowAvx512, SumOfAvx512, CountOfAvx512, RadialBinsOfRowAvx512,
                            PairPowersAvx512};
#endif
#if ONDELLE_VECTOR_LOOPS
        if (ProcessorHasAvx2())
            return RowLoops{PowerOfRowAvx2, SumOfAvx2, CountOfAvx2, RadialBinsOfRowAvx2,
                            PairPowersAvx2};
#endif
        return RowLoops{};
    }();
    return loops;
}

// The first x in [lo, hi) where `is` holds, for a test that fails up to
// some x and holds from there on; hi when it never does.
template <class Test> int FirstWhere(int lo, int hi, Test is)
{
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (is(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// The frequency grid of a W x H spectrum, with what the exact radial bin
// needs: with g = gcd(W, H), (r * max(W, H))^2 = (dx^2 (H/g)^2 + dy^2 (W/g)^2)
// / min(W/g, H/g)^2 for the integer offsets dx, dy from zero frequency.
struct Grid {
    int width = 0, height = 0, longer = 0;
    __int128 wReduced2 = 0, hReduced2 = 0, shorterReduced2 = 0;

    explicit Grid(int w, int h) : width(w), height(h), longer(std::max(w, h))
    {
        const long long g = std::gcd(w, h);
        const long long wr = w / g, hr = h / g;
        wReduced2 = __int128(wr) * wr;
        hReduced2 = __int128(hr) * hr;
        shorterReduced2 = std::min(wReduced2, hReduced2);
    }

    // round(r * max(W, H)), halves away from zero. The double estimate is
    // exact but for samples within a hair of a half, which the integers decide.
    int RadialBin(double r, int dx, int dy) const
    {
        const double t = r * longer;
        const double whole = std::floor(t);
        const double fraction = t - whole;
        const int k = int(whole);
        if (std::fabs(fraction - 0.5) > 1e-7) return fraction > 0.5 ? k + 1 : k;
        const __int128 n = __int128(dx) * dx * hReduced2 + __int128(dy) * dy * wReduced2;
        const __int128 half = __int128(2LL * k + 1) * (2LL * k + 1) * shorterReduced2;
        return 4 * n >= half ? k + 1 : k;
    }
};

double DirectionDegrees(double fx, double fy) { return std::atan2(fy, fx) * kDegreesPerRadian; }

// What a row's walk along x needs, made once per spectrum. Along a row the
// folded direction turns one way, so the angular bins are found span by
// span against a table, without an arctangent per sample; the radial bins
// come from r in vector registers, the integers deciding near a half.
struct Tables {
    // The folded direction phi of f has cot phi = fx / fy; it is at least
    // k degrees where fx / fy <= cot[k]. Exact at 45, 90 and 135 degrees.
    double cot[SpectrumProfile::kAngularBins + 1] = {};
    std::vector<double> fx, fx2;  // per column, and one more

    explicit Tables(const Grid& grid)
    {
        // One column more than the spectrum has: the opposite of column 0.
        for (int x = 0; x <= grid.width; ++x) {
            const long long dx = x - grid.width / 2;
            fx.push_back(double(dx) / grid.width);
            fx2.push_back(fx.back() * fx.back());
        }
        for (int k = 1; k < SpectrumProfile::kAngularBins; ++k)
            cot[k] = 1.0 / std::tan(k / kDegreesPerRadian);
        cot[45] = 1.0;
        cot[90] = 0.0;
        cot[135] = -1.0;
    }
};

// minRadius <= r <= maxRadius for r = sqrt(r2), deciding on r2 where it is
// clearly in or out and taking the square root only within a hair of a limit.
struct RadiusRange {
    double low, high, low2In, low2Out, high2In, high2Out;
    RadiusRange(double lo, double hi)
        : low(lo), high(hi), low2In(lo * lo * (1 + 1e-9)), low2Out(lo * lo * (1 - 1e-9)),
          high2In(hi * hi * (1 - 1e-9)), high2Out(hi * hi * (1 + 1e-9))
    {
    }
    bool Contains(double r2) const
    {
        if (r2 > low2In && r2 < high2In) return true;
        if (r2 < low2Out || r2 > high2Out) return false;
        const double r = std::sqrt(r2);
        return r >= low && r <= high;
    }
    // The two halves of Contains, each monotonic in r2.
    bool AboveLow(double r2) const
    {
        return r2 > low2In || (r2 >= low2Out && std::sqrt(r2) >= low);
    }
    bool BelowHigh(double r2) const
    {
        return r2 < high2In || (r2 <= high2Out && std::sqrt(r2) <= high);
    }
};

// The columns of a row inside the ring: r2 falls from column 0 to zero
// frequency and rises after it, so they are a span on either side.
struct RingSpans {
    int leftFrom = 0, leftTo = 0, rightFrom = 0, rightTo = 0;
};

// The spans of a row that go to the same angular bin one after another,
// added up here and handed to the bin once: a bin's sums then never wait for
// the previous sample's store to land.
template <int C> struct Run {
    int bin = -1;
    std::int64_t count = 0;
    double sum[C] = {};

    // Columns [from, to) of the row in `row`.
    void AddSpan(int k, const RowRoom& row, int from, int to, Accumulator& into)
    {
        if (to <= from) return;
        if (k != bin) {
            Flush(into);
            bin = k;
        }
        count += Loops().count(&row.weight[std::size_t(from)], to - from);
        for (int c = 0; c < C; ++c)
            sum[c] +=
                Loops().sum(&row.power[std::size_t(c) * row.stride + std::size_t(from)], to - from);
    }
    void Flush(Accumulator& into)
    {
        if (count == 0) return;
        into.count[std::size_t(bin)] += count;
        double* s = &into.sum[std::size_t(bin) * C];
        for (int c = 0; c < C; ++c) {
            s[c] += sum[c];
            sum[c] = 0.0;
        }
        count = 0;
    }
};

struct Pass {
    const ProfileOptions& options;
    const Grid& grid;
    const Tables& tables;
    std::vector<const Array2D<ComplexFlt>*> layers;
    RadiusRange ring;

    // Rows 0 .. H/2, each with its mirror row: f and -f share both bins, so
    // the bins of a pair of samples are found once for the two.
    int Units() const { return grid.height / 2 + 1; }

    void Unit(int y, Partial& out) const
    {
        const int mirror = 2 * (grid.height / 2) - y;
        const bool paired = mirror != y && mirror < grid.height;
        if (layers.size() == 3) return UnitOf<3>(y, paired ? mirror : -1, out);
        UnitOf<1>(y, paired ? mirror : -1, out);
    }

    template <int C> void UnitOf(int y, int mirror, Partial& out) const
    {
        const ComplexFlt* rows[C];
        const ComplexFlt* mirrored[C] = {};
        for (int c = 0; c < C; ++c) {
            rows[c] = (*layers[std::size_t(c)])[y];
            if (mirror >= 0) mirrored[c] = (*layers[std::size_t(c)])[mirror];
        }
        const int dy = y - grid.height / 2;
        Walk<C>(dy, rows, mirror >= 0 ? mirrored : nullptr, out);
        // The zero-frequency row: every direction is 0 degrees but at zero.
        if (options.angular && dy == 0) AxisRow<C>(rows, out);
    }

    // Walks row dy (at most 0) from left to right, adding the sample at -f of
    // the mirror row, when there is one, to each. Of an even width, column 0
    // has no opposite; the mirror row's column 0 is taken as a column W of
    // this row, which is where its -f lies.
    template <int C>
    void Walk(int dy, const ComplexFlt* const* rows, const ComplexFlt* const* mirrored,
              Partial& out) const
    {
        const int w = grid.width, opposite = 2 * (w / 2);
        const int end = mirrored && opposite == w ? w + 1 : w;
        WalkRadial<C>(dy, rows, mirrored, end, out);
        if (options.angular && dy != 0) WalkAngular<C>(dy, end, out);
    }

    // Finds each column's P, keeps it for the angular walk and, when the
    // radial profile is asked for, adds it to its radial bin: the column at
    // -dx has the same r, and the columns of one bin follow each other, so
    // each bin is handed the sum of its run of columns once.
    template <int C>
    void WalkRadial(int dy, const ComplexFlt* const* rows, const ComplexFlt* const* mirrored,
                    int end, Partial& out) const
    {
        const int w = grid.width, opposite = 2 * (w / 2), middle = w / 2;
        out.row->stride = std::size_t(end);
        out.row->power.resize(std::size_t(end) * C);
        out.row->weight.resize(std::size_t(end));
        out.row->mirrorPower.resize(std::size_t(w));
        for (int c = 0; c < C; ++c)
            Loops().power(rows[c], mirrored ? mirrored[c] : nullptr, w, opposite, end,
                          &out.row->power[std::size_t(c) * out.row->stride],
                          out.row->mirrorPower.data());
        for (int x = 0; x < end; ++x)
            out.row->weight[std::size_t(x)] = int(x < w) + int(mirrored && opposite - x < w);
        if (!options.radial) return;
        const double fy = double(dy) / grid.height;
        out.row->bins.resize(std::size_t(middle) + 1);
        Loops().radialBins(tables.fx2.data(), fy * fy, grid.longer, middle + 1,
                           out.row->bins.data());
        for (int x = 0; x <= middle; ++x)
            if (out.row->bins[std::size_t(x)] < 0)
                out.row->bins[std::size_t(x)] =
                    grid.RadialBin(std::sqrt(tables.fx2[std::size_t(x)] + fy * fy), x - middle, dy);
        if (options.direction) return AddRadialColumns<C>(fy, end, out);
        AddRadialRuns<C>(end, out);
    }

    template <int C> void AddRadialRuns(int end, Partial& out) const
    {
        RowRoom& row = *out.row;
        const int middle = grid.width / 2, opposite = 2 * middle, n = middle + 1;
        // Each column up to zero frequency with its partner at -dx.
        row.pairs.resize(std::size_t(n) * C);
        row.pairWeight.resize(std::size_t(n));
        const double* pair[C];
        for (int c = 0; c < C; ++c) {
            double* to = &row.pairs[std::size_t(c) * std::size_t(n)];
            Loops().pair(&row.power[std::size_t(c) * row.stride], opposite, end, to);
            pair[c] = to;
        }
        PairWeights(row.weight.data(), opposite, end, row.pairWeight.data());
        int bin = row.bins[0];
        std::int64_t count = 0;
        double sum[C] = {};
        for (int x = 0; x < n; ++x) {
            const int k = row.bins[std::size_t(x)];
            if (k != bin) {
                out.radial.Add(bin, sum, int(count));
                for (double& s : sum) s = 0.0;
                count = 0;
                bin = k;
            }
            count += row.pairWeight[std::size_t(x)];
            for (int c = 0; c < C; ++c) sum[c] += pair[c][x];
        }
        out.radial.Add(bin, sum, int(count));
    }

    // Column by column, for a radial profile narrowed to some directions:
    // the column at -dx, of the same bin, may lie outside them.
    template <int C> void AddRadialColumns(double fy, int end, Partial& out) const
    {
        const int middle = grid.width / 2, opposite = 2 * middle;
        for (int x = 0; x < end; ++x) {
            if (!RadialKept(x, fy)) continue;
            const int k = out.row->bins[std::size_t(x <= middle ? x : opposite - x)];
            double power[C];
            for (int c = 0; c < C; ++c)
                power[c] = out.row->power[std::size_t(c) * out.row->stride + std::size_t(x)];
            out.radial.Add(k, power, out.row->weight[std::size_t(x)]);
        }
    }

    // Along a row above zero frequency the folded direction only grows, so
    // the row falls into spans of one angular bin each; the columns where
    // the bin changes are solved for and then checked against the test the
    // samples themselves would take.
    template <int C> void WalkAngular(int dy, int end, Partial& out) const
    {
        const int w = grid.width;
        const double fy = double(dy) / grid.height, fy2 = fy * fy;
        const double across = double(grid.height), down = double(dy) * w;
        const auto ratioAt = [&](int x) { return (x - w / 2) * across / down; };
        const RingSpans ring = RingOf(fy2, end);
        Run<C> angular;
        int j = AngularBin(ratioAt(0), 90);
        for (int from = 0; from < end;) {
            int to = end;
            if (j < SpectrumProfile::kAngularBins - 1) {
                const double edge = tables.cot[j + 1];
                to = std::clamp(int(std::ceil(w / 2 + edge * down / across)), from + 1, end);
                while (to > from + 1 && edge >= ratioAt(to - 1)) --to;
                while (to < end && edge < ratioAt(to)) ++to;
            }
            AddSpan<C>(angular, j, std::max(from, ring.leftFrom), std::min(to, ring.leftTo), out);
            AddSpan<C>(angular, j, std::max(from, ring.rightFrom), std::min(to, ring.rightTo), out);
            from = to;
            if (from < end) j = AngularBin(ratioAt(from), j);
        }
        angular.Flush(out.angular);
    }

    template <int C> void AddSpan(Run<C>& run, int j, int from, int to, Partial& out) const
    {
        run.AddSpan(j, *out.row, from, to, out.angular);
    }

    // The bin of cot phi = ratio, stepped to from bin j.
    int AngularBin(double ratio, int j) const
    {
        while (j < SpectrumProfile::kAngularBins - 1 && tables.cot[j + 1] >= ratio) ++j;
        while (j > 0 && tables.cot[j] < ratio) --j;
        return j;
    }

    RingSpans RingOf(double fy2, int end) const
    {
        const int middle = grid.width / 2;
        const auto r2 = [&](int x) { return tables.fx2[std::size_t(x)] + fy2; };
        RingSpans spans;
        spans.leftFrom = FirstWhere(0, middle, [&](int x) { return ring.BelowHigh(r2(x)); });
        spans.leftTo = FirstWhere(0, middle, [&](int x) { return !ring.AboveLow(r2(x)); });
        spans.rightFrom = FirstWhere(middle, end, [&](int x) { return ring.AboveLow(r2(x)); });
        spans.rightTo = FirstWhere(middle, end, [&](int x) { return !ring.BelowHigh(r2(x)); });
        return spans;
    }

    template <int C> void AxisRow(const ComplexFlt* const* rows, Partial& out) const
    {
        for (int x = 0; x < grid.width; ++x) {
            const double r2 = tables.fx2[std::size_t(x)];
            if (r2 == 0.0 || !ring.Contains(r2)) continue;
            double power[C];
            for (int c = 0; c < C; ++c) power[c] = std::norm(std::complex<double>(rows[c][x]));
            out.angular.Add(0, power);
        }
    }

    bool RadialKept(int x, double fy) const
    {
        if (!options.direction) return true;
        const double f = tables.fx[std::size_t(x)];
        return (f == 0.0 && fy == 0.0) || options.direction->Contains(DirectionDegrees(f, fy));
    }
};

std::vector<const Array2D<ComplexFlt>*> LayersOf(const Image& spectrum)
{
    std::vector<const Array2D<ComplexFlt>*> layers;
    if (const auto* one = ImageCast<CmplxImage>(&spectrum)) layers.push_back(&one->layer[0]);
    if (const auto* three = ImageCast<Cmplx3chImage>(&spectrum))
        for (const auto& layer : three->layer) layers.push_back(&layer);
    if (layers.empty())
        throw std::invalid_argument("the image is not a spectrum: profiles take complex samples");
    for (const auto* layer : layers)
        if (layer->width != layers[0]->width || layer->height != layers[0]->height)
            throw std::invalid_argument("the spectrum's channels differ in size");
    return layers;
}

std::vector<ProfileBin> BinsOf(const Accumulator& total, int channels)
{
    std::vector<ProfileBin> bins(total.count.size());
    for (std::size_t i = 0; i < bins.size(); ++i) {
        bins[i].count = total.count[i];
        for (int c = 0; c < channels; ++c)
            bins[i].powerSum[std::size_t(c)] =
                total.sum[i * std::size_t(channels) + std::size_t(c)];
    }
    return bins;
}

void Resize(Partial& partial, const ProfileOptions& options, int radialBins, int channels)
{
    partial.radial.Resize(options.radial ? radialBins : 0, channels);
    partial.angular.Resize(options.angular ? SpectrumProfile::kAngularBins : 0, channels);
}

// Up to the bin of the largest r of all, at the corner of the most negative offsets.
int RadialBinCount(const Grid& grid)
{
    const int dx = -grid.width / 2, dy = -grid.height / 2;
    const double fx = double(dx) / grid.width, fy = double(dy) / grid.height;
    return grid.RadialBin(std::sqrt(fx * fx + fy * fy), dx, dy) + 1;
}

// The partials of the chunks on their way, kept once folded for the chunks
// still to come (and for later passes): a pass then needs no more than one
// partial per thread.
class SparePartials {
public:
    std::unique_ptr<Partial> Take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (spare_.empty()) return std::make_unique<Partial>();
        std::unique_ptr<Partial> partial = std::move(spare_.back());
        spare_.pop_back();
        return partial;
    }
    void Give(std::unique_ptr<Partial> partial)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        spare_.push_back(std::move(partial));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Partial>> spare_;
};

Partial SumOverChunks(const Pass& pass, int radialBins)
{
    const int channels = int(pass.layers.size());
    Partial total;
    Resize(total, pass.options, radialBins, channels);
    const int chunks = std::min(kChunks, pass.Units());
    const auto unitsOf = [&](int c) { return (long long)(pass.Units()) * c / chunks; };
    std::vector<std::unique_ptr<Partial>> partials(static_cast<std::size_t>(chunks));
    // Kept from call to call too: the system would hand out fresh pages.
    static SparePartials spare;
    ThreadPool::Shared().Run(
        chunks, pass.options.threads,
        [&](int c) {
            thread_local RowRoom room;
            std::unique_ptr<Partial> partial = spare.Take();
            Resize(*partial, pass.options, radialBins, channels);
            partial->row = &room;
            for (long long u = unitsOf(c); u < unitsOf(c + 1); ++u) pass.Unit(int(u), *partial);
            partials[std::size_t(c)] = std::move(partial);
        },
        [&](int c) {
            // Folded in chunk order as the chunks come in, while the later
            // ones are still being made, then handed on.
            total.radial.AddAll(partials[std::size_t(c)]->radial);
            total.angular.AddAll(partials[std::size_t(c)]->angular);
            spare.Give(std::move(partials[std::size_t(c)]));
        });
    return total;
}
}  // namespace

double ProfileBin::PowerMean(int channel) const
{
    if (count == 0) return std::numeric_limits<double>::quiet_NaN();
    return powerSum[std::size_t(channel)] / double(count);
}

bool DirectionRange::Contains(double directionDegrees) const
{
    double d = std::fmod(std::fabs(directionDegrees - angleDegrees), 180.0);
    if (d > 90.0) d = 180.0 - d;
    return d <= halfWidthDegrees;
}

double SpectrumProfile::BinWidth() const
{
    const int longer = std::max(width, height);
    return longer > 0 ? 1.0 / longer : 0.0;
}

SpectrumProfile ComputeSpectrumProfile(const Image& spectrum, const ProfileOptions& options)
{
    SpectrumProfile profile;
    const std::vector<const Array2D<ComplexFlt>*> layers = LayersOf(spectrum);
    profile.channels = int(layers.size());
    profile.width = layers[0]->width;
    profile.height = layers[0]->height;
    if (profile.width <= 0 || profile.height <= 0) return profile;

    const Grid grid(profile.width, profile.height);
    const int radialBins = RadialBinCount(grid);
    const Tables tables(grid);
    const Pass pass{options, grid, tables, layers, {options.minRadius, options.maxRadius}};
    const Partial total = SumOverChunks(pass, radialBins);

    profile.radial = BinsOf(total.radial, profile.channels);
    for (std::size_t i = 0; i < profile.radial.size(); ++i) {
        profile.radial[i].position = double(i) / grid.longer;
        profile.radial[i].beyondNyquist = 2 * (long long)(i) > grid.longer;
    }
    profile.angular = BinsOf(total.angular, profile.channels);
    for (std::size_t j = 0; j < profile.angular.size(); ++j)
        profile.angular[j].position = double(j);
    return profile;
}

SlopeFit FitSpectralSlope(const SpectrumProfile& profile, int channel, double from, double to)
{
    std::vector<double> xs, ys;
    for (const ProfileBin& bin : profile.radial) {
        const double mean = bin.PowerMean(channel);
        if (bin.position <= 0.0 || bin.position < from || bin.position > to || !(mean > 0.0))
            continue;
        xs.push_back(std::log(bin.position));
        ys.push_back(std::log(mean));
    }
    SlopeFit fit;
    fit.bins = int(xs.size());
    fit.beta = fit.stdError = fit.logPower0 = std::numeric_limits<double>::quiet_NaN();
    if (fit.bins < 2) return fit;
    const double n = fit.bins;
    const double meanX = std::accumulate(xs.begin(), xs.end(), 0.0) / n;
    const double meanY = std::accumulate(ys.begin(), ys.end(), 0.0) / n;
    double sxx = 0.0, sxy = 0.0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        sxx += (xs[i] - meanX) * (xs[i] - meanX);
        sxy += (xs[i] - meanX) * (ys[i] - meanY);
    }
    const double slope = sxy / sxx;
    fit.beta = -slope;
    fit.logPower0 = meanY - slope * meanX;
    if (fit.bins < 3) return fit;
    double residuals = 0.0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double e = ys[i] - meanY - slope * (xs[i] - meanX);
        residuals += e * e;
    }
    fit.stdError = std::sqrt(residuals / (n - 2.0) / sxx);
    return fit;
}

double SlopeFit::PowerAt(double frequency) const
{
    return std::exp(logPower0 - beta * std::log(frequency));
}
