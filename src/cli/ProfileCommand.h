// profile: how the power of a spectrum spreads over spatial frequency, or
// over direction, as a table for people, CSV or JSON. A picture is
// transformed first, as forward would.
#pragma once

#include "cli/Arguments.h"
#include "cli/Batch.h"
#include "stats/SpectrumProfile.h"

#include <string>
#include <vector>

// What profile measured of one input.
struct ProfileReport {
    std::string file;
    PixelSize pixelSize;  // of the spectrum's picture
    SpectrumProfile profile;
    bool angular = false;
    std::optional<DirectionRange> direction;  // the radial profile's narrowing
    bool fitted = false;
    double fitFrom = 0.0, fitTo = 0.0;
    std::vector<SlopeFit> fits;  // per channel, when fitted
};

// Opens the input, transforms a picture first, and measures.
ProfileReport MeasureProfile(const CliRequest& request, const std::string& input,
                             ProgressFunc progress);

// The report as the request asks for it: CSV (the bins only), JSON, or the
// text table with the fit under it.
std::string ProfileText(const ProfileReport& report);
std::string ProfileCsv(const ProfileReport& report);
std::string ProfileJson(const ProfileReport& report);
// One line per channel: "beta B ± E over R1 .. R2 cycle/dot (N bins)".
std::string FitText(const ProfileReport& report);

// Runs profile on the request's one input, writing to -o FILE (atomically) or
// to the standard output; false when it failed (the reason was reported).
bool RunProfile(const CliRequest& request, const BatchOptions& options);
