// The reference the benchmarks measure commands and features against: the
// program's bare forward transform of a picture made before, timed again and
// again.
#pragma once

#include "fft/transform2d.h"
#include "model/Array2D.h"

#include <benchmark/benchmark.h>

// The centred forward transform of a picture, on `threads` (0: the pool's),
// into an array kept from one run to the next.
class ForwardReference {
public:
    explicit ForwardReference(const Array2D<ComplexFlt>& in, int threads = 0)
        : in_(in), out_(in.width, in.height)
    {
        options_.centred = true;
        options_.threads = threads;
    }
    void operator()()
    {
        ForwardTransform2D(options_, in_, out_);
        benchmark::DoNotOptimize(out_.data);
        benchmark::ClobberMemory();
    }

private:
    const Array2D<ComplexFlt>& in_;
    Array2D<ComplexFlt> out_;
    Transform2DOptions options_{};
};

inline void TimeForwardTransform(benchmark::State& state, const Array2D<ComplexFlt>& in,
                                 int threads = 0)
{
    ForwardReference forward(in, threads);
    for (auto _ : state) forward();
}
