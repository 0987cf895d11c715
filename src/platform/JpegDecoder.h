// JPEG files decoded by the system's JPEG library straight into channels,
// with every warning about the data itself taken as damage: the library
// fills what it cannot read with grey and only says so in a warning.
#pragma once

#include "model/DecodedPicture.h"

#include <string>

// Decodes the JPEG file into red, green and blue channels of 0 .. 255, turned
// upright as its EXIF orientation says. Throws PictureLoadError, leaving the
// picture as it was: TooLarge before anything is allocated, Damaged when the
// data is missing, cut short or corrupt.
void DecodeJpegPicture(const std::string& fileName, DecodedPicture& picture);
