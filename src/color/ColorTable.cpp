#include "color/ColorTable.h"

#include "base/ThreadPool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

// The level of a sample is the result of a fixed-depth binary search over 255
// thresholds. Searching per pixel costs eight dependent loads and compares, so
// when the thresholds rise monotonically (every positive white level) the
// search is replaced by a per-call table over coarse value buckets: the table
// gives the level at the start of the sample's bucket and a few compares
// against the thresholds inside the bucket finish the job. Both give the same
// level: with monotonic thresholds the search result is simply the number of
// thresholds that are <= the sample.

namespace {

// thresholds[k] is the smallest sample shown at level k. Entry 0 is unused;
// entry 256 is a NaN sentinel that every compare fails.
struct Thresholds {
    float t[257];

    Thresholds(double whiteLevel, float gamma, ToneScale scale)
    {
        const float e = float(2.2 / double(gamma));
        t[0] = 0.0f;
        if (scale == ToneScale::Logarithmic && whiteLevel > 0.0) {
            // log1p(v) / log1p(white) >= p  <=>  v >= expm1(p * log1p(white)):
            // the same levels as the linear thresholds, taken on the log scale.
            const double top = std::log1p(whiteLevel);
            for (int i = 1; i < 256; ++i)
                t[i] = float(std::expm1(top * std::pow((i - 0.5) * (1.0 / 255.0), double(e))));
        } else {
            for (int i = 1; i < 256; ++i)
                t[i] = float(whiteLevel * std::pow((i - 0.5) * (1.0 / 255.0), double(e)));
        }
        t[256] = std::numeric_limits<float>::quiet_NaN();
    }

    // Nondecreasing, not negative and finite: the levels are counts.
    bool Countable() const
    {
        if (!(t[1] >= 0.0f) || !std::isfinite(t[255])) return false;
        for (int i = 1; i < 255; ++i)
            if (!(t[i] <= t[i + 1])) return false;
        return true;
    }

    // lo = 0, hi = 256, c = 128; if v >= t[c] lo = c else hi = c; c = (lo + hi) / 2
    // while c > lo. hi - lo halves from 256 to 1, so this is the same walk.
    // A comparison with a value that is not a number fails, so NaN gives 0.
    template <class V> int Search(V v) const
    {
        int k = 0;
        for (int s = 128; s > 0; s >>= 1) k += v >= V(t[k + s]) ? s : 0;
        return k;
    }
};

// Level at the start of each bucket plus the most thresholds any bucket holds.
struct BucketTable {
    std::vector<unsigned char> start;  // one entry per bucket
    int extra = 0;                     // compares needed after the table look-up
};

// Bucket j holds the keys [(base + j) << shift, (base + j + 1) << shift); the
// key of a sample rises with its value and keyValue(key) gives that value.
template <class KeyValue>
BucketTable MakeBuckets(const Thresholds& th, std::int64_t base, int shift, std::int64_t n,
                        KeyValue keyValue)
{
    BucketTable b;
    b.start.resize(std::size_t(n));
    int k = 0;
    for (std::int64_t j = 0; j < n; ++j) {
        const double v = keyValue((base + j) << shift);
        while (k < 255 && double(th.t[k + 1]) <= v) ++k;
        b.start[std::size_t(j)] = (unsigned char)k;
        if (j > 0) b.extra = std::max(b.extra, k - b.start[std::size_t(j) - 1]);
    }
    // Samples beyond the last bucket are clamped into it, so it must reach 255.
    b.extra = std::max(b.extra, 255 - b.start[std::size_t(n) - 1]);
    return b;
}

constexpr std::int64_t kMaxBuckets = 1 << 16;

// Integer samples, already folded to 0 .. 2^31: the key is the value itself.
struct IntLevels {
    const Thresholds& th;
    bool table = false;
    int shift = 0;
    std::int64_t last = 0;  // index of the last bucket
    BucketTable b;

