// One-dimensional discrete Fourier transform of any length n ≥ 1, unitary
// (both directions scale by 1/√n).
//
// The numbers are fixed by a mixed-radix decimation in time: split by 2 while
// the length is even, then by the smallest odd factor, and transform prime
// lengths directly. Every stored intermediate is a float; a complex product
// keeps its four real products exact and rounds each part to float once; sums
// and differences are float operations. The exception are the sums over a
// prime factor above 64: in float their error would grow with the factor, so
// they add the exact real products in double and round each result to float
// once. A combining step of that many parts adds them term by term, the real
// part + xr·wr − xi·wi, the imaginary part + xr·wi + xi·wr; the direct
// transform of such a prime sums output 0 that way, and outputs k and n − k
// together from A = x0.re + Σ xr·wr, B = Σ xi·wi, C = Σ xr·wi and
// D = x0.im + Σ xi·wr over the twiddles of k, as (A − B, D + C) and
// (A + B, D − C).
//
// A prime p whose direct sums would cost more than Rader's algorithm (where
// p² exceeds ten times m·log2 m, m below: from 223 on, but for 263 to 317,
// just past a power of two) is transformed that way instead, all in double
// with twiddles computed in double, each output rounded to float once. With
// g the smallest primitive root of p, output 0 is the sum of the inputs in
// increasing order and output g^q is x0 + c[q], c the cyclic convolution of
// a[j] = x[g^−j] with the twiddles b[i] of g^i, over the p − 1 terms. The
// convolution is done by transforms of a power of two m: p − 1 itself when
// it is one, otherwise the first power of two of at least 2p − 3, with a
// padded by zeros and b's terms 1 … p − 2 repeated at its end. The forward
// transform is a decimation in time of the bit-reversed terms, each
// butterfly t = y1·w, y1 = y0 − t, y0 = y0 + t; the transform of b is
// divided by m; the products of the two transforms are transformed back by a
// decimation in frequency, y0 = y0 + y1 and y1 = (y0 − y1)·conj(w). Where w
// is 1 the product is left out, and every other product of doubles is
// rounded as (xr·wr − xi·wi, xr·wi + xi·wr).
//
// The implementation runs several sequences side by side in vector lanes with
// exactly those operations, so every code path (and every machine) gives the
// same bits.
#pragma once

#include "model/Array2D.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class VFFT {
public:
    // Length n, forward or inverse. Throws std::invalid_argument for n < 1.
    VFFT(int n, bool inverse);
    ~VFFT();
    VFFT(const VFFT&) = delete;
    VFFT& operator=(const VFFT&) = delete;

    // A shared, ready transform of length n: the last few lengths asked for
    // are kept, as building one costs about as much as transforming a few
    // sequences. Safe to call from any thread.
    static std::shared_ptr<const VFFT> Cached(int n, bool inverse);

    int Length() const { return n; }
    // Twiddle factors table[k] = (cos θ, ∓sin θ), θ = 2π·k/n, for k < n.
    const std::vector<ComplexFlt>& Table() const { return table; }

    // Reads n values from in and writes the n transformed values to out.
    // in and out must not overlap; in is not changed. Many sequences of one
    // length go several times faster through TransformSequences.
    void Transform(const ComplexFlt* in, ComplexFlt* out) const;

    // Where the elements of a set of sequences lie: element j of sequence s is
    // at base[s·sequenceStep + ((j + rotation) mod n)·elementStep]. Steps are
    // counted in ComplexFlt values.
    struct Layout {
        std::ptrdiff_t elementStep = 1;
        std::ptrdiff_t sequenceStep = 0;
        int rotation = 0;
    };

    // Transforms `count` sequences, each exactly as Transform would. A set of
    // sequences is read completely before its results are written, so out may
    // be in when every output sequence occupies the same elements as its input
    // sequence. beforeSequence, when set, is called on the calling thread
    // with s = 0, 1, … in order, before the results of sequence s are
    // computed on one thread, and on several once every set of sequences
    // before s's is complete.
    //
    // threads: how many threads may share the work, the calling thread
    // among them (0: every core, as ThreadPool::ThreadsFor). Every sequence
    // is computed by the same operations whichever thread runs it, so the
    // results do not depend on the count; sets of sequences go to different
    // threads, and so do the outputs of a long prime length summed directly
    // when there are too few sequences.
    void TransformSequences(const ComplexFlt* in, const Layout& inLayout, ComplexFlt* out,
                            const Layout& outLayout, int count,
                            const std::function<void(int)>& beforeSequence = {},
                            int threads = 1) const;

    // TransformSequences keeping only the real part of each result: element
    // j of sequence s goes to out[s·sequenceStep + ((j + rotation) mod
    // n)·elementStep], the steps counted in floats. For results that are
    // real, or whose imaginary parts are not wanted, this writes half as much.
    void TransformSequencesToRealParts(const ComplexFlt* in, const Layout& inLayout, float* out,
                                       const Layout& outLayout, int count,
                                       const std::function<void(int)>& beforeSequence = {},
                                       int threads = 1) const;

    // What TransformScaledSequences does to its inputs as it reads them:
    // element t of sequence s (t counted in memory order, from the layout's
    // start, whatever the rotation) is multiplied by gains[s][t], in float,
    // before it is transformed; with mirror ≥ 0 by gains[s][|t − mirror|]
    // instead, for gains that are the same either side of position
    // `mirror`. energy[s] receives the sum of |z|² of the scaled elements:
    // each term in double, term t added to partial sum t mod 8 (the last n
    // mod 8 terms to the first), the eight sums added in order at the end.
    // Without gains the elements are taken as they are; without energy
    // nothing is summed.
    struct InputScaling {
        const float* const* gains = nullptr;
        int mirror = -1;
        double* energy = nullptr;
    };

    // TransformSequences of the scaled inputs: the same bits as scaling a
    // copy of them first, without the copy.
    void TransformScaledSequences(const ComplexFlt* in, const Layout& inLayout, ComplexFlt* out,
                                  const Layout& outLayout, int count, const InputScaling& scaling,
                                  int threads = 1) const;

    // Machine-specific code paths; all of them give the same bits. The best
    // one the processor supports is used unless another is chosen (tests
    // compare them).
    enum class CodePath { Portable, Avx2, Avx512 };
    static std::vector<CodePath> AvailableCodePaths();
    static void UseCodePath(CodePath path);
    static CodePath CurrentCodePath();

    struct Plan;

private:
    void Run(const ComplexFlt* in, const Layout& inLayout, ComplexFlt* out, float* realOut,
             const Layout& outLayout, int count, const std::function<void(int)>& beforeSequence,
             int threads, const InputScaling& scaling) const;

    std::vector<ComplexFlt> table;
    int n;
    std::unique_ptr<Plan> plan;
};
