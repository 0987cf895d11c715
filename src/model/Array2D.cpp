#include "model/Array2D.h"

#include "base/ThreadPool.h"
#include "base/VectorLoops.h"

#include <cmath>
#include <new>
#include <sys/mman.h>

namespace array2d_detail {
namespace {
constexpr std::size_t kSmallAlign = 64;
constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Below this a block is not worth a huge page of its own.
constexpr std::size_t kHugeThreshold = std::size_t(8) << 20;

std::size_t AlignmentFor(std::size_t bytes)
{
    return bytes >= kHugeThreshold ? kHugePage : kSmallAlign;
}
}  // namespace

void* AllocateBlock(std::size_t bytes)
{
    const std::size_t align = AlignmentFor(bytes);
    void* p = ::operator new[](bytes, std::align_val_t(align));
    if (align == kHugePage) madvise(p, bytes & ~(kHugePage - 1), MADV_HUGEPAGE);
    return p;
}

void FreeBlock(void* block, std::size_t bytes) noexcept
{
    ::operator delete[](block, std::align_val_t(AlignmentFor(bytes)));
}
}  // namespace array2d_detail

void SplitComplex(const Array2D<ComplexFlt>& source, Array2D<float>& re, Array2D<float>& im)
{
    re.Resize(source.width, source.height);
    im.Resize(source.width, source.height);
    ParallelRows(source.height, source.width, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const ComplexFlt* s = source.rows[y];
            float* r = re.rows[y];
            float* i = im.rows[y];
            for (int x = 0; x < source.width; ++x) {
                r[x] = s[x].real();
                i[x] = s[x].imag();
            }
        }
    });
}

namespace {
// |z| as the square root, in double, of the sum of the squared parts: squares
// of floats are exact in double and can neither overflow nor underflow there,
// so nothing needs scaling and this is the float hypot's very value; written
// without a call, whole rows run in vector registers. An infinite part gives
// infinity even beside a NaN, as hypot does.
inline float Magnitude(float re, float im)
{
    const double sum = double(re) * double(re) + double(im) * double(im);
    const float m = float(std::sqrt(sum));
    const bool infinite = std::fabs(re) == HUGE_VALF || std::fabs(im) == HUGE_VALF;
    return infinite ? HUGE_VALF : m;
}
}  // namespace

namespace {
void AbsComplexRowPortable(const ComplexFlt* in, int n, float* out)
{
    const float* s = reinterpret_cast<const float*>(in);
    for (int x = 0; x < n; ++x) out[x] = Magnitude(s[2 * x], s[2 * x + 1]);
}

// Every spectrum view and search takes the magnitude of every sample, so the
// loop is built for wider vector registers too (see VectorLoops.h).
#if ONDELLE_VECTOR_LOOPS
ONDELLE_AVX2_LOOP void AbsComplexRowAvx2(const ComplexFlt* in, int n, float* out)
{
    AbsComplexRowPortable(in, n, out);
}
#endif
#if ONDELLE_AVX512_LOOPS
ONDELLE_AVX512_LOOP void AbsComplexRowAvx512(const ComplexFlt* in, int n, float* out)
{
    AbsComplexRowPortable(in, n, out);
}
#endif
}  // namespace

void AbsComplexRow(const ComplexFlt* in, int n, float* out)
{
    using Loop = void (*)(const ComplexFlt*, int, float*);
    static const Loop loop = [] {
#if ONDELLE_AVX512_LOOPS
        if (ProcessorHasAvx512()) return AbsComplexRowAvx512;
#endif
#if ONDELLE_VECTOR_LOOPS
        if (ProcessorHasAvx2()) return AbsComplexRowAvx2;
#endif
        return AbsComplexRowPortable;
    }();
    loop(in, n, out);
}

void AbsComplex(const Array2D<ComplexFlt>& source, Array2D<float>& out)
{
    out.Resize(source.width, source.height);
    ParallelRows(source.height, source.width, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) AbsComplexRow(source.rows[y], source.width, out.rows[y]);
    });
}