    explicit IntLevels(const Thresholds& thresholds) : th(thresholds)
    {
        if (!th.Countable()) return;
        // Every sample >= top is at 255.
        const std::int64_t top = std::int64_t(std::ceil(double(th.t[255])));
        while ((top >> shift) + 1 > kMaxBuckets) ++shift;
        last = top >> shift;
        b = MakeBuckets(th, 0, shift, last + 1, [](std::int64_t key) { return double(key); });
        // Single-value buckets make the table exact (the last one holds top
        // and beyond, all at 255); larger ones need the compares. Past eight
        // compares the search itself is cheaper.
        if (shift == 0) b.extra = 0;
        table = b.extra <= 8;
    }

    int operator()(std::int64_t v) const
    {
        if (!table) return th.Search(double(v));
        int k = b.start[std::size_t(std::min(v >> shift, last))];
        for (int i = 0; i < b.extra; ++i) k += double(v) >= double(th.t[k + 1]) ? 1 : 0;
        return k;
    }
};

// Float samples, already folded to >= 0 or +inf: the key is the bit pattern
// without its sign (so -0 counts as +0), which rises with the value.
struct FloatLevels {
    const Thresholds& th;
    bool table = false;
    int shift = 12;
    std::int64_t base = 0, last = 0;
    BucketTable b;

    static std::uint32_t Bits(float v)
    {
        std::uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    }

    explicit FloatLevels(const Thresholds& thresholds) : th(thresholds)
    {
        if (!th.Countable()) return;
        const std::uint32_t lo = Bits(th.t[1]), hi = Bits(th.t[255]);
        for (;; ++shift) {
            // The bucket below the first threshold's starts under it, so
            // samples clamped into it are at level 0.
            base = std::max<std::int64_t>(std::int64_t(lo >> shift) - 1, 0);
            last = std::int64_t(hi >> shift) - base;
            if (last + 1 <= kMaxBuckets / 4) break;
        }
        b = MakeBuckets(th, base, shift, last + 1, [](std::int64_t key) {
            const std::uint32_t u = std::uint32_t(key);
            float f;
            std::memcpy(&f, &u, sizeof f);
            return double(f);
        });
        table = b.extra <= 8;
    }

