// The common BMP files decoded straight into channels: uncompressed, 1, 4 or
// 8 bits per pixel through a palette, or 24 and 32 bits of blue, green, red.
// What the header promises is checked against the file first.
#pragma once

#include "model/DecodedPicture.h"

#include <string>

// Decodes the file into red, green and blue channels of 0 .. 255. Returns
// false, having decoded nothing, for the kinds left to the general decoder
// (run-length coding, bit fields, 16 bits, transparency, odd headers). Throws
// PictureLoadError, leaving the picture as it was: Damaged when the rows the
// header promises are not all in the file (whatever the kind), TooLarge
// before anything is allocated.
bool DecodeBmpPicture(const std::string& fileName, DecodedPicture& picture);
