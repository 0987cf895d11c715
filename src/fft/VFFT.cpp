#include "fft/VFFT.h"

#include "base/ThreadPool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#define ONDELLE_FFT_X86 1
#endif

// How the transform is organised.
//
// The recursive splitting (2 while even, then the smallest odd factor, prime
// lengths directly) is unrolled into a plan: a permutation that puts every
// leaf's inputs next to each other, one leaf step (a length-2 butterfly, or a
// direct transform of a prime length) and the combining steps from the leaves
// up to the whole length; a long prime leaf may instead be a convolution
// (see Plan::Convolution). Each step performs exactly the float and double
// operations of the recursive definition, in the same order, on kLanes
// sequences at once: lane l of every vector belongs to sequence l, so running
// sequences side by side changes no bits. Complex products widen to double,
// where a float × float product is exact; a fused multiply-add there rounds
// only once, just as the separate product and difference do, so the fused and
// the plain code paths agree to the bit. The convolution multiplies doubles,
// whose products are not exact: there every product is rounded on its own,
// with no fused multiply-add on any path.

namespace {

constexpr int kLanes = 8;
// Aligned to their size on every target, so that storage made by portable
// code suits the aligned loads of the wider instruction sets.
typedef float VF __attribute__((vector_size(32), aligned(32)));
typedef double VD __attribute__((vector_size(64), aligned(64)));
typedef int VI __attribute__((vector_size(32)));

// Lanes picked from two vectors: 0-7 from the first, 8-15 from the second.
// Clang and GCC from version 12 take __builtin_shufflevector; older GCC only
// knows __builtin_shuffle with a mask vector. The lanes are the same bits.
#if defined(__clang__) || (defined(__GNUC__) && __GNUC__ >= 12)
#define SHUFFLE_LANES(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define SHUFFLE_LANES(a, b, ...) __builtin_shuffle(a, b, VI{__VA_ARGS__})
#endif

// Element j of kLanes sequences.
struct alignas(64) Block {
    VF re, im;
};

// Element j of kLanes sequences, widened to double.
struct WideBlock {
    VD re, im;
};

struct Twiddle {
    double re, im;
};

// Smallest factor of m by the splitting rule: 2 if even, otherwise the
// smallest odd divisor up to √m, 0 when there is none (m prime or 1).
int SmallestFactor(int m)
{
    if (m % 2 == 0) return 2;
    for (std::int64_t f = 3; f * f <= m; f += 2)
        if (m % f == 0) return int(f);
    return 0;
}

// ---------------------------------------------------------------------------
// Arithmetic per instruction set. Wide/Narrow convert between float and
// double lanes; Product forms the parts of (xr + i·xi)·(wr + i·wi),
// xr·wr − xi·wi and xr·wi + xi·wr, from exact products with one rounding each.

struct PortableIsa {
    static constexpr int kDirectBlock = 4;
    static constexpr int kWidePairBlock = 2;
#ifdef ONDELLE_FFT_X86
    // Spelled out for the baseline instruction set, where the compiler would
    // otherwise convert and broadcast lane by lane through memory.
    static inline void Wide(const VF& a, VD& r)
    {
        const __m128* pa = reinterpret_cast<const __m128*>(&a);
        __m128d* pr = reinterpret_cast<__m128d*>(&r);
        pr[0] = _mm_cvtps_pd(pa[0]);
        pr[1] = _mm_cvtps_pd(_mm_movehl_ps(pa[0], pa[0]));
        pr[2] = _mm_cvtps_pd(pa[1]);
        pr[3] = _mm_cvtps_pd(_mm_movehl_ps(pa[1], pa[1]));
    }
    static inline void Narrow(const VD& a, VF& r)
    {
        const __m128d* pa = reinterpret_cast<const __m128d*>(&a);
        __m128* pr = reinterpret_cast<__m128*>(&r);
        pr[0] = _mm_movelh_ps(_mm_cvtpd_ps(pa[0]), _mm_cvtpd_ps(pa[1]));
        pr[1] = _mm_movelh_ps(_mm_cvtpd_ps(pa[2]), _mm_cvtpd_ps(pa[3]));
    }
    static inline void MultiplyAdd(const VD& x, double w, VD& acc)
    {
        const __m128d* px = reinterpret_cast<const __m128d*>(&x);
        __m128d* pa = reinterpret_cast<__m128d*>(&acc);
        const __m128d vw = _mm_set1_pd(w);
        for (int i = 0; i < 4; ++i) pa[i] = _mm_add_pd(pa[i], _mm_mul_pd(px[i], vw));
    }
    static inline void MultiplySubtract(const VD& x, double w, VD& acc)
    {
        const __m128d* px = reinterpret_cast<const __m128d*>(&x);
        __m128d* pa = reinterpret_cast<__m128d*>(&acc);
        const __m128d vw = _mm_set1_pd(w);
        for (int i = 0; i < 4; ++i) pa[i] = _mm_sub_pd(pa[i], _mm_mul_pd(px[i], vw));
    }
    static inline void Product(const VD& xr, const VD& xi, double wr, double wi, VD& re, VD& im)
    {
        const __m128d* pr = reinterpret_cast<const __m128d*>(&xr);
        const __m128d* pi = reinterpret_cast<const __m128d*>(&xi);
        __m128d* outRe = reinterpret_cast<__m128d*>(&re);
        __m128d* outIm = reinterpret_cast<__m128d*>(&im);
        const __m128d vr = _mm_set1_pd(wr), vi = _mm_set1_pd(wi);
        for (int i = 0; i < 4; ++i) {
            outRe[i] = _mm_sub_pd(_mm_mul_pd(pr[i], vr), _mm_mul_pd(pi[i], vi));
            outIm[i] = _mm_add_pd(_mm_mul_pd(pr[i], vi), _mm_mul_pd(pi[i], vr));
        }
    }
    // Product already rounds every real product on its own.
    static inline void RoundedProduct(const VD& xr, const VD& xi, double wr, double wi, VD& re,
                                      VD& im)
    {
        Product(xr, xi, wr, wi, re, im);
    }
#else
    static inline void Wide(const VF& a, VD& r) { r = __builtin_convertvector(a, VD); }
    static inline void Narrow(const VD& a, VF& r) { r = __builtin_convertvector(a, VF); }
    static inline void MultiplyAdd(const VD& x, double w, VD& acc) { acc = acc + x * w; }
    static inline void MultiplySubtract(const VD& x, double w, VD& acc) { acc = acc - x * w; }
    static inline void Product(const VD& xr, const VD& xi, double wr, double wi, VD& re, VD& im)
    {
        re = xr * wr - xi * wi;
        im = xr * wi + xi * wr;
    }
    static inline void RoundedProduct(const VD& xr, const VD& xi, double wr, double wi, VD& re,
                                      VD& im)
    {
        Product(xr, xi, wr, wi, re, im);
    }
#endif
};

#ifdef ONDELLE_FFT_X86
struct Avx2Isa {
    static constexpr int kDirectBlock = 4;
    // Two pairs' double accumulators take all sixteen registers, and still
    // run faster than one pair's, which read every input twice as often.
    static constexpr int kWidePairBlock = 2;
    __attribute__((target("avx2,fma"))) static inline void MultiplyAdd(const VD& x, double w,
                                                                       VD& acc)
    {
        const __m256d* px = reinterpret_cast<const __m256d*>(&x);
        __m256d* pa = reinterpret_cast<__m256d*>(&acc);
        const __m256d vw = _mm256_set1_pd(w);
        pa[0] = _mm256_fmadd_pd(px[0], vw, pa[0]);
        pa[1] = _mm256_fmadd_pd(px[1], vw, pa[1]);
    }
    __attribute__((target("avx2,fma"))) static inline void MultiplySubtract(const VD& x, double w,
                                                                            VD& acc)
    {
        const __m256d* px = reinterpret_cast<const __m256d*>(&x);
        __m256d* pa = reinterpret_cast<__m256d*>(&acc);
        const __m256d vw = _mm256_set1_pd(w);
        pa[0] = _mm256_fnmadd_pd(px[0], vw, pa[0]);
        pa[1] = _mm256_fnmadd_pd(px[1], vw, pa[1]);
    }
    __attribute__((target("avx2,fma"))) static inline void Wide(const VF& a, VD& r)
    {
        const __m256 v = __m256(a);
        __m256d* pr = reinterpret_cast<__m256d*>(&r);
        pr[0] = _mm256_cvtps_pd(_mm256_castps256_ps128(v));
        pr[1] = _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1));
    }
    __attribute__((target("avx2,fma"))) static inline void Narrow(const VD& a, VF& r)
    {
        const __m256d* pa = reinterpret_cast<const __m256d*>(&a);
        r = VF(_mm256_set_m128(_mm256_cvtpd_ps(pa[1]), _mm256_cvtpd_ps(pa[0])));
    }
    __attribute__((target("avx2,fma"))) static inline void
    Product(const VD& xr, const VD& xi, double wr, double wi, VD& re, VD& im)
    {
        const __m256d* pr = reinterpret_cast<const __m256d*>(&xr);
        const __m256d* pi = reinterpret_cast<const __m256d*>(&xi);
        __m256d* outRe = reinterpret_cast<__m256d*>(&re);
        __m256d* outIm = reinterpret_cast<__m256d*>(&im);
        const __m256d vr = _mm256_set1_pd(wr), vi = _mm256_set1_pd(wi);
        for (int i = 0; i < 2; ++i) {
            outRe[i] = _mm256_fmsub_pd(pr[i], vr, _mm256_mul_pd(pi[i], vi));
            outIm[i] = _mm256_fmadd_pd(pr[i], vi, _mm256_mul_pd(pi[i], vr));
        }
    }
    // Product of double inputs, whose real products are not exact: each is
    // rounded on its own, with no fused multiply-add.
    __attribute__((target("avx2,fma"))) static inline void
    RoundedProduct(const VD& xr, const VD& xi, double wr, double wi, VD& re, VD& im)
    {
        const __m256d* pr = reinterpret_cast<const __m256d*>(&xr);
        const __m256d* pi = reinterpret_cast<const __m256d*>(&xi);
        __m256d* outRe = reinterpret_cast<__m256d*>(&re);
        __m256d* outIm = reinterpret_cast<__m256d*>(&im);
        const __m256d vr = _mm256_set1_pd(wr), vi = _mm256_set1_pd(wi);
        for (int i = 0; i < 2; ++i) {
            const __m256d r = pr[i], m = pi[i];
            outRe[i] = _mm256_sub_pd(_mm256_mul_pd(r, vr), _mm256_mul_pd(m, vi));
            outIm[i] = _mm256_add_pd(_mm256_mul_pd(r, vi), _mm256_mul_pd(m, vr));
        }
    }
};

