#include "base/FreshPages.h"

#include "base/ThreadPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace {
constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kPiece = std::uintptr_t(2) << 20;  // a huge page

// Where the system cannot populate pages on request, one write a page does.
void FaultIn(std::uintptr_t from, std::uintptr_t to)
{
#ifdef MADV_POPULATE_WRITE
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0) return;
#endif
    for (std::uintptr_t page = from; page < to; page += kPage)
        *reinterpret_cast<volatile unsigned char*>(page) = 0;
}
}  // namespace

void FaultInForWriting(void* data, std::size_t bytes)
{
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kPage - 1);
    // A block of a piece or two faults in no faster on several threads.
    if (end <= first + 2 * kPiece) return;
    const int pieces = int((end - first + kPiece - 1) / kPiece);
    ParallelFor(pieces, 1, [&](int begin, int stop) {
        const std::uintptr_t from = first + std::uintptr_t(begin) * kPiece;
        const std::uintptr_t to = std::min(end, first + std::uintptr_t(stop) * kPiece);
        if (to > from) FaultIn(from, to);
    });
}
