/*
 * Reads one pixel into a plain record and, as a separate step, turns such a record into a line of
 * text. ReadPixel takes the samples through the image's concrete kind and, for complex elements,
 * adds the frequency that the position stands for. The record keeps that frequency per dot along
 * with the pixel size; ReadoutText converts it to units only while writing, so both readings come
 * from the same numbers.
 */
#include "stats/Readout.h"

#include "color/ColorSpace.h"
#include "color/NearestNeighbor.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <type_traits>

namespace {
constexpr double kDegreesPerRadian = 57.29577951308232;

// Offset of position i from the zero frequency at the integer half of the
// extent, in cycles per dot; the equalizer measures frequencies the same way.
double FrequencyOffset(int i, int extent) { return double(i - extent / 2) / extent; }

template <class T> T SampleAt(const Array2D<T>& channel, int x, int y, int width, int height)
{
    // The test comes first because an empty channel has no row to index.
    if (channel.Empty()) return T(0);
    // Where the display's resampling takes the sample from.
    return channel[NearestNeighbor::SourcePosition(y, channel.height, height)]
                  [NearestNeighbor::SourcePosition(x, channel.width, width)];
}

ChannelReadout ChannelOf(int sample) { return {"", double(sample), 0.0}; }
ChannelReadout ChannelOf(float sample) { return {"", double(sample), 0.0}; }
ChannelReadout ChannelOf(ComplexFlt sample)
{
    // Widened before taking the magnitude: parts of 3e38 each give about 4.2e38, which a float
    // cannot hold.
    const std::complex<double> z(sample);
    // + 0.0 turns the -0 of a negative zero imaginary part into 0.
    return {"", std::abs(z), std::arg(z) + 0.0};
}

std::string Format(const char* format, double value)
{
    // Longer text would be cut at 63 characters; the %g formats and bounded angles used here stay
    // well below that.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string FrequencyText(const SpatialFrequency& f)
{
    std::string out = "  fx " + Format("%.4g", f.fx) + " fy " + Format("%.4g", f.fy) + " r " +
                      Format("%.4g", f.radial) + " cycle/dot  period ";
    if (f.IsZero()) return out + "\u221e dots";
    return out + Format("%.4g", f.periodDots) + " dots  direction " +
           Format("%.1f", f.directionDegrees) + "\u00b0";
}

// Beside cycles per dot: "= fx … fy … r … cycle/µm  period … µm".
std::string UnitFrequencyText(const SpatialFrequency& f, const std::string& unit)
{
    const std::string period = f.IsZero() ? "\u221e" : Format("%.4g", f.periodDots);
    return "  = fx " + Format("%.4g", f.fx) + " fy " + Format("%.4g", f.fy) + " r " +
           Format("%.4g", f.radial) + " cycle/" + unit + "  period " + period + " " + unit;
}

std::string ChannelText(const ChannelReadout& c, bool spectrum)
{
    std::string out = "  ";
    if (!c.label.empty()) out += c.label + " ";
    if (!spectrum) return out + Format("%.7g", c.value);
    return out + "|" + Format("%.4g", c.value) + "| \u2220" + Format("%.3f", c.phase);
}
}  // namespace

// Both extents must be positive, as they divide. In an 8 x 8 spectrum, pixel (6, 2) gives fx 0.25,
// fy -0.25, radial 0.3536, a period of 2.828 dots and direction -45.
SpatialFrequency FrequencyAt(int x, int y, int width, int height)
{
    SpatialFrequency f;
    f.fx = FrequencyOffset(x, width);
    f.fy = FrequencyOffset(y, height);
    f.radial = std::sqrt(f.fx * f.fx + f.fy * f.fy);
    // At the centre both offsets are exactly 0, so the exact compare is enough to catch the
    // division by zero.
    if (f.IsZero()) {
        f.periodDots = std::numeric_limits<double>::infinity();
    } else {
        f.periodDots = 1.0 / f.radial;
        f.directionDegrees = std::atan2(f.fy, f.fx) * kDegreesPerRadian;
    }
    return f;
}

// Neither side may be 0. With sides 0.5 and 0.25, (0.2, 0.2) per dot becomes (0.4, 0.8), turning
// the direction from 45 to about 63.4 degrees.
SpatialFrequency PerUnit(const SpatialFrequency& perDot, const PixelSize& size)
{
    // The copy carries over the direction, which stays 0 at zero frequency; periodDots then holds
    // units despite its name.
    SpatialFrequency f = perDot;
    f.fx = perDot.fx / size.x;
    f.fy = perDot.fy / size.y;
    f.radial = std::sqrt(f.fx * f.fx + f.fy * f.fy);
    f.periodDots = f.IsZero() ? std::numeric_limits<double>::infinity() : 1.0 / f.radial;
    if (!f.IsZero()) f.directionDegrees = std::atan2(f.fy, f.fx) * kDegreesPerRadian;
    return f;
}

Readout ReadPixel(const Image& image, int x, int y, const bool channelOn[3])
{
    Readout r;
    const int w = image.Width(), h = image.Height();
    if (x < 0 || y < 0 || x >= w || y >= h) return r;
    r.inside = true;
    r.x = x;
    r.y = y;
    r.pixelSize = image.pixelSize;
    VisitImage(&image, [&](const auto& kind) {
        using K = std::remove_cv_t<std::remove_reference_t<decltype(kind)>>;
        r.spectrum = std::is_same_v<typename K::Element, ComplexFlt>;
        for (int c = 0; c < K::kChannels; ++c) {
            if (K::kChannels == 3 && !channelOn[c]) continue;
            // The extents passed are the image's, so a channel of another size is mapped from
            // image positions to its own.
            ChannelReadout channel = ChannelOf(SampleAt(kind.layer[c], x, y, w, h));
            if (K::kChannels == 3) {
                const char* label = ChannelLabel(image.ColorSpace(), c);
                // A channel without a label is numbered from 1.
                channel.label = *label ? label : std::to_string(c + 1);
            }
            r.channels.push_back(channel);
        }
    });
    if (r.spectrum) r.frequency = FrequencyAt(x, y, w, h);
    return r;
}

std::string ReadoutText(const Readout& readout)
{
    if (!readout.inside) return "";
    std::string out = "(" + std::to_string(readout.x) + ", " + std::to_string(readout.y) + ")";
    if (readout.spectrum) out += FrequencyText(readout.frequency);
    // The size is tested before PerUnit divides by its sides.
    if (readout.spectrum && readout.pixelSize.IsKnown())
        out += UnitFrequencyText(PerUnit(readout.frequency, readout.pixelSize),
                                 LengthUnitName(readout.pixelSize.unit));
    for (const ChannelReadout& c : readout.channels) out += ChannelText(c, readout.spectrum);
    return out;
}