#define ONDELLE_AVX512 "avx512f,avx512vl,avx512dq,avx512bw,avx2,fma"
struct Avx512Isa {
    static constexpr int kDirectBlock = 8;
    static constexpr int kWidePairBlock = 4;
    __attribute__((target(ONDELLE_AVX512))) static inline void MultiplyAdd(const VD& x, double w,
                                                                           VD& acc)
    {
        acc = VD(_mm512_fmadd_pd(__m512d(x), _mm512_set1_pd(w), __m512d(acc)));
    }
    __attribute__((target(ONDELLE_AVX512))) static inline void MultiplySubtract(const VD& x,
                                                                                double w, VD& acc)
    {
        acc = VD(_mm512_fnmadd_pd(__m512d(x), _mm512_set1_pd(w), __m512d(acc)));
    }
    // The maskz forms keep the intrinsics free of deliberately undefined
    // operands, which some compilers then report as uninitialised.
    __attribute__((target(ONDELLE_AVX512))) static inline void Wide(const VF& a, VD& r)
    {
        r = VD(_mm512_maskz_cvtps_pd(0xFF, __m256(a)));
    }
    __attribute__((target(ONDELLE_AVX512))) static inline void Narrow(const VD& a, VF& r)
    {
        r = VF(_mm512_maskz_cvtpd_ps(0xFF, __m512d(a)));
    }
    __attribute__((target(ONDELLE_AVX512))) static inline void
    Product(const VD& xr, const VD& xi, double wr, double wi, VD& re, VD& im)
    {
        const __m512d r = __m512d(xr), i = __m512d(xi);
        const __m512d vr = _mm512_set1_pd(wr), vi = _mm512_set1_pd(wi);
        re = VD(_mm512_fmsub_pd(r, vr, _mm512_mul_pd(i, vi)));
        im = VD(_mm512_fmadd_pd(r, vi, _mm512_mul_pd(i, vr)));
    }
    __attribute__((target(ONDELLE_AVX512))) static inline void
    RoundedProduct(const VD& xr, const VD& xi, double wr, double wi, VD& re, VD& im)
    {
        const __m512d r = __m512d(xr), i = __m512d(xi);
        const __m512d vr = _mm512_set1_pd(wr), vi = _mm512_set1_pd(wi);
        re = VD(_mm512_sub_pd(_mm512_mul_pd(r, vr), _mm512_mul_pd(i, vi)));
        im = VD(_mm512_add_pd(_mm512_mul_pd(r, vi), _mm512_mul_pd(i, vr)));
    }
};
#endif

}  // namespace

// ---------------------------------------------------------------------------
// The plan of one length.

struct VFFT::Plan {
    enum class Leaf { Copy, Pair, Direct, Convolved };
    // A long prime leaf p by Rader's algorithm: outputs 1 … p − 1 in the
    // order of the powers of a primitive root g are x[0] plus a cyclic
    // convolution of the inputs in the order of g's inverse powers with the
    // twiddles of g's powers. It is carried out in double, through a
    // power-of-two transform of `length` terms (p − 1 itself, or the
    // convolution padded with zeros), so that it costs O(p log p) and every
    // output is rounded to float once, as the direct sums round theirs.
    struct Convolution {
        int length = 0;
        std::vector<int> readFrom;      // term q: input g^(−q) mod p, q < p − 1
        std::vector<int> writeTo;       // term q: output g^q mod p
        std::vector<int> position;      // term q: where it lies, bit-reversed
        std::vector<Twiddle> twiddles;  // e^(−2πi·k/length), k < length/2
        std::vector<Twiddle> filter;    // the kernel transformed, divided by length
    };
    struct Stage {
        int radix = 0;
        int m = 0;  // length of each sub-transform being combined
        bool wideSums = false;
        std::vector<Twiddle> twiddles;
    };

    int n = 0;
    Leaf leaf = Leaf::Copy;
    int leafLength = 1;
    bool wideLeafSums = false;
    std::vector<Twiddle> leafTwiddles;  // table[x·stride], x < leafLength
    Convolution convolution;            // of a Convolved leaf
    std::vector<Stage> stages;          // from the leaves up
    std::vector<int> placeOf;           // element index → work position
    int largestRadix = 0;
    float scale = 1.0f;

    // Per position t of a sequence rotated by `rotation`: the work position
    // of its element, and the result that goes there. The tables of the last
    // few rotations are kept, since a pass over an array in many pieces asks
    // for the same ones again and again, and working one out costs about as
    // much as transforming a sequence.
    using Table = std::shared_ptr<const std::vector<int>>;
    Table GatherTable(int rotation) const;
    Table ScatterTable(int rotation) const;

private:
    Table KeptTable(std::vector<std::pair<int, Table>>& kept, int rotation, bool gather) const;
    mutable std::mutex tablesMutex;
    mutable std::vector<std::pair<int, Table>> gatherTables, scatterTables;
};

VFFT::Plan::Table VFFT::Plan::GatherTable(int rotation) const
{
    return KeptTable(gatherTables, rotation, true);
}

VFFT::Plan::Table VFFT::Plan::ScatterTable(int rotation) const
{
    return KeptTable(scatterTables, rotation, false);
}

VFFT::Plan::Table VFFT::Plan::KeptTable(std::vector<std::pair<int, Table>>& kept, int rotation,
                                        bool gather) const
{
    // Position t holds element (t − rotation) mod n.
    const int r = int(((rotation % n) + std::int64_t(n)) % n);
    const std::lock_guard<std::mutex> lock(tablesMutex);
    for (const auto& entry : kept)
        if (entry.first == r) return entry.second;
    auto table = std::make_shared<std::vector<int>>(std::size_t(n));
    for (int t = 0; t < n; ++t) {
        const int element = t < r ? t - r + n : t - r;
        (*table)[std::size_t(t)] = gather ? placeOf[std::size_t(element)] : element;
    }
    constexpr std::size_t kKept = 4;
    if (kept.size() == kKept) kept.erase(kept.begin());
    kept.emplace_back(r, table);
    return table;
}

namespace {

// Outputs k0 … k1 − 1 of one direct transform of length p: the inputs are
// read from copy, the results written to out.
struct DirectTask {
    const Block* copy;
    int p;
    const Twiddle* w;
    Block* out;
    WideBlock* partial;  // set: sums in double, kept here between slices of inputs

