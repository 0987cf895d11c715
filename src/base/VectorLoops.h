// Attributes for loops over whole rows that are built once for any processor
// and again for wider vector instruction sets, the best of which the
// processor has is picked at run time. Every build performs the same
// operations element by element (the build flags forbid fusing a multiply
// with an add), so all of them give the same bits.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define ONDELLE_VECTOR_LOOPS 1
#define ONDELLE_AVX2_LOOP __attribute__((target("avx2"), flatten))
// GCC is told to fill 512-bit registers; clang would keep to 256 bits in
// these loops, so it builds no such variant.
#if !defined(__clang__)
#define ONDELLE_AVX512_LOOPS 1
#define ONDELLE_AVX512_LOOP                                                                        \
    __attribute__((target("avx512f,avx512vl,avx512dq,avx512bw,avx2,prefer-vector-width=512"),      \
                   flatten))
#endif

inline bool ProcessorHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

inline bool ProcessorHasAvx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
}
#endif
