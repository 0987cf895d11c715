// How two pictures line up: their correlation surfaces, the shift between
// them found to a fraction of a pixel, and translating a picture by such a
// shift. All of it runs on the exact transforms, so every size works.
//
// Pictures of different sizes are compared over their common top-left
// region (the smaller width by the smaller height): frames of one series
// share their origin, and padding would add an edge the shift search could
// lock onto.
#pragma once

#include "fft/transform2d.h"
#include "model/Array2D.h"

// Room that a series of correlations reuses: the spectra take two arrays of
// eight bytes per compared sample, which would otherwise be handed out afresh
// (and faulted in page by page) on every call. Holds those of the last size
// only.
//
// A series that keeps the surfaces only until the next call may hand each
// one back (scratch.surface = std::move(result.surface)): a surface of the
// compared size found there is filled instead of a fresh one, which costs a
// fault for every page of it.
struct CorrelationScratch {
    Array2D<ComplexFlt> spectra;
    Array2D<ComplexFlt> between;
    Array2D<float> surface;
};

struct CorrelationOptions {
    // Threads for the transforms and passes, as Transform2DOptions counts them.
    int threads = 0;
    // The surface costs a picture-sized float array and a pass; a batch that
    // wants only the shift leaves it out.
    bool keepSurface = true;
    // Reports 0 .. 100 over the transforms, as Transform2DOptions does; a
    // report that throws stops the correlation there.
    ProgressFunc progress;
    // Where the spectra go; null for arrays of the call's own.
    CorrelationScratch* scratch = nullptr;
};

struct CorrelationResult {
    // b(x, y) ≈ a(x − dx, y − dy): dx to the right, dy down, in pixels,
    // within −W/2 .. W/2 and −H/2 .. H/2 of the compared region (a shift
    // beyond half the picture is found wrapped).
    double dx = 0.0;
    double dy = 0.0;
    // The surface's height at the refined shift: 1 for b an exact circular
    // shift of a, near 0 for unrelated pictures.
    double peak = 0.0;
    // The compared region's extents.
    int width = 0;
    int height = 0;
    // The correlation for each whole shift, zero shift at (W/2, H/2), so the
    // peak sits at (W/2 + dx, H/2 + dy). Empty unless asked for.
    Array2D<float> surface;
};

// The circular autocorrelation of the picture less its mean: the inverse
// transform of |F|², zero shift at (W/2, H/2) and there 1. A flat or empty
// picture throws std::invalid_argument.
Array2D<float> AutoCorrelation(const Array2D<float>& image, int threads = 0,
                               const ProgressFunc& progress = {});

// The normalised circular cross-correlation of the two pictures less their
// means (a Pearson coefficient for every whole shift), with the peak refined
// between samples. An empty or flat picture throws std::invalid_argument.
CorrelationResult CrossCorrelation(const Array2D<float>& a, const Array2D<float>& b,
                                   const CorrelationOptions& options = {});

// As CrossCorrelation, on the cross-power spectrum normalised to unit
// magnitude (a small regulariser keeps frequencies neither picture has from
// counting fully): a sharp peak that ignores how bright or blurred the
// pictures are. Peak 1 for an exact circular shift.
CorrelationResult PhaseCorrelation(const Array2D<float>& a, const Array2D<float>& b,
                                   const CorrelationOptions& options = {});

// The picture translated by (dx, dy) through the Fourier shift theorem:
// result(x, y) = image(x − dx, y − dy), circularly, exact for whole shifts
// and band-limited between them.
Array2D<float> Shift(const Array2D<float>& image, double dx, double dy, int threads = 0,
                     const ProgressFunc& progress = {});

// The brightness Y = 0.299 R + 0.587 G + 0.114 B of a colour picture, which
// the shift of a colour picture is found on. The channels must have one size
// (otherwise std::invalid_argument).
Array2D<float> Brightness(const Array2D<float>& red, const Array2D<float>& green,
                          const Array2D<float>& blue);