    // How many outputs a range is taken from: summed in double, outputs up
    // to (p − 1)/2 each bring their partner p − k along.
    int Outputs() const { return partial ? (p + 1) / 2 : p; }
};
using DirectRangeFunction = void (*)(const DirectTask& task, int k0, int k1);

// Shares the outputs of long direct transforms among threads, for when there
// are too few sequences to keep the threads busy otherwise.
struct DirectSplit {
    int threads;
    DirectRangeFunction range;
};
void RunDirectSplit(const DirectSplit& split, const DirectTask& task);

struct BatchJob {
    const VFFT::Plan* plan;
    const ComplexFlt* in;  // element positions t = 0 … n − 1 of the first sequence
    std::ptrdiff_t inElementStep, inSequenceStep;
    const int* gatherTo;  // per position t, the work position of its element
    ComplexFlt* out;
    float* realOut;  // when set, only real parts are written, here instead of out
    std::ptrdiff_t outElementStep, outSequenceStep;
    const int* scatterFrom;  // per position t, the result that goes there
    int lanes;
    Block* work;
    Block* scratch;
    WideBlock* wide;
    const DirectSplit* split;    // null: the whole batch on this thread
    VFFT::InputScaling scaling;  // for the first sequence of the set
};

template <class Isa> struct Engine {
    using Plan = VFFT::Plan;

    static inline void Load(const Block& b, VD& re, VD& im)
    {
        Isa::Wide(b.re, re);
        Isa::Wide(b.im, im);
    }

    // (xr, xi) × w with each part rounded to float once.
    static inline void Product(const VD& xr, const VD& xi, const Twiddle& w, VF& pr, VF& pi)
    {
        VD dr, di;
        Isa::Product(xr, xi, w.re, w.im, dr, di);
        Isa::Narrow(dr, pr);
        Isa::Narrow(di, pi);
    }

    // acc = acc + x × w
    static inline void Accumulate(VF& accRe, VF& accIm, const VD& xr, const VD& xi,
                                  const Twiddle& w)
    {
        VF pr, pi;
        Product(xr, xi, w, pr, pi);
        accRe = accRe + pr;
        accIm = accIm + pi;
    }

    // acc = acc + x × w in double. Every product of a float and a float
    // twiddle part is exact in double, so a fused multiply-add rounds just as
    // the separate product and sum do: each of the four terms is added with
    // one rounding, real parts as + xr·wr − xi·wi, imaginary as + xr·wi + xi·wr.
    static inline void AccumulateWide(VD& accRe, VD& accIm, const VD& xr, const VD& xi,
                                      const Twiddle& w)
    {
        Isa::MultiplyAdd(xr, w.re, accRe);
        Isa::MultiplySubtract(xi, w.im, accRe);
        Isa::MultiplyAdd(xr, w.im, accIm);
        Isa::MultiplyAdd(xi, w.re, accIm);
    }

    // Moving data between the caller's arrays and the lanes. The arrays are
    // walked in memory order, so that column data a whole row apart still
    // streams; the digit-reversed order of the leaves is applied inside the
    // work buffer, which stays in the cache.

    // Rows (or columns) this far ahead are requested early: at large
    // power-of-two strides the hardware cannot guess them.
    static constexpr int kAhead = 12;

    // Treating a VF as four complex values: a 4 × 4 transpose of a, b, c, d.
    static inline void Transpose4(VF& a, VF& b, VF& c, VF& d)
    {
        const VF ab0 = SHUFFLE_LANES(a, b, 0, 1, 8, 9, 4, 5, 12, 13);
        const VF ab1 = SHUFFLE_LANES(a, b, 2, 3, 10, 11, 6, 7, 14, 15);
        const VF cd0 = SHUFFLE_LANES(c, d, 0, 1, 8, 9, 4, 5, 12, 13);
        const VF cd1 = SHUFFLE_LANES(c, d, 2, 3, 10, 11, 6, 7, 14, 15);
        a = SHUFFLE_LANES(ab0, cd0, 0, 1, 2, 3, 8, 9, 10, 11);
        b = SHUFFLE_LANES(ab1, cd1, 0, 1, 2, 3, 8, 9, 10, 11);
        c = SHUFFLE_LANES(ab0, cd0, 4, 5, 6, 7, 12, 13, 14, 15);
        d = SHUFFLE_LANES(ab1, cd1, 4, 5, 6, 7, 12, 13, 14, 15);
    }

    // Four complex values of lanes 0–3 in a and of lanes 4–7 in b, to lanes.
    static inline void Split(const VF& a, const VF& b, Block& block)
    {
        block.re = SHUFFLE_LANES(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
        block.im = SHUFFLE_LANES(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
    }

    // The inverse of Split, scaling on the way.
    static inline void Join(const Block& block, float scale, VF& a, VF& b)
    {
        const VF re = block.re * scale, im = block.im * scale;
        a = SHUFFLE_LANES(re, im, 0, 8, 1, 9, 2, 10, 3, 11);
        b = SHUFFLE_LANES(re, im, 4, 12, 5, 13, 6, 14, 7, 15);
    }

    static inline void LoadFloats(const ComplexFlt* p, VF& a, VF& b)
    {
        const float* f = reinterpret_cast<const float*>(p);
        std::memcpy(&a, f, sizeof a);
        std::memcpy(&b, f + kLanes, sizeof b);
    }

    static inline void StoreFloats(ComplexFlt* p, const VF& a, const VF& b)
    {
        float* f = reinterpret_cast<float*>(p);
        std::memcpy(f, &a, sizeof a);
        std::memcpy(f + kLanes, &b, sizeof b);
    }

    // A tile of rows, kLanes values of each (lo: the first four complex
    // values of lane l, hi: the last four), transposed and split into the
    // work positions of elements t … t + kLanes − 1.
    static inline void SplitTile(VF* lo, VF* hi, Block* work, const int* to, int t)
    {
        Transpose4(lo[0], lo[1], lo[2], lo[3]);
        Transpose4(lo[4], lo[5], lo[6], lo[7]);
        Transpose4(hi[0], hi[1], hi[2], hi[3]);
        Transpose4(hi[4], hi[5], hi[6], hi[7]);
        for (int i = 0; i < 4; ++i) {
            Split(lo[i], lo[4 + i], work[to[t + i]]);
            Split(hi[i], hi[4 + i], work[to[t + 4 + i]]);
        }
    }

    static void Gather(const BatchJob& job)
    {
        if (job.scaling.gains || job.scaling.energy) return ScaledGather(job);
        const int n = job.plan->n;
        const ComplexFlt* in = job.in;
        const std::ptrdiff_t step = job.inElementStep, lane = job.inSequenceStep;
        const int* to = job.gatherTo;
        Block* work = job.work;
        int t = 0;
        if (job.lanes == kLanes && lane == 1) {
            // Neighbouring sequences are neighbouring values.
            for (; t < n; ++t) {
                if (t + kAhead < n) __builtin_prefetch(in + (t + kAhead) * step);
                VF a, b;
                LoadFloats(in + t * step, a, b);
                Split(a, b, work[to[t]]);
            }
        } else if (job.lanes == kLanes && step == 1) {
            // Sequences are rows: transpose tiles of 8 × 8 values.
            for (; t + kLanes <= n; t += kLanes) {
                VF lo[kLanes], hi[kLanes];
                for (int l = 0; l < kLanes; ++l) LoadFloats(in + l * lane + t, lo[l], hi[l]);
                SplitTile(lo, hi, work, to, t);
            }
        }
        for (; t < n; ++t) {
            Block b{};
            const ComplexFlt* p = in + t * step;
            for (int l = 0; l < job.lanes; ++l) {
                const ComplexFlt v = p[l * lane];
                b.re[l] = v.real();
                b.im[l] = v.imag();
            }
            work[to[t]] = b;
        }
    }

    // The partial sums of the energy of each lane's elements (see
    // VFFT::InputScaling): sum k of lane l at part[k][l].
    struct EnergyParts {
        VD part[8] = {};
        // Element (re, im) of every lane, already scaled, into sum k.
        inline void Add(int k, const VF& re, const VF& im)
        {
            VD r, i;
            Isa::Wide(re, r);
            Isa::Wide(im, i);
            part[k] += r * r + i * i;
        }
        double Total(int lane) const
        {
            double sum = 0.0;
            for (const VD& p : part) sum += p[lane];
            return sum;
        }
    };

    // A tile of kLanes values of each lane (lo: the first four complex
    // values, hi: the last four) times the gains at `offset` in each lane's
    // row of gains, which run backwards when Backward.
    template <bool Backward>
    static inline void ScaleTile(const float* const* gains, std::ptrdiff_t offset, VF* lo, VF* hi)
    {
        for (int l = 0; l < kLanes; ++l) {
            VF g;
            std::memcpy(&g, gains[l] + offset, sizeof g);
            if (Backward) {
                lo[l] *= SHUFFLE_LANES(g, g, 7, 7, 6, 6, 5, 5, 4, 4);
                hi[l] *= SHUFFLE_LANES(g, g, 3, 3, 2, 2, 1, 1, 0, 0);
            } else {
                lo[l] *= SHUFFLE_LANES(g, g, 0, 0, 1, 1, 2, 2, 3, 3);
                hi[l] *= SHUFFLE_LANES(g, g, 4, 4, 5, 5, 6, 6, 7, 7);
            }
        }
    }

    // The tile at positions t … t + kLanes − 1 times its gains (see
    // VFFT::InputScaling).
    static inline void ScaleTile(const float* const* gains, int mirror, int t, VF* lo, VF* hi)
    {
        if (mirror < 0 || t >= mirror)
            return ScaleTile<false>(gains, mirror < 0 ? t : t - mirror, lo, hi);
        // Left of the mirror the gains run backwards.
        if (t + kLanes - 1 <= mirror)
            return ScaleTile<true>(gains, mirror - t - (kLanes - 1), lo, hi);
        for (int l = 0; l < kLanes; ++l) {
            VF g;
            for (int k = 0; k < kLanes; ++k) g[k] = gains[l][std::abs(t + k - mirror)];
            lo[l] *= SHUFFLE_LANES(g, g, 0, 0, 1, 1, 2, 2, 3, 3);
            hi[l] *= SHUFFLE_LANES(g, g, 4, 4, 5, 5, 6, 6, 7, 7);
        }
    }

    // Gather of sequences whose elements are scaled and measured on the way.
    static void ScaledGather(const BatchJob& job)
    {
        const int n = job.plan->n;
        const ComplexFlt* in = job.in;
        const std::ptrdiff_t step = job.inElementStep, lane = job.inSequenceStep;
        const float* const* gains = job.scaling.gains;
        const int mirror = job.scaling.mirror;
        const int* to = job.gatherTo;
        Block* work = job.work;
        EnergyParts energy;
        int t = 0;
        if (job.lanes == kLanes && step == 1) {
            for (; t + kLanes <= n; t += kLanes) {
                VF lo[kLanes], hi[kLanes];
                for (int l = 0; l < kLanes; ++l) LoadFloats(in + l * lane + t, lo[l], hi[l]);
                if (gains) ScaleTile(gains, mirror, t, lo, hi);
                SplitTile(lo, hi, work, to, t);
                for (int k = 0; k < kLanes && job.scaling.energy; ++k)
                    energy.Add(k, work[to[t + k]].re, work[to[t + k]].im);
            }
        }
        const int chunks = n / kLanes * kLanes;
        for (; t < n; ++t) {
            Block b{};
            const ComplexFlt* p = in + t * step;
            const int at = mirror < 0 ? t : std::abs(t - mirror);
            for (int l = 0; l < job.lanes; ++l) {
                const ComplexFlt v = p[l * lane];
                b.re[l] = gains ? v.real() * gains[l][at] : v.real();
                b.im[l] = gains ? v.imag() * gains[l][at] : v.imag();
            }
            work[to[t]] = b;
            if (job.scaling.energy) energy.Add(t < chunks ? t % kLanes : 0, b.re, b.im);
        }
        if (job.scaling.energy)
            for (int l = 0; l < job.lanes; ++l) job.scaling.energy[l] = energy.Total(l);
    }

    static void Scatter(const BatchJob& job)
    {
        if (job.realOut) return ScatterRealParts(job);
        const int n = job.plan->n;
        const float scale = job.plan->scale;
        ComplexFlt* out = job.out;
        const std::ptrdiff_t step = job.outElementStep, lane = job.outSequenceStep;
        const int* from = job.scatterFrom;
        const Block* work = job.work;
        int t = 0;
        if (job.lanes == kLanes && lane == 1) {
            for (; t < n; ++t) {
                if (t + kAhead < n) __builtin_prefetch(out + (t + kAhead) * step, 1);
                VF a, b;
                Join(work[from[t]], scale, a, b);
                StoreFloats(out + t * step, a, b);
            }
        } else if (job.lanes == kLanes && step == 1) {
            for (; t + kLanes <= n; t += kLanes) {
                VF lo[kLanes], hi[kLanes];
                for (int i = 0; i < 4; ++i) {
                    Join(work[from[t + i]], scale, lo[i], lo[4 + i]);
                    Join(work[from[t + 4 + i]], scale, hi[i], hi[4 + i]);
                }
                Transpose4(lo[0], lo[1], lo[2], lo[3]);
                Transpose4(lo[4], lo[5], lo[6], lo[7]);
                Transpose4(hi[0], hi[1], hi[2], hi[3]);
                Transpose4(hi[4], hi[5], hi[6], hi[7]);
                for (int l = 0; l < kLanes; ++l) StoreFloats(out + l * lane + t, lo[l], hi[l]);
            }
        }
        for (; t < n; ++t) {
            ComplexFlt* p = out + t * step;
            const Block& b = work[from[t]];
            const VF re = b.re * scale, im = b.im * scale;
            for (int l = 0; l < job.lanes; ++l) p[l * lane] = ComplexFlt(re[l], im[l]);
        }
    }

    // Scatter for results of which only the real parts are kept.
    static void ScatterRealParts(const BatchJob& job)
    {
        const int n = job.plan->n;
        const float scale = job.plan->scale;
        float* out = job.realOut;
        const std::ptrdiff_t step = job.outElementStep, lane = job.outSequenceStep;
        const int* from = job.scatterFrom;
        const Block* work = job.work;
        for (int t = 0; t < n; ++t) {
            const VF re = work[from[t]].re * scale;
            float* p = out + t * step;
            if (job.lanes == kLanes && lane == 1)
                std::memcpy(p, &re, sizeof re);
            else
                for (int l = 0; l < job.lanes; ++l) p[l * lane] = re[l];
        }
    }

    template <int G> static void ScatterRealPartsGroup(const BatchJob* jobs)
    {
        const int n = jobs[0].plan->n;
        const float scale = jobs[0].plan->scale;
        const std::ptrdiff_t step = jobs[0].outElementStep;
        const int* from = jobs[0].scatterFrom;
        float* out[G];
        const Block* work[G];
        for (int g = 0; g < G; ++g) {
            out[g] = jobs[g].realOut;
            work[g] = jobs[g].work;
        }
        for (int t = 0; t < n; ++t) {
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g) {
                const VF re = work[g][from[t]].re * scale;
                std::memcpy(out[g] + t * step, &re, sizeof re);
            }
        }
    }

    // Whether a set's elements are whole lines of kLanes neighbouring values,
    // as in a column pass.
    static bool Interleaved(const BatchJob& job, std::ptrdiff_t sequenceStep)
    {
        return job.lanes == kLanes && sequenceStep == 1;
    }

    // Several sets of columns side by side, read in one sweep down the rows:
    // each row gives a run of neighbouring lines rather than one line. When
    // rows lie a power of two apart, lines a row apart compete for the same
    // few cache sets, and a column set read on its own would have lost the
    // neighbouring lines again by the time the next set wants them.
    //
    // G is fixed so that every set has a load and a prefetch instruction of
    // its own, each walking down the rows at one stride that the hardware
    // prefetcher can follow; one instruction serving all the sets in turn
    // jumps about and leaves the memory system idle, which costs most when
    // two cores sweep at once.
    template <int G> static void GatherGroup(const BatchJob* jobs)
    {
        const int n = jobs[0].plan->n;
        const std::ptrdiff_t step = jobs[0].inElementStep;
        const int* to = jobs[0].gatherTo;
        const ComplexFlt* in[G];
        Block* work[G];
        for (int g = 0; g < G; ++g) {
            in[g] = jobs[g].in;
            work[g] = jobs[g].work;
        }
        for (int t = 0; t < n; ++t) {
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g) {
                if (t + kAhead < n) __builtin_prefetch(in[g] + (t + kAhead) * step);
                VF a, b;
                LoadFloats(in[g] + t * step, a, b);
                Split(a, b, work[g][to[t]]);
            }
        }
    }

    template <int G> static void ScatterGroup(const BatchJob* jobs)
    {
        if (jobs[0].realOut) return ScatterRealPartsGroup<G>(jobs);
        const int n = jobs[0].plan->n;
        const float scale = jobs[0].plan->scale;
        const std::ptrdiff_t step = jobs[0].outElementStep;
        const int* from = jobs[0].scatterFrom;
        ComplexFlt* out[G];
        const Block* work[G];
        for (int g = 0; g < G; ++g) {
            out[g] = jobs[g].out;
            work[g] = jobs[g].work;
        }
        for (int t = 0; t < n; ++t) {
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g) {
                if (t + kAhead < n) __builtin_prefetch(out[g] + (t + kAhead) * step, 1);
                VF a, b;
                Join(work[g][from[t]], scale, a, b);
                StoreFloats(out[g] + t * step, a, b);
            }
        }
    }

