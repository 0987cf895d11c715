// What ondelle-cli does with spectrum masks: the mask inverse applies (a
// mask file, the notches of the found peaks, or both), the peaks command's
// list and the mask command's file.
#pragma once

#include "cli/Arguments.h"
#include "fft/SpectrumPeaks.h"

#include <string>
#include <vector>

class Workspace;

// Reads the mask file --mask names into request.mask. False, with the
// reason (naming the file) in *error, when it cannot be read; there is
// nothing to read without --mask.
bool LoadRequestMask(CliRequest& request, std::string* error);

// The peak search as --threshold and --min-radius set it.
PeakSearchOptions PeakOptionsOf(const CliRequest& request);

// The peaks of the workspace's spectrum (of the sum of the channels'
// magnitudes for three channels); throws when it holds none.
std::vector<SpectrumPeak> InputPeaks(const CliRequest& request, const Workspace& workspace);

// The mask inverse applies to the workspace's spectrum: the shapes of
// request.mask, then with --notch-peaks a stop spot on each peak found.
SpectrumMask InverseMask(const CliRequest& request, const Workspace& workspace);

// The mask command: the notches of the peaks of the workspace's spectrum,
// written to `output`. Throws with the reason when nothing is written.
void WriteFoundMask(const CliRequest& request, const Workspace& workspace,
                    const std::string& output);

// The peaks as the peaks command prints them: a line for the file and one
// per peak, or a JSON object {"file", "peaks": [{"fx", "fy", "radius",
// "magnitude", "prominence", "period", "direction"}]}, the file named as
// info --json names it.
std::string PeaksText(const std::string& file, const std::vector<SpectrumPeak>& peaks);
std::string PeaksJson(const std::string& file, const std::vector<SpectrumPeak>& peaks);
