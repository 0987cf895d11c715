// The transforms of real pictures that correlation and convolution share:
// a picture into its spectrum, a spectrum whose inverse is real back into a
// picture, and two pictures' spectra from one complex transform.
#pragma once

#include "model/Array2D.h"

#include "base/ThreadPool.h"
#include "fft/transform2d.h"

#include <vector>

// The part first .. last of a longer command's progress: 0 .. 100 from one of
// its transforms mapped there. Empty when `whole` is.
ProgressFunc ProgressPart(const ProgressFunc& whole, int first, int last);

// The unitary spectrum of a real picture, zero frequency at (0, 0), with
// `offset` subtracted from every sample on the way in.
Array2D<ComplexFlt> RealSpectrum(const Array2D<float>& image, int threads, double offset = 0.0,
                                 const ProgressFunc& progress = {});

// The real parts of the inverse transform of `spectrum`, each times `scale`.
Array2D<float> RealInverse(const Array2D<ComplexFlt>& spectrum, int threads, double scale = 1.0,
                           const ProgressFunc& progress = {});

// The frequency of index k of n as a signed number of cycles, −n/2 .. n/2:
// the one the band-limited picture between the samples is built on.
inline int SignedFrequency(int k, int n) { return k < (n + 1) / 2 ? k : k - n; }

// The spectra of two real pictures of one size come from one complex
// transform of a + i b: fa(k) = (z(k) + conj z(−k)) / 2 and
// fb(k) = (z(k) − conj z(−k)) / 2i. TransformPair makes that transform of
// the top-left width × height region of both, and measures both regions on
// the way, while their rows are in cache.
struct RegionMoments {
    double mean = 0.0;
    double energy = 0.0;  // Σ (value − mean)²
};
struct PairMoments {
    RegionMoments a, b;
};
PairMoments TransformPair(const Array2D<float>& a, const Array2D<float>& b, int width, int height,
                          int threads, Array2D<ComplexFlt>& pair,
                          const ProgressFunc& progress = {});

// Replaces the transform in `pair` by combine(fa(k), fb(k), y) at every k of
// row y, and by its conjugate at −k: true of every product of the spectra
// and their conjugates, so the result's inverse is real. Rows are shared out
// among threads; `combine` must only read what it is given, and may add to
// the per-row total rowSums[y] (double, one per row, zeroed first).
template <class Combine>
void CombinePair(Array2D<ComplexFlt>& pair, int threads, std::vector<double>& rowSums,
                 const Combine& combine)
{
    const int w = pair.width, h = pair.height;
    rowSums.assign(std::size_t(h), 0.0);
    ParallelRows(
        h / 2 + 1, 2 * w,
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const int my = (h - y) % h;
                if (my < y) continue;
                ComplexFlt* row = pair[y];
                ComplexFlt* mirror = pair[my];
                double& sum = rowSums[std::size_t(y)];
                for (int x = 0; x < w; ++x) {
                    const int mx = (w - x) % w;
                    if (my == y && mx < x) continue;
                    const ComplexFlt z = row[x], zm = std::conj(mirror[mx]);
                    const ComplexFlt fa = 0.5f * (z + zm);
                    const ComplexFlt d = 0.5f * (z - zm);
                    const ComplexFlt fb(d.imag(), -d.real());
                    const ComplexFlt out = combine(fa, fb, sum);
                    row[x] = out;
                    mirror[mx] = std::conj(out);
                }
            }
        },
        threads);
}