    static void GatherGroup(const BatchJob* jobs, int count)
    {
        switch (count) {
        case 2:
            return GatherGroup<2>(jobs);
        case 3:
            return GatherGroup<3>(jobs);
        default:
            return GatherGroup<4>(jobs);
        }
    }

    static void ScatterGroup(const BatchJob* jobs, int count)
    {
        switch (count) {
        case 2:
            return ScatterGroup<2>(jobs);
        case 3:
            return ScatterGroup<3>(jobs);
        default:
            return ScatterGroup<4>(jobs);
        }
    }

    // Leaves of length 2: (a + b, a − b).
    static void Pairs(Block* work, int n)
    {
        for (int i = 0; i < n; i += 2) {
            const Block a = work[i], b = work[i + 1];
            work[i].re = a.re + b.re;
            work[i].im = a.im + b.im;
            work[i + 1].re = a.re - b.re;
            work[i + 1].im = a.im - b.im;
        }
    }

    // Direct transforms of a small prime length P, every leaf in turn:
    // out[k] = x[0] + x[1]·w[k·1 mod P] + … + x[P−1]·w[k·(P−1) mod P].
    template <int P> static void DirectFixed(Block* work, int n, const Twiddle* w)
    {
        for (int base = 0; base < n; base += P) {
            Block* x = work + base;
            VD xr[P], xi[P];
#pragma GCC unroll 16
            for (int j = 1; j < P; ++j) Load(x[j], xr[j], xi[j]);
            Block out[P];
#pragma GCC unroll 16
            for (int k = 0; k < P; ++k) {
                VF re = x[0].re, im = x[0].im;
#pragma GCC unroll 16
                for (int j = 1; j < P; ++j) Accumulate(re, im, xr[j], xi[j], w[(k * j) % P]);
                out[k].re = re;
                out[k].im = im;
            }
#pragma GCC unroll 16
            for (int k = 0; k < P; ++k) x[k] = out[k];
        }
    }

    // KB outputs k0 … k0 + KB − 1 of a direct transform of length p, their
    // accumulators held in registers while the inputs j0 … j1 − 1 stream past.
    // The accumulators start from x[0] when j0 is 1, otherwise from out.
    template <int KB>
    static inline void DirectOutputs(const Block* x, int p, const Twiddle* w, int k0, int j0,
                                     int j1, Block* out)
    {
        VF re[KB], im[KB];
        const Block* from = j0 == 1 ? x : out + k0;
        for (int b = 0; b < KB; ++b) {
            re[b] = from[j0 == 1 ? 0 : b].re;
            im[b] = from[j0 == 1 ? 0 : b].im;
        }
        // Twiddle indices stay below p; unsigned, the sum of two of them
        // cannot overflow whatever the length.
        const unsigned up = unsigned(p);
        unsigned start = unsigned(std::int64_t(k0) * (j0 - 1) % p);  // k0·j mod p
        for (int j = j0; j < j1; ++j) {
            start += unsigned(k0);
            if (start >= up) start -= up;
            VD xr, xi;
            Load(x[j], xr, xi);
            unsigned index = start;
            for (int b = 0; b < KB; ++b) {
                Accumulate(re[b], im[b], xr, xi, w[index]);
                index += unsigned(j);
                if (index >= up) index -= up;
            }
        }
        for (int b = 0; b < KB; ++b) {
            out[k0 + b].re = re[b];
            out[k0 + b].im = im[b];
        }
    }

    // DirectOutputs with double accumulators, which start from x[0] when j0
    // is 1, otherwise from task.partial, and are rounded to float once, into
    // task.out, after the last input.
    template <int KB>
    static inline void DirectOutputsWide(const DirectTask& task, int k0, int j0, int j1)
    {
        const Block* x = task.copy;
        VD re[KB], im[KB];
        for (int b = 0; b < KB; ++b) {
            if (j0 == 1) {
                Load(x[0], re[b], im[b]);
            } else {
                re[b] = task.partial[k0 + b].re;
                im[b] = task.partial[k0 + b].im;
            }
        }
        const unsigned up = unsigned(task.p);
        unsigned start = unsigned(std::int64_t(k0) * (j0 - 1) % task.p);
        for (int j = j0; j < j1; ++j) {
            start += unsigned(k0);
            if (start >= up) start -= up;
            VD xr, xi;
            Load(x[j], xr, xi);
            unsigned index = start;
            for (int b = 0; b < KB; ++b) {
                AccumulateWide(re[b], im[b], xr, xi, task.w[index]);
                index += unsigned(j);
                if (index >= up) index -= up;
            }
        }
        for (int b = 0; b < KB; ++b) {
            if (j1 == task.p) {
                Isa::Narrow(re[b], task.out[k0 + b].re);
                Isa::Narrow(im[b], task.out[k0 + b].im);
            } else {
                task.partial[k0 + b] = WideBlock{re[b], im[b]};
            }
        }
    }

