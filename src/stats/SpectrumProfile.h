// How the power of a spectrum spreads over spatial frequency: the radially
// averaged power spectrum, the angular spectrum and the spectral slope.
//
// The input is a centred unitary spectrum (the frequency image), read with the
// readout's frequencies: f = ((x - W/2) / W, (y - H/2) / H) in cycles per dot,
// integer halves, fy growing downward; r = |f|; P = |F|^2, so the power of
// every bin added up is the energy of the picture (Parseval).
#pragma once

#include "model/Image.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct ProfileBin {
    // Radial: the centre frequency i / max(W, H) in cycles per dot.
    // Angular: the lower edge j in degrees; the bin holds directions in [j, j + 1).
    double position = 0.0;
    std::int64_t count = 0;
    std::array<double, 3> powerSum{};  // per channel; only the spectrum's channels are used
    bool beyondNyquist = false;        // radial: the centre lies above 1/2 cycle per dot

    // The mean of P over the bin's samples; NaN for an empty bin.
    double PowerMean(int channel) const;
};

// Directions within ±halfWidth degrees of angle, taking the direction of f and
// of -f alike (a real picture's spectrum is symmetric through zero frequency).
struct DirectionRange {
    double angleDegrees = 0.0;
    double halfWidthDegrees = 90.0;
    bool Contains(double directionDegrees) const;
};

struct ProfileOptions {
    bool radial = true;
    bool angular = true;
    // Radial: only the samples whose direction lies in this range (zero
    // frequency, which has none, still goes into bin 0).
    std::optional<DirectionRange> direction;
    // Angular: the samples with minRadius <= r <= maxRadius; zero frequency
    // never counts, having no direction.
    double minRadius = 0.0;
    double maxRadius = 0.5;
    // As ThreadPool::Run: 0 for every core. The result has the same bits
    // for every count.
    int threads = 0;
};

struct SpectrumProfile {
    int width = 0;
    int height = 0;
    int channels = 0;
    // Radial bin i holds the samples with round(r * max(W, H)) = i, halves
    // away from zero: bins 0 up to the one of the largest r (the corners).
    std::vector<ProfileBin> radial;
    // 180 bins of one degree over [0, 180): bin floor(direction mod 180).
    std::vector<ProfileBin> angular;

    static constexpr int kAngularBins = 180;
    double BinWidth() const;  // 1 / max(W, H)
};

// The profile of each channel of a spectrum (a complex image of one or three
// channels) in one pass on the shared pool. Throws std::invalid_argument for
// an image of another kind; an empty spectrum has no bins.
SpectrumProfile ComputeSpectrumProfile(const Image& spectrum, const ProfileOptions& options);

// The straight line through log P against log r of the radial bins whose
// centre lies in [from, to] (bins without samples, without power or at zero
// frequency left out): P ∝ r^-beta.
struct SlopeFit {
    int bins = 0;            // how many bins the line went through
    double beta = 0.0;       // NaN with fewer than two bins
    double stdError = 0.0;   // of beta; NaN with fewer than three bins
    double logPower0 = 0.0;  // the line's log P at r = 1 cycle per dot: P = e^logPower0 r^-beta
    bool Valid() const { return bins >= 2; }
    double PowerAt(double frequency) const;  // on the line
};
SlopeFit FitSpectralSlope(const SpectrumProfile& profile, int channel, double from, double to);
