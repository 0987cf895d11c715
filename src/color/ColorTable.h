// Display tone mapping: one channel of samples becomes an 8-bit display plane,
// scaled so that the white level shows as 255, shaped by the gamma, with the
// pixels outside the selection shown at half level.
#pragma once

#include "model/Array2D.h"

// The destination takes the source's extents first. Nothing is written when
// the white level is 0 or the gamma is not positive. Negative samples are
// folded to their absolute value when `absolute` is set, else shown as 0.
// Pixels outside [left, right) x [top, bottom) get half their level.
void ToneMapInts(const Array2D<int>& source, int whiteLevel, bool absolute, int left, int top,
                 int right, int bottom, Array2D<unsigned char>& destination, float gamma);

// As ToneMapInts; a sample that is not a number shows as 0.
void ToneMapFloats(const Array2D<float>& source, float whiteLevel, bool absolute, int left,
                   int top, int right, int bottom, Array2D<unsigned char>& destination,
                   float gamma);