    // Outputs k0 … k0 + KB − 1 (from 1 up to (p − 1)/2) of a direct
    // transform of length p summed in double, together with their partners
    // p − k, whose twiddles are the conjugates: with
    //   A = x[0].re + Σ xr·wr,  B = Σ xi·wi,  C = Σ xr·wi,  D = x[0].im + Σ xi·wr
    // (j increasing, w = w[k·j mod p]), output k is (A − B, D + C) and output
    // p − k is (A + B, D − C), each part rounded to float once. Between slices
    // of inputs A and D wait in task.partial[k], B and C in task.partial[p − k].
    template <int KB>
    static inline void DirectPairsWide(const DirectTask& task, int k0, int j0, int j1)
    {
        const Block* x = task.copy;
        const int p = task.p;
        VD a[KB], b[KB], c[KB], d[KB];
        for (int i = 0; i < KB; ++i) {
            if (j0 == 1) {
                Load(x[0], a[i], d[i]);
                b[i] = VD{};
                c[i] = VD{};
            } else {
                a[i] = task.partial[k0 + i].re;
                d[i] = task.partial[k0 + i].im;
                b[i] = task.partial[p - k0 - i].re;
                c[i] = task.partial[p - k0 - i].im;
            }
        }
        const unsigned up = unsigned(p);
        unsigned start = unsigned(std::int64_t(k0) * (j0 - 1) % p);
        for (int j = j0; j < j1; ++j) {
            start += unsigned(k0);
            if (start >= up) start -= up;
            VD xr, xi;
            Load(x[j], xr, xi);
            unsigned index = start;
            for (int i = 0; i < KB; ++i) {
                const Twiddle& w = task.w[index];
                Isa::MultiplyAdd(xr, w.re, a[i]);
                Isa::MultiplyAdd(xi, w.im, b[i]);
                Isa::MultiplyAdd(xr, w.im, c[i]);
                Isa::MultiplyAdd(xi, w.re, d[i]);
                index += unsigned(j);
                if (index >= up) index -= up;
            }
        }
        for (int i = 0; i < KB; ++i) {
            Block* out = task.out;
            if (j1 == p) {
                Isa::Narrow(a[i] - b[i], out[k0 + i].re);
                Isa::Narrow(d[i] + c[i], out[k0 + i].im);
                Isa::Narrow(a[i] + b[i], out[p - k0 - i].re);
                Isa::Narrow(d[i] - c[i], out[p - k0 - i].im);
            } else {
                task.partial[k0 + i] = WideBlock{a[i], d[i]};
                task.partial[p - k0 - i] = WideBlock{b[i], c[i]};
            }
        }
    }

    // Long lengths take the inputs in slices that stay in the cache; every
    // accumulator still adds its terms in increasing j.
    static constexpr int kDirectSlice = 2048;

    static void DirectRange(const DirectTask& task, int k0, int k1)
    {
        if (task.partial) return WideDirectRange(task, k0, k1);
        constexpr int KB = Isa::kDirectBlock;
        for (int j0 = 1; j0 < task.p; j0 += kDirectSlice) {
            const int j1 = std::min(task.p, j0 + kDirectSlice);
            int k = k0;
            for (; k + KB <= k1; k += KB)
                DirectOutputs<KB>(task.copy, task.p, task.w, k, j0, j1, task.out);
            for (; k < k1; ++k) DirectOutputs<1>(task.copy, task.p, task.w, k, j0, j1, task.out);
        }
    }

    // Outputs k0 … k1 − 1, at most (p − 1)/2, and their partners p − k.
    // Output 0 has none: it adds its terms as DirectOutputsWide does.
    static void WideDirectRange(const DirectTask& task, int k0, int k1)
    {
        constexpr int KB = Isa::kWidePairBlock;
        for (int j0 = 1; j0 < task.p; j0 += kDirectSlice) {
            const int j1 = std::min(task.p, j0 + kDirectSlice);
            int k = k0;
            if (k == 0) DirectOutputsWide<1>(task, k++, j0, j1);
            for (; k + KB <= k1; k += KB) DirectPairsWide<KB>(task, k, j0, j1);
            for (; k < k1; ++k) DirectPairsWide<1>(task, k, j0, j1);
        }
    }

    static void Direct(Block* work, int n, int p, const Twiddle* w, Block* copy, WideBlock* partial,
                       const DirectSplit* split)
    {
        for (int base = 0; base < n; base += p) {
            std::copy(work + base, work + base + p, copy);
            const DirectTask task{copy, p, w, work + base, partial};
            if (split)
                RunDirectSplit(*split, task);
            else
                DirectRange(task, 0, task.Outputs());
        }
    }

    // Combines pairs of halves: t = Y1[k]·w[k]; Y1[k] = Y0[k] − t; Y0[k] = Y0[k] + t.
    static void Radix2(Block* work, int n, int h, const Twiddle* w)
    {
        for (int base = 0; base < n; base += 2 * h) {
            Block* y0 = work + base;
            Block* y1 = y0 + h;
            for (int k = 0; k < h; ++k) {
                VD ar, ai;
                Load(y1[k], ar, ai);
                VF tr, ti;
                Product(ar, ai, w[k], tr, ti);
                const VF xr = y0[k].re, xi = y0[k].im;
                y1[k].re = xr - tr;
                y1[k].im = xi - ti;
                y0[k].re = xr + tr;
                y0[k].im = xi + ti;
            }
        }
    }

    // Combines F sub-transforms Y_r of length m:
    // X[q·m + k] = Y_0[k] + Σ_{r ≥ 1} Y_r[k]·w[r·(q·m + k) mod F·m], r increasing.
    template <int F> static void MixedFixed(Block* work, int n, int m, const Twiddle* w)
    {
        const int len = F * m;
        const unsigned ulen = unsigned(len);
        for (int base = 0; base < n; base += len) {
            Block* y = work + base;
            for (int k = 0; k < m; ++k) {
                VD yr[F], yi[F];
#pragma GCC unroll 16
                for (int r = 1; r < F; ++r) Load(y[r * m + k], yr[r], yi[r]);
                const VF y0r = y[k].re, y0i = y[k].im;
                Block out[F];
#pragma GCC unroll 16
                for (int q = 0; q < F; ++q) {
                    const unsigned e = unsigned(q * m + k);
                    unsigned index = 0;
                    VF re = y0r, im = y0i;
#pragma GCC unroll 16
                    for (int r = 1; r < F; ++r) {
                        index += e;
                        if (index >= ulen) index -= ulen;
                        Accumulate(re, im, yr[r], yi[r], w[index]);
                    }
                    out[q].re = re;
                    out[q].im = im;
                }
#pragma GCC unroll 16
                for (int q = 0; q < F; ++q) y[q * m + k] = out[q];
            }
        }
    }

    static void Mixed(Block* work, int n, int f, int m, const Twiddle* w, Block* out,
                      WideBlock* wide)
    {
        const int len = f * m;
        const unsigned ulen = unsigned(len);
        for (int base = 0; base < n; base += len) {
            Block* y = work + base;
            for (int k = 0; k < m; ++k) {
                for (int r = 1; r < f; ++r) Load(y[r * m + k], wide[r].re, wide[r].im);
                for (int q = 0; q < f; ++q) {
                    const unsigned e = unsigned(q * m + k);
                    unsigned index = 0;
                    VF re = y[k].re, im = y[k].im;
                    for (int r = 1; r < f; ++r) {
                        index += e;
                        if (index >= ulen) index -= ulen;
                        Accumulate(re, im, wide[r].re, wide[r].im, w[index]);
                    }
                    out[q].re = re;
                    out[q].im = im;
                }
                for (int q = 0; q < f; ++q) y[q * m + k] = out[q];
            }
        }
    }

    // Mixed with double accumulators, each output rounded to float once.
    static void MixedWide(Block* work, int n, int f, int m, const Twiddle* w, Block* out,
                          WideBlock* wide)
    {
        const int len = f * m;
        const unsigned ulen = unsigned(len);
        for (int base = 0; base < n; base += len) {
            Block* y = work + base;
            for (int k = 0; k < m; ++k) {
                for (int r = 0; r < f; ++r) Load(y[r * m + k], wide[r].re, wide[r].im);
                for (int q = 0; q < f; ++q) {
                    const unsigned e = unsigned(q * m + k);
                    unsigned index = 0;
                    VD re = wide[0].re, im = wide[0].im;
                    for (int r = 1; r < f; ++r) {
                        index += e;
                        if (index >= ulen) index -= ulen;
                        AccumulateWide(re, im, wide[r].re, wide[r].im, w[index]);
                    }
                    Isa::Narrow(re, out[q].re);
                    Isa::Narrow(im, out[q].im);
                }
                for (int q = 0; q < f; ++q) y[q * m + k] = out[q];
            }
        }
    }

    // The parts of (xr + i·xi)·(wr + i·wi) in double, each product rounded
    // on its own: unlike float inputs, double ones have inexact products,
    // so no fused multiply-add may stand in for them.
    static inline void Times(const VD& xr, const VD& xi, double wr, double wi, VD& re, VD& im)
    {
        Isa::RoundedProduct(xr, xi, wr, wi, re, im);
    }

    // A butterfly of the convolution's forward transform: t = y1·w (y1
    // itself where w is w[0] = 1), then y1 = y0 − t and y0 = y0 + t.
    static inline void ForwardButterfly(WideBlock& y0, WideBlock& y1, const Twiddle& w, bool first)
    {
        VD tr = y1.re, ti = y1.im;
        if (!first) Times(y1.re, y1.im, w.re, w.im, tr, ti);
        const VD ar = y0.re, ai = y0.im;
        y1.re = ar - tr;
        y1.im = ai - ti;
        y0.re = ar + tr;
        y0.im = ai + ti;
    }

    // A butterfly of the inverse: y0 = y0 + y1, y1 = (y0 − y1)·conj(w), the
    // product left out where w is w[0].
    static inline void InverseButterfly(WideBlock& y0, WideBlock& y1, const Twiddle& w, bool first)
    {
        const VD ar = y0.re, ai = y0.im, br = y1.re, bi = y1.im;
        y0.re = ar + br;
        y0.im = ai + bi;
        const VD dr = ar - br, di = ai - bi;
        if (first)
            y1 = WideBlock{dr, di};
        else
            Times(dr, di, w.re, -w.im, y1.re, y1.im);
    }

