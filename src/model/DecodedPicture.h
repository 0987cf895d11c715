// A picture decoded from a file at the file's own depth: the channels the
// file holds (grey, or red, green and blue) and how far their values run.
#pragma once

#include "model/Array2D.h"
#include "model/PixelSize.h"

#include <algorithm>
#include <cstdint>

struct DecodedPicture {
    // Red, green and blue; a grey picture fills channel[0] only. The filled
    // channels all have the same extents.
    Array2D<int> channel[3];
    // 1 for a grey picture, 3 for a colour one.
    int channels = 3;
    // 8 or 16: the samples run from 0 to 2^bitsPerSample - 1.
    int bitsPerSample = 8;
    // What the file says of the size of its pixels; a dot when it says nothing.
    PixelSize pixelSize;

    // The value shown as white.
    double WhiteLevel() const { return double((1 << bitsPerSample) - 1); }
};

// A 16-bit sample with its alpha shown over white, as pictures with
// transparency are shown everywhere. Straight alpha scales the sample;
// premultiplied alpha has scaled it already.
inline int StraightOverWhite16(int sample, int alpha)
{
    const std::int64_t top = 65535;
    return int((std::int64_t(sample) * alpha + top * (top - alpha) + top / 2) / top);
}
inline int PremultipliedOverWhite16(int sample, int alpha)
{
    return std::clamp(sample + 65535 - alpha, 0, 65535);
}
