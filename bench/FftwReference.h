// FFTW's transform, timed the way TransformReferences.h times the program's,
// for the benchmarks that compare the two in one run.
#pragma once

#include "model/Array2D.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstddef>
#include <memory>

// FFTW's single-precision forward transform of `picture`, planned with
// FFTW_MEASURE on `threads`.
inline void TimeFftwForward(benchmark::State& state, const Array2D<ComplexFlt>& picture,
                            int threads)
{
    struct FftwFree {
        void operator()(void* p) const { fftwf_free(p); }
    };
    const std::size_t count = picture.ElementCount();
    std::unique_ptr<fftwf_complex, FftwFree> in(fftwf_alloc_complex(count));
    std::unique_ptr<fftwf_complex, FftwFree> out(fftwf_alloc_complex(count));
    fftwf_plan_with_nthreads(threads);
    // Planning with FFTW_MEASURE overwrites the arrays, so the data goes in after.
    fftwf_plan plan = fftwf_plan_dft_2d(picture.height, picture.width, in.get(), out.get(),
                                        FFTW_FORWARD, FFTW_MEASURE);
    for (std::size_t i = 0; i < count; ++i) {
        in.get()[i][0] = picture.data[i].real();
        in.get()[i][1] = picture.data[i].imag();
    }
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out.get());
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
}