    int operator()(float v) const
    {
        if (!table) return th.Search(v);
        const std::int64_t key = std::int64_t((Bits(v) & 0x7fffffffu) >> shift) - base;
        int k = b.start[std::size_t(std::clamp<std::int64_t>(key, 0, last))];
        for (int i = 0; i < b.extra; ++i) k += v >= th.t[k + 1] ? 1 : 0;
        return k;
    }
};

// The table look-up of IntLevels and FloatLevels over a run of samples, in a
// form the compiler turns into vector code (gathers for the look-ups): the
// same integer operations and float compares as the one-sample functions,
// so the levels are the same. Extra is the number of compares after the
// look-up; 0, 1 and 2 cover the usual curves.
struct TableSpan {
    const std::int32_t* start;  // level at the start of each bucket
    int shift;
    std::int32_t base, last;
};

template <int Extra>
void IntSpan(const TableSpan& s, const std::uint32_t* __restrict above, bool absolute,
             const int* __restrict in, int n, unsigned char* __restrict out, int halve)
{
    const std::int32_t* __restrict start = s.start;
    for (int x = 0; x < n; ++x) {
        const int v = in[x];
        // Folded: the magnitude of INT_MIN, 2^31, still fits unsigned.
        const std::uint32_t u = v >= 0 ? std::uint32_t(v) : (absolute ? 0u - std::uint32_t(v) : 0u);
        const std::uint32_t key = std::min(u >> s.shift, std::uint32_t(s.last));
        int k = start[key];
        for (int i = 0; i < Extra; ++i) k += u >= above[k + 1] ? 1 : 0;
        out[x] = (unsigned char)(k >> halve);
    }
}

template <int Extra>
void FloatSpan(const TableSpan& s, const float* __restrict t, bool absolute,
               const float* __restrict in, int n, unsigned char* __restrict out, int halve)
{
    const std::int32_t* __restrict start = s.start;
    for (int x = 0; x < n; ++x) {
        const float v = in[x];
        // Negative samples fold or go to 0; the key ignores the sign, so -0
        // counts as +0. A NaN stays a NaN only when folding and shows as 0.
        const float a = absolute ? std::fabs(v) : (v >= 0.0f ? v : 0.0f);
        std::uint32_t u;
        std::memcpy(&u, &a, sizeof u);
        const std::int32_t key =
            std::clamp(std::int32_t((u & 0x7fffffffu) >> s.shift) - s.base, 0, s.last);
        int k = start[key];
        for (int i = 0; i < Extra; ++i) k += a >= t[k + 1] ? 1 : 0;
        out[x] = (unsigned char)(a == a ? k >> halve : 0);
    }
}

using IntSpanFunction = void (*)(const TableSpan&, const std::uint32_t*, bool, const int*, int,
                                 unsigned char*, int);
using FloatSpanFunction = void (*)(const TableSpan&, const float*, bool, const float*, int,
                                   unsigned char*, int);

struct SpanLoops {
    IntSpanFunction ints[3];
    FloatSpanFunction floats[3];
};

const SpanLoops kPortableSpans = {{IntSpan<0>, IntSpan<1>, IntSpan<2>},
                                  {FloatSpan<0>, FloatSpan<1>, FloatSpan<2>}};

#if defined(__x86_64__) || defined(__i386__)
template <int Extra>
__attribute__((target("avx2"), flatten)) void
IntSpanAvx2(const TableSpan& s, const std::uint32_t* above, bool absolute, const int* in, int n,
            unsigned char* out, int halve)
{
    IntSpan<Extra>(s, above, absolute, in, n, out, halve);
}

template <int Extra>
__attribute__((target("avx2"), flatten)) void FloatSpanAvx2(const TableSpan& s, const float* t,
                                                            bool absolute, const float* in, int n,
                                                            unsigned char* out, int halve)
{
    FloatSpan<Extra>(s, t, absolute, in, n, out, halve);
}

const SpanLoops& Spans()
{
    static const SpanLoops loops = [] {
        __builtin_cpu_init();
        if (!__builtin_cpu_supports("avx2")) return kPortableSpans;
        return SpanLoops{{IntSpanAvx2<0>, IntSpanAvx2<1>, IntSpanAvx2<2>},
                         {FloatSpanAvx2<0>, FloatSpanAvx2<1>, FloatSpanAvx2<2>}};
    }();
    return loops;
}
#else
const SpanLoops& Spans() { return kPortableSpans; }
#endif

// The bucket table widened to int for the gathers.
std::vector<std::int32_t> WideStarts(const BucketTable& b)
{
    return std::vector<std::int32_t>(b.start.begin(), b.start.end());
}

// Integer samples: the vector loops where the table needs at most two
// compares, the one-sample function otherwise.
struct IntMapping {
    const IntLevels& levels;
    bool absolute;
    std::vector<std::int32_t> start;
    // above[k]: the smallest folded sample at level k or more (2^31 + 1, which
    // no sample reaches, for the sentinel).
    std::uint32_t above[257];
    IntSpanFunction span = nullptr;

    IntMapping(const IntLevels& l, bool abs) : levels(l), absolute(abs)
    {
        if (!levels.table || levels.b.extra > 2) return;
        start = WideStarts(levels.b);
        constexpr double kBeyond = 2147483649.0;
        for (int k = 0; k < 257; ++k) {
            const double t = double(levels.th.t[k]);
            above[k] = std::uint32_t(!(t <= kBeyond) ? kBeyond : t <= 0 ? 0.0 : std::ceil(t));
        }
        span = Spans().ints[levels.b.extra];
    }

    void Span(const int* in, int n, unsigned char* out, int halve) const
    {
        if (n <= 0) return;
        if (span) {
            const TableSpan s{start.data(), levels.shift, 0, std::int32_t(levels.last)};
            span(s, above, absolute, in, n, out, halve);
            return;
        }
        for (int x = 0; x < n; ++x) {
            // Widened first: the magnitude of INT_MIN does not fit an int.
            std::int64_t v = in[x];
            if (v < 0) v = absolute ? -v : 0;
            out[x] = (unsigned char)(levels(v) >> halve);
        }
    }
};

struct FloatMapping {
    const FloatLevels& levels;
    bool absolute;
    std::vector<std::int32_t> start;
    FloatSpanFunction span = nullptr;

