// A direct PNG path: decodes the common PNG files (8 bits or fewer per
// sample, not interlaced, opaque) straight into three integer channels,
// without building a drawable picture first. Opening a batch of photographs
// spends most of its time decoding; this path does it in one pass.
#pragma once

#include "model/Array2D.h"

#include <string>

// Decodes `fileName` into red, green and blue (0..255 each), with the same
// values the general picture decoder gives. Returns false, leaving the
// channels as they were, for anything this path does not take on: not a
// PNG, 16 bits per sample, interlaced, any pixel not fully opaque, larger
// than `maxPixels`, or damaged. The caller then uses the general decoder,
// which reports damage in its own words. The file must be a regular file.
bool DecodePngChannels(const std::string& fileName, std::uint64_t maxPixels, Array2D<int>& red,
                       Array2D<int>& green, Array2D<int>& blue);
