/*
 * Filters a picture by multiplying its spectrum, element by element, with a factor made from a
 * point-spread function's transfer function. A PsfTransfer is built first, for one exact picture
 * size, and is then only read, so one can serve many pictures and both filters. Blurring and its
 * Wiener estimate share one path, forward transform, combine, inverse, and differ only in the
 * function they pass in.
 */
#include "fft/Deconvolution.h"

#include "base/ThreadPool.h"
#include "fft/RealTransforms.h"

#include <cmath>
#include <string>

namespace {
std::string Extents(int w, int h) { return std::to_string(w) + " \u00d7 " + std::to_string(h); }

// The sum of the PSF's samples, refusing what cannot be normalised.
double CheckedPsfSum(const Array2D<float>& psf, int width, int height)
{
    if (psf.Empty()) throw PsfError("the PSF is empty");
    if (psf.width > width || psf.height > height)
        throw PsfError("the PSF (" + Extents(psf.width, psf.height) +
                       ") is larger than the picture (" + Extents(width, height) + ")");
    double sum = 0.0;
    for (int y = 0; y < psf.height; ++y)
        for (int x = 0; x < psf.width; ++x) {
            if (!std::isfinite(psf[y][x]))
                throw PsfError("the PSF holds a value that is not a number");
            sum += psf[y][x];
        }
    // A negative sum passes: dividing by it still brings the total to 1.
    if (!(std::abs(sum) > 0.0))
        throw PsfError("the PSF's samples add up to 0: it cannot be normalised");
    return sum;
}

// The spectrum of `image` with each value replaced by combine(value, h).
template <class Combine>
Array2D<float> Filtered(const Array2D<float>& image, const PsfTransfer& psf, int threads,
                        const ProgressFunc& progress, const Combine& combine)
{
    // The loop below indexes h by the picture's extents, so a mismatch has to stop here.
    if (image.width != psf.Width() || image.height != psf.Height())
        throw std::invalid_argument("the picture and the PSF's transfer function differ in size");
    Array2D<ComplexFlt> spectrum = RealSpectrum(image, threads, 0.0, ProgressPart(progress, 0, 50));
    const Array2D<ComplexFlt>& h = psf.Values();
    ParallelRows(
        spectrum.height, spectrum.width,
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                for (int x = 0; x < spectrum.width; ++x)
                    spectrum[y][x] = combine(spectrum[y][x], h[y][x]);
        },
        threads);
    return RealInverse(spectrum, threads, 1.0, ProgressPart(progress, 50, 100));
}
}  // namespace

PsfTransfer::PsfTransfer(const Array2D<float>& psf, int width, int height, int threads,
                         const ProgressFunc& progress)
{
    if (width <= 0 || height <= 0) throw std::invalid_argument("the picture is empty");
    const double sum = CheckedPsfSum(psf, width, height);
    Array2D<float> padded(width, height);
    padded = 0.0f;
    const int cx = psf.width / 2, cy = psf.height / 2;
    // Adding the extent before the remainder keeps the index from going negative. With psf.width 3
    // and width 8, cx is 1 and columns 0, 1, 2 land on 7, 0, 1. As the PSF is no larger than the
    // picture, no two samples share an element.
    for (int y = 0; y < psf.height; ++y)
        for (int x = 0; x < psf.width; ++x)
            padded[(y - cy + height) % height][(x - cx + width) % width] = float(psf[y][x] / sum);
    // On a 4 × 4 picture, samples summing to 1 give 1/4 at zero frequency, which the factor
    // sqrt(16) = 4 brings to 1.
    transfer_ = RealSpectrum(padded, threads, 0.0, progress);
    // From the unitary transform to the plain one: 1 at zero frequency.
    transfer_ *= std::sqrt(double(width) * double(height));
}

Array2D<float> Convolve(const Array2D<float>& image, const PsfTransfer& psf, int threads,
                        const ProgressFunc& progress)
{
    return Filtered(image, psf, threads, progress,
                    [](ComplexFlt f, ComplexFlt h) { return f * h; });
}

Array2D<float> Convolve(const Array2D<float>& image, const Array2D<float>& psf, int threads)
{
    // The PSF is transformed anew on each call; for a series of equal-sized pictures, build one
    // PsfTransfer and use the other overload.
    return Convolve(image, PsfTransfer(psf, image.width, image.height, threads), threads);
}

Array2D<float> WienerDeconvolve(const Array2D<float>& image, const PsfTransfer& psf, double k,
                                int threads, const ProgressFunc& progress)
{
    // Written as a negated comparison so that a NaN is refused too.
    if (!(k >= 0.0) || !std::isfinite(k))
        throw std::invalid_argument(
            "the noise-to-signal ratio must be a finite number of at least 0");
    const float noise = float(k);
    return Filtered(image, psf, threads, progress, [noise](ComplexFlt f, ComplexFlt h) {
        const float denominator = std::norm(h) + noise;
        // With h = 0.5, k = 0 gives 2f, the plain inverse, while k = 0.25 gives 0.5f / 0.5 = f.
        // The test also covers a tiny positive k that became 0 as a float.
        return denominator > 0.0f ? f * std::conj(h) / denominator : ComplexFlt(0.0f, 0.0f);
    });
}

Array2D<float> WienerDeconvolve(const Array2D<float>& image, const Array2D<float>& psf, double k,
                                int threads)
{
    return WienerDeconvolve(image, PsfTransfer(psf, image.width, image.height, threads), k,
                            threads);
}
