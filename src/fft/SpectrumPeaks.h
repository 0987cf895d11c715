// Finding the spikes a periodic pattern (scan lines, a halftone screen, hum)
// leaves on a centred spectrum, so that they can be listed and notched out.
#pragma once

#include "fft/SpectrumMask.h"
#include "model/Array2D.h"

#include <optional>
#include <vector>

struct PeakSearchOptions {
    // How many times its local background a sample must stand to count as a
    // peak. The background of a photograph's spectrum is a noisy surface
    // whose local maxima reach a few times its median; a printed or scanned
    // pattern stands hundreds of times above it.
    double threshold = 20.0;
    // Distance from zero frequency (cycles per dot) inside which nothing is
    // a peak: that is where every picture's own broad structure lives.
    double minRadius = 0.02;
    // The most prominent this many are given.
    int maxPeaks = 64;
};

struct SpectrumPeak {
    // Position in cycles per dot, between samples where the peak's shape
    // places it: the one of the mirrored pair with fy < 0 (fy == 0: fx > 0).
    double fx = 0.0, fy = 0.0;
    double magnitude = 0.0;   // of the peak's sample
    double prominence = 0.0;  // magnitude over the local background
    double period = 0.0;      // 1 / |f|, dots
    double direction = 0.0;   // atan2(fy, fx), degrees, fy downward
    // Radius of a stop spot that covers the peak and its skirt, cycles per
    // dot.
    double radius = 0.0;
};

// The peaks of a W x H centred magnitude spectrum (zero frequency at column
// W/2, row H/2), the most prominent first. A sample is a peak when it is a
// local maximum of its 3 x 3 neighbours (the outermost rows and columns are
// not searched), lies beyond minRadius, and its magnitude is at least
// threshold times its background: the median magnitude of the ring of
// frequencies at its distance from zero, or near an axis (where the picture's
// borders leave a ridge) the median along the axis around it when that is
// larger.
std::vector<SpectrumPeak> FindSpectrumPeaks(const Array2D<float>& magnitude,
                                            const PeakSearchOptions& options = {});
// The same from one channel of a centred complex spectrum.
std::vector<SpectrumPeak> FindSpectrumPeaks(const Array2D<ComplexFlt>& spectrum,
                                            const PeakSearchOptions& options = {});

// The peaks of the sum of several channels' magnitudes (|z| added up in
// float, channel by channel), all of one size, without making that sum as a
// picture. Throws std::invalid_argument when the channels differ in size.
std::vector<SpectrumPeak>
FindSpectrumPeaksOfSum(const std::vector<const Array2D<ComplexFlt>*>& channels,
                       const PeakSearchOptions& options = {});

// A hard stop spot for each peak, at its position with its suggested radius:
// the shapes that take the peaks' pattern out of the picture.
std::vector<MaskShape> NotchShapes(const std::vector<SpectrumPeak>& peaks);

// The peak a pointer near sample (x, y) of a centred spectrum points at: the
// strongest magnitude within `reach` samples either way, placed between
// samples by the same fit as the search where its neighbours allow, with the
// radius of a spot that covers its skirt (background: the median magnitude
// around it). Nothing when (x, y) is off the spectrum or every magnitude there
// is zero.
std::optional<SpectrumPeak> PeakNear(const Array2D<ComplexFlt>& spectrum, int x, int y, int reach);
