// Spatial frequencies as the windows show them beside cycles per dot: in
// cycles per unit and periods in units where the spectrum's pixel size is
// known. The profile window, the peak list, the mask panel and the
// equalizer's gain curve take their numbers and texts from here, so that
// each reads the same frequency the same way.
#pragma once

#include "fft/Equalizer.h"
#include "fft/SpectrumMask.h"
#include "fft/SpectrumPeaks.h"
#include "model/PixelSize.h"

#include <string>
#include <vector>

// The unit a distance from zero frequency is read in: cycles per unit on
// square pixels of known size, else cycles per dot. On non-square pixels a
// distance in cycles per dot has another length in every direction, so it
// has no one value per unit.
struct RadialUnit {
    double side = 1.0;  // a pixel's side in the unit; 1 for dots
    LengthUnit unit = LengthUnit::Dot;

    bool InLength() const { return unit != LengthUnit::Dot; }
    double FromDots(double cyclesPerDot) const { return cyclesPerDot / side; }
    double ToDots(double cyclesPerUnit) const { return cyclesPerUnit * side; }
    // "cycle/µm", or "cycle/dot".
    std::string CycleName() const;
    bool operator==(const RadialUnit& o) const { return side == o.side && unit == o.unit; }
    bool operator!=(const RadialUnit& o) const { return !(*this == o); }
};
RadialUnit RadialUnitOf(const PixelSize& size);

// ---------------------------------------------------------------- profile

// "frequency (cycle/µm)".
std::string RadialAxisTitle(const RadialUnit& unit);
// "Radial power spectrum, bins of 1/W cycle/dot", with the bin's width in
// the unit after it where there is one.
std::string RadialChartTitle(int longerSide, const RadialUnit& unit);
// A radial frequency and its period, five significant digits: "f = 0.24242
// cycle/µm, period 4.125 µm (0.12121 cycle/dot, period 8.25 dots)", or in dots
// alone; the period is "none" at zero frequency.
std::string RadialFrequencyText(double cyclesPerDot, const RadialUnit& unit);

// ---------------------------------------------------------------- tables

// How a frequency number of a peak or shape scales: a component by its own
// side; a distance (a radius) by the side of square pixels, and on
// non-square ones by each side, as the lengths it has along x and along y.
enum class FrequencyAxis { X, Y, Distance };

// The number in cycles per unit ("%.6g"; "0.02 × 0.025" for a distance on
// non-square pixels); empty when the size is unknown.
std::string FrequencyInUnitsText(double cyclesPerDot, FrequencyAxis axis, const PixelSize& size);
// The period in units of the pattern of frequency (fx, fy) cycles per dot,
// each component by its own side ("%.4g"); empty when the size is unknown
// or at zero frequency.
std::string PeriodInUnitsText(double fx, double fy, const PixelSize& size);
// Column headers of numbers in the unit: "fx (cycle/µm)", "period (µm)".
std::string FrequencyHeader(const std::string& name, const PixelSize& size);
std::string LengthHeader(const std::string& name, const PixelSize& size);

struct TextTable {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;  // a text per header
};

// The peaks as listed: fx, fy, period, direction, magnitude, prominence and
// radius in cycles per dot, dots and degrees; where the size is known, fx,
// fy and the period in the unit beside their columns in dots.
TextTable PeakListTable(const std::vector<SpectrumPeak>& peaks, const PixelSize& size);

// ---------------------------------------------------------------- gain curve

// The unit the equalizer's frequency axis is also read in: that of the
// radial frequency or, in directional mode, of the component along the
// direction; none (dots) with no mode, whose every frequency counts as 0.
RadialUnit GainAxisUnit(const EqualizerSettings& settings, const PixelSize& size);
// The text under the axis: "radial frequency (cycle/dot)", "along 30°
// (cycle/dot)", with "; cycle/µm below" where the unit has a second row of
// labels.
std::string GainAxisTitle(const EqualizerSettings& settings, const PixelSize& size);
// A label of the second row: the frequency in the unit, "%.3g".
std::string GainAxisUnitLabel(double cyclesPerDot, const RadialUnit& unit);
