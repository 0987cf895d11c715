// The equalizer's gain as a curve over frequency, for the plot under the band
// bars: what the gain rule gives a frequency of each measure from 0 to 1/2
// cycle per dot (the distance from zero frequency, or the size of the
// component along the direction in directional mode).
#pragma once

#include "fft/Equalizer.h"
#include "fft/SpectrumMask.h"

#include <vector>

struct GainCurvePoint {
    double frequency = 0.0;  // cycles per dot
    double gain = 0.0;
};

// `intervals` + 1 evenly spaced points from 0 to 1/2 (none for fewer than
// one interval). The gains are GainRule::GainOfMeasure's, so they are the
// ones the filters apply at those frequencies. With no mode chosen every
// frequency is measured as 0, and the curve is flat at the first band's gain.
std::vector<GainCurvePoint> GainCurveSamples(const EqualizerSettings& settings, int intervals);

// The same curve with the mask's gain multiplied in: along the direction in
// directional mode (and along fx with no mode chosen); otherwise the mean of
// the mask's gain over the circle of each radius, sampled every degree, so
// that a notch shows as the share of the circle it takes. Empty for an
// empty mask.
std::vector<GainCurvePoint> MaskedGainCurveSamples(const EqualizerSettings& settings,
                                                   const SpectrumMask& mask, int intervals);

// Where the band points lie on the curve: BandFrequency[k] with band k's gain.
std::vector<GainCurvePoint> GainCurveBandPoints(const EqualizerSettings& settings);
