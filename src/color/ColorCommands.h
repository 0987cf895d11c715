// The data side of the colour conversion commands on the working image:
// RGB <-> YCrCb in place, and the grey channel of a colour image.
#pragma once

#include "model/Array2D.h"

class Image;

// "--> YCrCb": an RGB image (colour space 0) gets its three integer (or float) channels
// converted to Y, Cr, Cb and is marked YCrCb (1). Returns false, changing
// nothing, for a null image or one not marked RGB.
bool ConvertToYCrCb(Image* image);

// "--> RGB": the reverse for an image marked YCrCb (1); the result is marked RGB.
bool ConvertToRgb(Image* image);

// The grey channel of a three-channel integer image: Y of its RGB values
// (0.299 R + 0.587 G + 0.114 B, rounded half away from zero); for a YCrCb
// image the Y channel itself. An image marked HSV, XYZ or Lab is first
// converted to RGB the way its window shows it, so the grey image matches
// what the user sees. Returns false for any other image.
bool GreyChannel(const Image* image, Array2D<int>& grey);
// The same of a three-channel float image, in float: nothing is rounded.
bool GreyChannel(const Image* image, Array2D<float>& grey);