    // The convolution's forward transform, decimation in time: terms in
    // bit-reversed order in, natural order out, stages of half-width h from
    // `from` on. Two stages at a time go through the registers together;
    // their butterflies are independent of each other's order, so the
    // results are those of one stage after the other.
    static void ConvolutionForward(WideBlock* y, int length, const Twiddle* w, int from)
    {
        int h = from;
        for (; 4 * h <= length; h *= 4) {
            const int inner = length / (2 * h), outer = inner / 2;
            for (int base = 0; base < length; base += 4 * h) {
                WideBlock* q = y + base;
                for (int k = 0; k < h; ++k) {
                    ForwardButterfly(q[k], q[k + h], w[k * inner], k == 0);
                    ForwardButterfly(q[k + 2 * h], q[k + 3 * h], w[k * inner], k == 0);
                    ForwardButterfly(q[k], q[k + 2 * h], w[k * outer], k == 0);
                    ForwardButterfly(q[k + h], q[k + 3 * h], w[(k + h) * outer], false);
                }
            }
        }
        if (2 * h == length)
            for (int k = 0; k < h; ++k) ForwardButterfly(y[k], y[k + h], w[k], k == 0);
    }

    // The inverse transform (unscaled), decimation in frequency: natural
    // order in, bit-reversed out, two stages at a time as in the forward one.
    static void ConvolutionInverse(WideBlock* y, int length, const Twiddle* w)
    {
        int h = length / 2;
        for (; h >= 2; h /= 4) {
            const int outer = length / (2 * h), inner = 2 * outer;
            const int half = h / 2;
            for (int base = 0; base < length; base += 2 * h) {
                WideBlock* q = y + base;
                for (int k = 0; k < half; ++k) {
                    InverseButterfly(q[k], q[k + h], w[k * outer], k == 0);
                    InverseButterfly(q[k + half], q[k + h + half], w[(k + half) * outer], false);
                    InverseButterfly(q[k], q[k + half], w[k * inner], k == 0);
                    InverseButterfly(q[k + h], q[k + h + half], w[k * inner], k == 0);
                }
            }
        }
        if (h == 1)
            for (int base = 0; base < length; base += 2)
                InverseButterfly(y[base], y[base + 1], w[0], true);
    }

    // The inputs x[g^−q] of a convolved leaf of length p at the places of
    // their terms, with zeros for the padding. Padded, the first stage of
    // the forward transform pairs every term with a zero (terms q and
    // q + length/2 lie side by side), so it is done here: it leaves
    // (a + 0, a − 0).
    static void GatherTerms(const Block* x, int p, const Plan::Convolution& c, WideBlock* y)
    {
        const bool padded = c.length != p - 1;
        if (padded) std::fill(y, y + c.length, WideBlock{});
        for (int q = 0; q < p - 1; ++q) {
            WideBlock* term = y + c.position[std::size_t(q)];
            Load(x[c.readFrom[std::size_t(q)]], term[0].re, term[0].im);
            if (!padded) continue;
            term[1] = term[0];
            term[0].re += VD{};
            term[0].im += VD{};
        }
    }

    // Prime leaves of length p by Rader's algorithm (see Plan::Convolution):
    // output 0 is the sum of the inputs in increasing order, output g^q is
    // x[0] + term q of the convolution, all in double and each rounded to
    // float once.
    static void Convolved(Block* work, int n, int p, const Plan::Convolution& c, WideBlock* y)
    {
        const int length = c.length;
        for (int base = 0; base < n; base += p) {
            Block* x = work + base;
            VD sumRe, sumIm;
            Load(x[0], sumRe, sumIm);
            const VD x0r = sumRe, x0i = sumIm;
            for (int j = 1; j < p; ++j) {
                VD r, i;
                Load(x[j], r, i);
                sumRe += r;
                sumIm += i;
            }
            GatherTerms(x, p, c, y);
            ConvolutionForward(y, length, c.twiddles.data(), length != p - 1 ? 2 : 1);
            for (int k = 0; k < length; ++k) {
                const Twiddle& f = c.filter[std::size_t(k)];
                const VD r = y[k].re, i = y[k].im;
                Times(r, i, f.re, f.im, y[k].re, y[k].im);
            }
            ConvolutionInverse(y, length, c.twiddles.data());
            for (int q = 0; q < p - 1; ++q) {
                const WideBlock& term = y[c.position[std::size_t(q)]];
                Block& out = x[c.writeTo[std::size_t(q)]];
                Isa::Narrow(x0r + term.re, out.re);
                Isa::Narrow(x0i + term.im, out.im);
            }
            Isa::Narrow(sumRe, x[0].re);
            Isa::Narrow(sumIm, x[0].im);
        }
    }

    // Transforms the gathered set in job.work.
    static void Compute(const BatchJob& job)
    {
        const Plan& plan = *job.plan;
        const int n = plan.n;
        Block* work = job.work;
        switch (plan.leaf) {
        case Plan::Leaf::Copy:
            break;
        case Plan::Leaf::Pair:
            Pairs(work, n);
            break;
        case Plan::Leaf::Convolved:
            Convolved(work, n, plan.leafLength, plan.convolution, job.wide);
            break;
        case Plan::Leaf::Direct: {
            const Twiddle* w = plan.leafTwiddles.data();
            switch (plan.leafLength) {
            case 3:
                DirectFixed<3>(work, n, w);
                break;
            case 5:
                DirectFixed<5>(work, n, w);
                break;
            case 7:
                DirectFixed<7>(work, n, w);
                break;
            default:
                Direct(work, n, plan.leafLength, w, job.scratch,
                       plan.wideLeafSums ? job.wide : nullptr, job.split);
                break;
            }
            break;
        }
        }
        for (const Plan::Stage& stage : plan.stages) {
            const Twiddle* w = stage.twiddles.data();
            switch (stage.radix) {
            case 2:
                Radix2(work, n, stage.m, w);
                break;
            case 3:
                MixedFixed<3>(work, n, stage.m, w);
                break;
            case 5:
                MixedFixed<5>(work, n, stage.m, w);
                break;
            case 7:
                MixedFixed<7>(work, n, stage.m, w);
                break;
            default:
                if (stage.wideSums)
                    MixedWide(work, n, stage.radix, stage.m, w, job.scratch, job.wide);
                else
                    Mixed(work, n, stage.radix, stage.m, w, job.scratch, job.wide);
                break;
            }
        }
    }

    // count sets with the same plan and steps, each with work of its own.
    static void Run(const BatchJob* jobs, int count)
    {
        const bool scaled = jobs[0].scaling.gains || jobs[0].scaling.energy;
        const bool groupIn = count > 1 && !scaled && Interleaved(jobs[0], jobs[0].inSequenceStep);
        const bool groupOut = count > 1 && Interleaved(jobs[0], jobs[0].outSequenceStep);
        if (groupIn)
            GatherGroup(jobs, count);
        else
            for (int g = 0; g < count; ++g) Gather(jobs[g]);
        for (int g = 0; g < count; ++g) Compute(jobs[g]);
        if (groupOut)
            ScatterGroup(jobs, count);
        else
            for (int g = 0; g < count; ++g) Scatter(jobs[g]);
    }
};

__attribute__((flatten)) void RunPortable(const BatchJob* jobs, int count)
{
    Engine<PortableIsa>::Run(jobs, count);
}
__attribute__((flatten)) void DirectRangePortable(const DirectTask& task, int k0, int k1)
{
    Engine<PortableIsa>::DirectRange(task, k0, k1);
}

#ifdef ONDELLE_FFT_X86
__attribute__((target("avx2,fma"), flatten)) void RunAvx2(const BatchJob* jobs, int count)
{
    Engine<Avx2Isa>::Run(jobs, count);
}
__attribute__((target(ONDELLE_AVX512), flatten)) void RunAvx512(const BatchJob* jobs, int count)
{
    Engine<Avx512Isa>::Run(jobs, count);
}
__attribute__((target("avx2,fma"), flatten)) void DirectRangeAvx2(const DirectTask& task, int k0,
                                                                  int k1)
{
    Engine<Avx2Isa>::DirectRange(task, k0, k1);
}
__attribute__((target(ONDELLE_AVX512), flatten)) void DirectRangeAvx512(const DirectTask& task,
                                                                        int k0, int k1)
{
    Engine<Avx512Isa>::DirectRange(task, k0, k1);
}
#endif

// Output blocks of a whole number of vector widths, so that every thread's
// share is computed in the same groups as on one thread.
__attribute__((noinline)) void RunDirectSplit(const DirectSplit& split, const DirectTask& task)
{
    constexpr int kGroup = 8;
    const int outputs = task.Outputs();
    const int groups = (outputs + kGroup - 1) / kGroup;
    ThreadPool::Shared().Run(std::min(groups, 4 * split.threads), split.threads, [&](int c) {
        const int chunks = std::min(groups, 4 * split.threads);
        const int k0 = int(std::int64_t(groups) * c / chunks) * kGroup;
        const int k1 = std::min(outputs, int(std::int64_t(groups) * (c + 1) / chunks) * kGroup);
        split.range(task, k0, k1);
    });
}

bool Supported(VFFT::CodePath path)
{
    switch (path) {
    case VFFT::CodePath::Portable:
        return true;
#ifdef ONDELLE_FFT_X86
    case VFFT::CodePath::Avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case VFFT::CodePath::Avx512:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
               __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
#else
    default:
        return false;
#endif
    }
    return false;
}

VFFT::CodePath BestCodePath()
{
    VFFT::CodePath best = VFFT::CodePath::Portable;
    for (VFFT::CodePath path : VFFT::AvailableCodePaths()) best = path;
    return best;
}

VFFT::CodePath& ActivePath()
{
    static VFFT::CodePath path = BestCodePath();
    return path;
}

using RunFunction = void (*)(const BatchJob* jobs, int count);

struct Runners {
    RunFunction run;
    DirectRangeFunction directRange;
};

