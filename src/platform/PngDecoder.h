// A direct PNG path: decodes the common PNG files straight into integer
// channels, without building a drawable picture first, and 16-bit files at
// their full depth. Opening a batch of photographs spends most of its time
// decoding; this path does it in one pass.
#pragma once

#include "model/DecodedPicture.h"

#include <cstdint>
#include <string>

// Decodes `fileName` into the picture:
//  - files of 8 bits or fewer per sample, interlaced or not, as red, green
//    and blue (0..255 each), transparent pixels shown over white, with the
//    same values the general picture decoder gives;
//  - 16-bit files as one grey or three colour channels of 0 .. 65535
//    (interlaced or not), transparent pixels shown over white.
// Returns false, leaving the picture as it was, for anything this path does
// not take on: not a PNG, or larger than `maxPixels`; the caller then uses
// the general decoder, which says why. A PNG whose data the library cannot
// read throws the damaged-picture error with the library's words. The file
// must be a regular file.
bool DecodePngPicture(const std::string& fileName, std::uint64_t maxPixels,
                      DecodedPicture& picture);
