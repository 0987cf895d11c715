// Blurring a picture with a known point-spread function, and undoing such a
// blur, through the spectrum: circular, on the exact transforms, any size.
#pragma once

#include "fft/transform2d.h"
#include "model/Array2D.h"

#include <stdexcept>

// A point-spread function that cannot be used with the picture; the message
// says why.
class PsfError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The transfer function of a PSF on a width × height picture: the PSF
// normalised to sum 1, its centre (pw/2, ph/2) put at (0, 0) and the rest
// wrapped around it, then transformed (not unitary: 1 at zero frequency).
// Throws PsfError for an empty PSF, one larger than the picture in either
// direction, one holding a value that is not finite, or one whose samples add
// up to 0, and std::invalid_argument for an empty picture. The filters below
// report progress as their transforms do; a report that throws stops them.
class PsfTransfer {
public:
    PsfTransfer(const Array2D<float>& psf, int width, int height, int threads = 0,
                const ProgressFunc& progress = {});
    int Width() const { return transfer_.width; }
    int Height() const { return transfer_.height; }
    const Array2D<ComplexFlt>& Values() const { return transfer_; }

private:
    Array2D<ComplexFlt> transfer_;
};

// The picture circularly convolved with the PSF: result = image ⊛ psf.
// The picture must have the transfer function's size (std::invalid_argument).
Array2D<float> Convolve(const Array2D<float>& image, const PsfTransfer& psf, int threads = 0,
                        const ProgressFunc& progress = {});
Array2D<float> Convolve(const Array2D<float>& image, const Array2D<float>& psf, int threads = 0);

// The Wiener estimate of the picture before the blur: the spectrum times
// conj(H) / (|H|² + k), k the noise-to-signal power ratio (finite, at least 0;
// otherwise std::invalid_argument). Where H and k are both 0 the result's
// spectrum is 0.
Array2D<float> WienerDeconvolve(const Array2D<float>& image, const PsfTransfer& psf, double k,
                                int threads = 0, const ProgressFunc& progress = {});
Array2D<float> WienerDeconvolve(const Array2D<float>& image, const Array2D<float>& psf, double k,
                                int threads = 0);