Runners RunnersFor(VFFT::CodePath path)
{
    switch (path) {
#ifdef ONDELLE_FFT_X86
    case VFFT::CodePath::Avx2:
        return {RunAvx2, DirectRangeAvx2};
    case VFFT::CodePath::Avx512:
        return {RunAvx512, DirectRangeAvx512};
#endif
    default:
        return {RunPortable, DirectRangePortable};
    }
}

// Sums of more terms than this (direct transforms of longer primes) are
// carried in double: in float their rounding error grows with the number of
// terms, past twice that of a power-of-two length of similar size.
constexpr int kFloatSumsUpTo = 64;

std::vector<Twiddle> Twiddles(const std::vector<ComplexFlt>& table, int count, int stride)
{
    std::vector<Twiddle> w(static_cast<std::size_t>(count));
    for (int x = 0; x < count; ++x) {
        const ComplexFlt t = table[std::size_t(x) * std::size_t(stride)];
        w[std::size_t(x)] = {double(t.real()), double(t.imag())};
    }
    return w;
}

// The length of the power-of-two transforms of the convolution for a prime
// p: p − 1 itself, or the first power of two of at least 2(p − 1) − 1.
int ConvolutionLength(int p)
{
    const std::int64_t terms = p - 1;
    std::int64_t length = 1;
    while (length < terms) length *= 2;
    if (length != terms)
        while (length < 2 * terms - 1) length *= 2;
    return int(length);
}

// Whether Rader's convolution is faster for a prime leaf p than the direct
// double sums: those cost about p² products, the convolution about ten times
// length·log2(length), on every code path alike (measured from 67 to 65537).
// Primes above 2^29, whose convolution would not be indexed by an int, are
// summed.
bool ConvolutionPays(int p)
{
    if (p > (1 << 29)) return false;
    const std::int64_t length = ConvolutionLength(p);
    std::int64_t log2 = 0;
    while ((std::int64_t(1) << log2) < length) ++log2;
    return p > kFloatSumsUpTo && std::int64_t(p) * p > 10 * length * log2;
}

std::uint64_t PowerMod(std::uint64_t base, std::uint64_t exponent, std::uint64_t m)
{
    std::uint64_t result = 1;
    base %= m;
    for (; exponent > 0; exponent >>= 1) {
        if (exponent & 1) result = result * base % m;
        base = base * base % m;
    }
    return result;
}

// The smallest generator of the multiplicative group modulo the prime p.
int PrimitiveRoot(int p)
{
    std::vector<int> factors;  // the distinct primes of p − 1
    int rest = p - 1;
    for (int f = 2; std::int64_t(f) * f <= rest; ++f) {
        if (rest % f != 0) continue;
        factors.push_back(f);
        while (rest % f == 0) rest /= f;
    }
    if (rest > 1) factors.push_back(rest);
    for (int g = 2;; ++g) {
        bool generates = true;
        for (int f : factors) generates = generates && PowerMod(g, (p - 1) / f, p) != 1;
        if (generates) return g;
    }
}

int BitReversed(int q, int length)
{
    int r = 0;
    for (int bit = 1; bit < length; bit <<= 1) r = (r << 1) | ((q & bit) ? 1 : 0);
    return r;
}

// The forward transform of Engine::ConvolutionForward on one sequence.
void ConvolutionForward(std::vector<Twiddle>& y, const std::vector<Twiddle>& w)
{
    const int length = int(y.size());
    for (int h = 1; h < length; h *= 2) {
        const int step = length / (2 * h);
        for (int base = 0; base < length; base += 2 * h) {
            for (int k = 0; k < h; ++k) {
                Twiddle& y0 = y[std::size_t(base + k)];
                Twiddle& y1 = y[std::size_t(base + k + h)];
                Twiddle t = y1;
                if (k > 0) {
                    const Twiddle& v = w[std::size_t(k * step)];
                    t = {y1.re * v.re - y1.im * v.im, y1.re * v.im + y1.im * v.re};
                }
                y1 = {y0.re - t.re, y0.im - t.im};
                y0 = {y0.re + t.re, y0.im + t.im};
            }
        }
    }
}

// Rader's tables for a prime leaf of length p. The convolution runs over
// p − 1 terms when that is a power of two; otherwise over the first power of
// two of at least 2(p − 1) − 1, with the inputs padded by zeros and the
// kernel's terms 1 … p − 2 repeated at the end, so that the cyclic
// convolution of that length holds the one of length p − 1 in its first
// p − 1 terms.
VFFT::Plan::Convolution MakeConvolution(int p, bool inverse)
{
    const int terms = p - 1;
    const int length = ConvolutionLength(p);
    VFFT::Plan::Convolution c;
    c.length = length;
    const std::uint64_t g = std::uint64_t(PrimitiveRoot(p));
    const std::uint64_t inverseOfG = PowerMod(g, std::uint64_t(p) - 2, std::uint64_t(p));
    std::uint64_t power = 1, inversePower = 1;
    std::vector<std::uint64_t> powers;
    for (int q = 0; q < terms; ++q) {
        c.readFrom.push_back(int(inversePower));
        c.writeTo.push_back(int(power));
        c.position.push_back(BitReversed(q, length));
        powers.push_back(power);
        power = power * g % std::uint64_t(p);
        inversePower = inversePower * inverseOfG % std::uint64_t(p);
    }
    for (int k = 0; k < length / 2; ++k) {
        const double theta = double(k) * 6.283185307179586 / double(length);
        c.twiddles.push_back({std::cos(theta), -std::sin(theta)});
    }
    // Kernel term m is the twiddle of g^m, in double.
    const double sign = inverse ? 1.0 : -1.0;
    std::vector<Twiddle> kernel(std::size_t(length), Twiddle{0.0, 0.0});
    for (int m = 0; m < terms; ++m) {
        const double theta = double(powers[std::size_t(m)]) * 6.283185307179586 / double(p);
        const Twiddle b{std::cos(theta), sign * std::sin(theta)};
        kernel[std::size_t(BitReversed(m, length))] = b;
        if (m > 0 && length != terms)
            kernel[std::size_t(BitReversed(length - terms + m, length))] = b;
    }
    ConvolutionForward(kernel, c.twiddles);
    // The inverse's scale 1/length is exact, a power of two.
    const double scale = 1.0 / double(length);
    for (Twiddle& f : kernel) f = {f.re * scale, f.im * scale};
    c.filter = std::move(kernel);
    return c;
}

}  // namespace

std::vector<VFFT::CodePath> VFFT::AvailableCodePaths()
{
    std::vector<CodePath> paths;
    for (CodePath path : {CodePath::Portable, CodePath::Avx2, CodePath::Avx512})
        if (Supported(path)) paths.push_back(path);
    return paths;
}

void VFFT::UseCodePath(CodePath path)
{
    if (!Supported(path)) throw std::invalid_argument("this processor lacks that code path");
    ActivePath() = path;
}

VFFT::CodePath VFFT::CurrentCodePath() { return ActivePath(); }

VFFT::VFFT(int length, bool inverse) : n(length)
{
    if (n < 1) throw std::invalid_argument("a transform needs a length of at least 1");

    const double sign = inverse ? 1.0 : -1.0;
    table.resize(std::size_t(n));
    for (int k = 0; k < n; ++k) {
        const double theta = double(k) * 6.283185307179586 / double(n);
        table[std::size_t(k)] = ComplexFlt(float(std::cos(theta)), float(sign * std::sin(theta)));
    }

    plan = std::make_unique<Plan>();
    Plan& p = *plan;
    p.n = n;
    p.scale = float(1.0 / std::sqrt(double(n)));

    // Follow the splitting from the top: radices[i] splits the sub-length
    // lengths[i] at stride strides[i].
    std::vector<int> radices, lengths, strides;
    int len = n, stride = 1;
    for (;;) {
        if (len == 2) {
            p.leaf = Plan::Leaf::Pair;
            break;
        }
        const int f = SmallestFactor(len);
        if (f == 0) {
            p.leaf = len == 1 ? Plan::Leaf::Copy : Plan::Leaf::Direct;
            break;
        }
        radices.push_back(f);
        lengths.push_back(len);
        strides.push_back(stride);
        len /= f;
        stride *= f;
    }
    p.leafLength = len;
    if (p.leaf == Plan::Leaf::Direct && ConvolutionPays(len)) {
        p.leaf = Plan::Leaf::Convolved;
        p.convolution = MakeConvolution(len, inverse);
    }
    p.wideLeafSums = p.leaf == Plan::Leaf::Direct && len > kFloatSumsUpTo;
    if (p.leaf == Plan::Leaf::Direct) p.leafTwiddles = Twiddles(table, len, stride);

    // Leaf t reads elements start[t] + j·stride; start[t] spells t's digits
    // backwards (decimation in time), while its results land at t·len.
    std::vector<int> starts{0};
    for (std::size_t i = 0; i < radices.size(); ++i) {
        std::vector<int> next;
        next.reserve(starts.size() * std::size_t(radices[i]));
        for (int s : starts)
            for (int d = 0; d < radices[i]; ++d) next.push_back(s + d * strides[i]);
        starts.swap(next);
    }
    p.placeOf.resize(std::size_t(n));
    for (std::size_t t = 0; t < starts.size(); ++t)
        for (int j = 0; j < len; ++j)
            p.placeOf[std::size_t(starts[t] + j * stride)] = int(t) * len + j;

    p.largestRadix = len;
    for (std::size_t i = radices.size(); i-- > 0;) {
        Plan::Stage stage;
        stage.radix = radices[i];
        stage.m = lengths[i] / radices[i];
        stage.wideSums = stage.radix > kFloatSumsUpTo;
        stage.twiddles = Twiddles(table, stage.radix == 2 ? stage.m : lengths[i], strides[i]);
        p.largestRadix = std::max(p.largestRadix, stage.radix);
        p.stages.push_back(std::move(stage));
    }
}

VFFT::~VFFT() = default;

