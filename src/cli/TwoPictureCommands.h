// The commands on two pictures: correlate (the shift from one to the other),
// align (a series of frames moved onto one reference), convolve and
// deconvolve (a picture and a point-spread function). Pictures are read as
// float channels with white at 1, whatever their depth; float TIFF images
// (these commands' own results) are read as they are.
#pragma once

#include "cli/Arguments.h"
#include "cli/Batch.h"

#include <string>
#include <vector>

// Where align writes each moving frame; throws UsageError when two frames
// would write one file or one would replace an input.
std::vector<std::string> AlignedFrameNames(const CliRequest& request);

// Each runs the request and reports what failed; false when something did.
bool RunCorrelate(const CliRequest& request);
bool RunAlign(const CliRequest& request, const BatchOptions& options);
bool RunConvolution(const CliRequest& request);
