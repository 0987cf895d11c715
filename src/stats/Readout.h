// What lies under the pointer: for a spectrum, the spatial frequency of the
// pixel (its components, radial frequency, period and direction) and the
// magnitude and phase of each shown channel; for other images, the position
// and the channel values. The image window's status bar and ondelle-cli's
// readout command print the same text from here.
#pragma once

#include "model/Image.h"

#include <string>
#include <vector>

// The frequency of a pixel of a centred spectrum of width x height, whose
// zero frequency sits at column width / 2 and row height / 2 (integer halves).
// fy grows with the row, downward, as pixel positions and the equalizer's
// directional mode count it, so the direction is the angle the equalizer
// must be given to act along this frequency: 0 to the right, +90 down.
struct SpatialFrequency {
    double fx = 0.0;      // cycles per dot, (x - width / 2) / width
    double fy = 0.0;      // cycles per dot, (y - height / 2) / height
    double radial = 0.0;  // sqrt(fx^2 + fy^2)
    // 1 / radial in dots; infinite at zero frequency.
    double periodDots = 0.0;
    // atan2(fy, fx) in degrees, -180 .. 180; 0 at zero frequency, where
    // there is no direction.
    double directionDegrees = 0.0;

    bool IsZero() const { return radial == 0.0; }
};
SpatialFrequency FrequencyAt(int x, int y, int width, int height);

// The same frequency in cycles per unit of a known pixel size: fx and fy
// scale by their own side, so non-square pixels give the true radial
// frequency, period (in units) and direction.
SpatialFrequency PerUnit(const SpatialFrequency& perDot, const PixelSize& size);

struct ChannelReadout {
    std::string label;   // "R", "Y", ... by the colour space; "" for one channel
    double value = 0.0;  // the sample, or the magnitude of a complex sample
    double phase = 0.0;  // radians, -pi .. pi; complex samples only
};

struct Readout {
    bool inside = false;  // false for a pixel outside the image (nothing to read)
    int x = 0, y = 0;
    bool spectrum = false;  // complex samples: frequency, magnitude and phase
    SpatialFrequency frequency;
    PixelSize pixelSize;                   // of the image; frequencies per unit where known
    std::vector<ChannelReadout> channels;  // the shown ones, in order
};

// Reads pixel (x, y) of the image. channelOn says which channels of a
// three-channel image are shown (the window's channel boxes); one-channel
// images always show their channel. A channel of other extents than the
// first is read where the display takes it from (nearest neighbour); an
// empty channel reads 0.
Readout ReadPixel(const Image& image, int x, int y, const bool channelOn[3]);

// One line for a status bar, in UTF-8, short enough to read at a glance (four
// significant digits for frequencies, period and magnitudes, a tenth of a
// degree, phases in radians to three decimals): position, then for spectra
// "fx … fy … r … cycle/dot  period … dots  direction …°" ("∞" for the period
// and no direction at zero frequency), then each channel as "label value"
// (spectra: "label |magnitude| ∠phase"). Empty when the pixel is outside.
std::string ReadoutText(const Readout& readout);