std::shared_ptr<const VFFT> VFFT::Cached(int n, bool inverse)
{
    struct Entry {
        int n;
        bool inverse;
        std::shared_ptr<const VFFT> fft;
    };
    // Both passes of a forward and an inverse transform, with room to spare.
    constexpr std::size_t kKept = 8;
    static std::mutex mutex;
    static std::vector<Entry> kept;  // most recently used first

    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (kept[i].n == n && kept[i].inverse == inverse) {
                std::rotate(kept.begin(), kept.begin() + std::ptrdiff_t(i),
                            kept.begin() + std::ptrdiff_t(i) + 1);
                return kept.front().fft;
            }
    }
    // Built outside the lock: a long prime length takes a while.
    std::shared_ptr<const VFFT> fft = std::make_shared<const VFFT>(n, inverse);
    const std::lock_guard<std::mutex> lock(mutex);
    kept.insert(kept.begin(), Entry{n, inverse, fft});
    if (kept.size() > kKept) kept.pop_back();
    return fft;
}

void VFFT::Transform(const ComplexFlt* in, ComplexFlt* out) const
{
    TransformSequences(in, Layout{1, 0, 0}, out, Layout{1, 0, 0}, 1);
}

namespace {

// Working buffers of one thread. Each thread keeps its own between calls:
// giving every share of a pass freshly zeroed buffers costs as much as the
// transform of a small picture. A call made while they are in use (from a
// progress callback) gets buffers of its own.
struct Scratch {
    std::vector<Block> work, scratch;
    std::vector<WideBlock> wide;
    bool busy = false;

    void Fit(std::size_t n, std::size_t s, std::size_t w)
    {
        if (work.size() < n) work.resize(n);
        if (scratch.size() < s) scratch.resize(s);
        if (wide.size() < w) wide.resize(w);
    }
};

// Buffers for longer sequences than this are not kept.
constexpr std::size_t kKeptScratchBytes = std::size_t(4) << 20;

Scratch& KeptScratch()
{
    thread_local Scratch kept;
    return kept;
}

class ScratchUse {
public:
    explicit ScratchUse(Scratch& s) : scratch(s) { scratch.busy = true; }
    ~ScratchUse() { scratch.busy = false; }
    ScratchUse(const ScratchUse&) = delete;
    ScratchUse& operator=(const ScratchUse&) = delete;

private:
    Scratch& scratch;
};

// Most sets of columns that go through the cache together.
constexpr int kLargestGroup = 4;
static_assert(kLargestGroup == 4, "the group sweeps are spelled out for up to four sets");

// Where the sequences of one call lie, and how to run sets of them.
struct SequenceRun {
    const VFFT::Plan& plan;
    const ComplexFlt* in;
    VFFT::Layout inLayout;
    ComplexFlt* out;
    float* realOut;  // when set, instead of out
    VFFT::Layout outLayout;
    int count;
    VFFT::Plan::Table gatherTo, scatterFrom;
    Runners runners;
    VFFT::InputScaling scaling;

    int Batches() const { return (count + kLanes - 1) / kLanes; }

    // How many full sets go through the cache together: when the sets are
    // interleaved (columns), as many as keep their work buffers within about
    // half of a typical second-level cache.
    int GroupSize() const
    {
        constexpr std::size_t kGroupBytes = std::size_t(512) << 10;
        if (inLayout.sequenceStep != 1 && outLayout.sequenceStep != 1) return 1;
        const std::size_t fit = kGroupBytes / (std::size_t(plan.n) * sizeof(Block));
        return int(std::clamp<std::size_t>(fit, 1, kLargestGroup));
    }

    // Sets first … last − 1 of kLanes sequences, with scratch of their own.
    void RunBatches(int first, int last, const DirectSplit* split,
                    const std::function<void(int)>& beforeSequence) const
    {
        const int groupSize = GroupSize();
        const std::size_t workBlocks = std::size_t(plan.n) * std::size_t(groupSize);
        Scratch own;
        // The wide buffer serves a combining step's parts and a convolution.
        const std::size_t wideBlocks =
            std::size_t(std::max(plan.largestRadix, plan.convolution.length));
        const bool keep =
            workBlocks * sizeof(Block) + wideBlocks * sizeof(WideBlock) <= kKeptScratchBytes &&
            !KeptScratch().busy;
        Scratch& buffers = keep ? KeptScratch() : own;
        const ScratchUse use(buffers);
        buffers.Fit(workBlocks, std::size_t(std::max(plan.leafLength, plan.largestRadix)),
                    wideBlocks);
        // Only full sets share a sweep, in groups of even sizes; a partial
        // last set goes alone.
        const int fullEnd = std::clamp(count / kLanes, first, last);
        const int groups = (fullEnd - first + groupSize - 1) / groupSize;
        for (int i = 0; i < groups; ++i) {
            const std::int64_t full = fullEnd - first;
            const int begin = first + int(full * i / groups);
            const int end = first + int(full * (i + 1) / groups);
            RunGroup(begin, end, buffers, split, beforeSequence);
        }
        for (int batch = fullEnd; batch < last; ++batch)
            RunGroup(batch, batch + 1, buffers, split, beforeSequence);
    }

    // The scaling of the sequences from s on.
    VFFT::InputScaling ScalingFrom(int s) const
    {
        VFFT::InputScaling from = scaling;
        if (from.gains) from.gains += s;
        if (from.energy) from.energy += s;
        return from;
    }

    // Sets first … last − 1 (at most kLargestGroup) in one sweep.
    void RunGroup(int first, int last, Scratch& buffers, const DirectSplit* split,
                  const std::function<void(int)>& beforeSequence) const
    {
        const int s0 = first * kLanes;
        const int s1 = std::min(count, last * kLanes);
        if (beforeSequence)
            for (int s = s0; s < s1; ++s) beforeSequence(s);
        BatchJob jobs[kLargestGroup];
        for (int g = 0; g < last - first; ++g) {
            const int s = s0 + g * kLanes;
            jobs[g] = BatchJob{&plan,
                               in + s * inLayout.sequenceStep,
                               inLayout.elementStep,
                               inLayout.sequenceStep,
                               gatherTo->data(),
                               out ? out + s * outLayout.sequenceStep : nullptr,
                               realOut ? realOut + s * outLayout.sequenceStep : nullptr,
                               outLayout.elementStep,
                               outLayout.sequenceStep,
                               scatterFrom->data(),
                               std::min(kLanes, count - s),
                               buffers.work.data() + std::size_t(g) * std::size_t(plan.n),
                               buffers.scratch.data(),
                               buffers.wide.data(),
                               split,
                               ScalingFrom(s)};
        }
        runners.run(jobs, last - first);
    }

    // Sets of sequences shared among threads; the calling thread reports the
    // sequences of each share once every share before it is complete.
    void RunShared(int threads, const std::function<void(int)>& beforeSequence) const
    {
        const int batches = Batches();
        // Several shares per thread keep the threads busy to the end and
        // progress moving.
        const int shares = std::min(batches, 8 * threads);
        auto firstBatch = [&](int c) { return int(std::int64_t(batches) * c / shares); };
        auto report = [&](int c) {
            if (!beforeSequence || c >= shares) return;
            const int last = std::min(count, firstBatch(c + 1) * kLanes);
            for (int s = firstBatch(c) * kLanes; s < last; ++s) beforeSequence(s);
        };
        report(0);
        ThreadPool::Shared().Run(
            shares, threads,
            [&](int c) { RunBatches(firstBatch(c), firstBatch(c + 1), nullptr, {}); },
            [&](int c) { report(c + 1); });
    }
};

// Long direct transforms are worth sharing out within one sequence; shorter
// ones cost less than waking the threads.
constexpr int kSplitDirectFrom = 64;

}  // namespace

void VFFT::TransformSequences(const ComplexFlt* in, const Layout& inLayout, ComplexFlt* out,
                              const Layout& outLayout, int count,
                              const std::function<void(int)>& beforeSequence, int threads) const
{
    Run(in, inLayout, out, nullptr, outLayout, count, beforeSequence, threads, InputScaling{});
}

void VFFT::TransformSequencesToRealParts(const ComplexFlt* in, const Layout& inLayout, float* out,
                                         const Layout& outLayout, int count,
                                         const std::function<void(int)>& beforeSequence,
                                         int threads) const
{
    Run(in, inLayout, nullptr, out, outLayout, count, beforeSequence, threads, InputScaling{});
}

void VFFT::TransformScaledSequences(const ComplexFlt* in, const Layout& inLayout, ComplexFlt* out,
                                    const Layout& outLayout, int count, const InputScaling& scaling,
                                    int threads) const
{
    Run(in, inLayout, out, nullptr, outLayout, count, {}, threads, scaling);
}

void VFFT::Run(const ComplexFlt* in, const Layout& inLayout, ComplexFlt* out, float* realOut,
               const Layout& outLayout, int count, const std::function<void(int)>& beforeSequence,
               int threads, const InputScaling& scaling) const
{
    if (count <= 0) return;
    const Plan& p = *plan;

    const SequenceRun run{p,
                          in,
                          inLayout,
                          out,
                          realOut,
                          outLayout,
                          count,
                          p.GatherTable(inLayout.rotation),
                          p.ScatterTable(outLayout.rotation),
                          RunnersFor(ActivePath()),
                          scaling};

    const int use = ThreadPool::Shared().ThreadsFor(threads);
    // A convolved leaf has no outputs to split, and a set of its sequences
    // is long work of its own: even a few sets are worth sharing out.
    const bool fewSets = run.Batches() < 2 * use && p.leaf != Plan::Leaf::Convolved;
    if (use <= 1) {
        run.RunBatches(0, run.Batches(), nullptr, beforeSequence);
    } else if (fewSets) {
        const bool longDirect = p.leaf == Plan::Leaf::Direct && p.leafLength >= kSplitDirectFrom;
        const DirectSplit split{use, run.runners.directRange};
        run.RunBatches(0, run.Batches(), longDirect ? &split : nullptr, beforeSequence);
    } else {
        run.RunShared(use, beforeSequence);
    }
}
