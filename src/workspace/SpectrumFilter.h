// What the next inverse transform does to the spectrum on its way back: the
// equalizer's gain rule, the channels it filters, and the window weighting it
// divides out. The document holds one; the equalizer window edits it and
// every front end's Inverse applies it.
#pragma once

#include "fft/Equalizer.h"
#include "fft/SpectrumMask.h"
#include "fft/Window.h"

// The mean or plane the forward transform took away from each channel
// before weighting it, which the inverse adds back where it divides the
// window out.
struct SpectrumTrend {
    Detrend kind = Detrend::None;
    PlaneTrend plane[3];
    bool operator==(const SpectrumTrend& o) const
    {
        return kind == o.kind && plane[0] == o.plane[0] && plane[1] == o.plane[1] &&
               plane[2] == o.plane[2];
    }
};

struct SpectrumFilter {
    EqualizerSettings equalizer;
    // Channels whose spectrum is filtered; the others pass unfiltered. A
    // one-channel spectrum uses channelOn[0].
    bool channelOn[3] = {true, true, true};
    // The weighting the forward transform applied, divided out of the result.
    WindowChoice window;
    SpectrumTrend trend;
    // Spots, rings, wedges and lattices drawn on the spectrum, whose gains
    // multiply the equalizer's; empty, it leaves every value as it is.
    SpectrumMask mask;
    // The result keeps its fractions as a float image instead of being
    // rounded to integer samples.
    bool keepFractions = false;
};

// Whether two filters treat every element of a spectrum alike: the same
// band gains, mode, angle, channel switches and mask shapes (the window
// aside, which acts on the result).
bool SameEqualizing(const SpectrumFilter& a, const SpectrumFilter& b);
// Whether two filters are the same in everything.
bool SameFilter(const SpectrumFilter& a, const SpectrumFilter& b);
