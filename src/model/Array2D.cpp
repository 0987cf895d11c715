#include "model/Array2D.h"

#include "model/ThreadPool.h"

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

void AbsComplex(const Array2D<ComplexFlt>& source, Array2D<float>& out)
{
    out.Resize(source.width, source.height);
    ParallelRows(source.height, source.width, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const ComplexFlt* s = source.rows[y];
            float* o = out.rows[y];
            // hypot scales before squaring, so (1e30, 1e30) does not overflow.
            for (int x = 0; x < source.width; ++x) o[x] = std::hypot(s[x].real(), s[x].imag());
        }
    });
}
