// Exact sums of squares of integers. A measure summed exactly does not
// depend on the order its terms are added in, so the parts of a picture
// measured on several threads add up to the same total as one pass would.
#pragma once

#include <cstdint>

using ExactSum = unsigned __int128;

inline std::uint32_t Magnitude(int v) { return v < 0 ? 0u - std::uint32_t(v) : std::uint32_t(v); }

// A square (below 2^64) goes into two 64-bit sums, of its upper and of its
// lower 32 bits, which no run of up to 2^31 values overflows; a vector
// register adds several of them at once.
struct SplitSum {
    std::uint64_t high = 0, low = 0;
    void Add(std::uint32_t magnitude)
    {
        const std::uint64_t square = std::uint64_t(magnitude) * magnitude;
        high += square >> 32;
        low += square & 0xffffffffu;
    }
    ExactSum Total() const { return (ExactSum(high) << 32) + low; }
};

// The sum of the squares of n integers of any size.
inline ExactSum SumOfSquares(const int* v, int n)
{
    SplitSum sum;
    for (int x = 0; x < n; ++x) sum.Add(Magnitude(v[x]));
    return sum.Total();
}