    FloatMapping(const FloatLevels& l, bool abs) : levels(l), absolute(abs)
    {
        if (!levels.table || levels.b.extra > 2) return;
        start = WideStarts(levels.b);
        span = Spans().floats[levels.b.extra];
    }

    void Span(const float* in, int n, unsigned char* out, int halve) const
    {
        if (n <= 0) return;
        if (span) {
            const TableSpan s{start.data(), levels.shift, std::int32_t(levels.base),
                              std::int32_t(levels.last)};
            span(s, levels.th.t, absolute, in, n, out, halve);
            return;
        }
        for (int x = 0; x < n; ++x) {
            float v = in[x];
            int level = 0;
            if (!(v >= 0.0f)) v = absolute ? -v : 0.0f;
            if (v == v) level = levels(v);  // not a number shows as 0
            out[x] = (unsigned char)(level >> halve);
        }
    }
};

}  // namespace

// The level tables and their vector loops for each kind of sample.
template <class Sample> struct LevelsOf;
template <> struct LevelsOf<int> {
    using Levels = IntLevels;
    using Mapping = IntMapping;
};
template <> struct LevelsOf<float> {
    using Levels = FloatLevels;
    using Mapping = FloatMapping;
};

template <class Sample> struct ToneMapper<Sample>::Tables {
    Thresholds th;
    typename LevelsOf<Sample>::Levels levels;
    typename LevelsOf<Sample>::Mapping mapping;
    Tables(Sample whiteLevel, float gamma, ToneScale scale, bool absolute)
        : th(whiteLevel, gamma, scale), levels(th), mapping(levels, absolute)
    {
    }
};

namespace {
// The part [x0, x1) of a row inside the selection at full level, the rest
// at half level.
template <class T, class Mapping>
void MapRow(const Mapping& m, const T* in, int n, int x0, int x1, unsigned char* out)
{
    x0 = std::clamp(x0, 0, n);
    x1 = std::clamp(x1, x0, n);
    m.Span(in, x0, out, 1);
    m.Span(in + x0, x1 - x0, out + x0, 0);
    m.Span(in + x1, n - x1, out + x1, 1);
}

// Every row of source into destination, rows shared among threads; each
// pixel depends on its own sample only.
template <class T>
void MapPlane(const ToneMapper<T>& map, const Array2D<T>& source, int left, int top, int right,
              int bottom, Array2D<unsigned char>& destination)
{
    destination.Resize(source.width, source.height);
    if (!map.Writes()) return;
    ParallelRows(source.height, source.width, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const bool inside = y >= top && y < bottom;
            map.Row(source.rows[y], source.width, inside ? left : 0, inside ? right : 0,
                    destination.rows[y]);
        }
    });
}
}  // namespace

// A white level of 0 or a gamma that is not positive has no meaningful curve;
// the image window never passes one, and showing nothing new is what both
// mappings do then.
template <class Sample>
ToneMapper<Sample>::ToneMapper(Sample whiteLevel, float gamma, ToneScale scale, bool absolute)
{
    if (whiteLevel != Sample(0) && gamma > 0.0f)
        tables_ = std::make_unique<Tables>(whiteLevel, gamma, scale, absolute);
}

template <class Sample> ToneMapper<Sample>::~ToneMapper() = default;

template <class Sample>
void ToneMapper<Sample>::Row(const Sample* in, int n, int x0, int x1, unsigned char* out) const
{
    if (tables_) MapRow(tables_->mapping, in, n, x0, x1, out);
}

template class ToneMapper<int>;
template class ToneMapper<float>;

void ToneMapInts(const Array2D<int>& source, int whiteLevel, bool absolute, int left, int top,
                 int right, int bottom, Array2D<unsigned char>& destination, float gamma,
                 ToneScale scale)
{
    MapPlane(IntToneMap(whiteLevel, gamma, scale, absolute), source, left, top, right, bottom,
             destination);
}

void ToneMapFloats(const Array2D<float>& source, float whiteLevel, bool absolute, int left, int top,
                   int right, int bottom, Array2D<unsigned char>& destination, float gamma,
                   ToneScale scale)
{
    MapPlane(FloatToneMap(whiteLevel, gamma, scale, absolute), source, left, top, right, bottom,
             destination);
}
