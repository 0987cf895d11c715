// The profile as a table for other programs: CSV with one row per bin, the
// numbers written so that they read back as the same doubles. The command
// line and the profile window write the same bytes.
#pragma once

#include "base/TextTools.h"
#include "model/PixelSize.h"
#include "stats/SpectrumProfile.h"

#include <string>

// The period in dots of a radial bin; NaN at zero frequency.
double PeriodOf(const ProfileBin& bin);

// Radial: frequency,period,count,power_mean,power_sum; angular:
// angle,count,...; with three channels power_mean_1..3 then power_sum_1..3.
// Empty fields where a value does not exist. With square pixels of a known
// size, the radial frequency and period are in that unit, and the header says
// so ("frequency (cycle/µm),period (µm),..."); the columns stay as they are.
std::string ProfileCsv(const SpectrumProfile& profile, bool angular,
                       const PixelSize& pixelSize = PixelSize());
