/*
 * Turns spectrum frequencies, held in cycles per dot, into the titles, readouts and table cells a
 * user sees. Each figure is given in dots, and where the pixel size allows, in a length unit too.
 * Radial and gain-curve texts go through a RadialUnit, a single scale for every direction, and add
 * lengths only when its InLength() holds. Table texts take the PixelSize itself, so they can scale
 * x and y separately and still serve pixels that are not square.
 */
#include "stats/FrequencyUnits.h"

#include "base/TextTools.h"

#include <cmath>
#include <cstdio>

namespace {
// The format must consume exactly one double. Text beyond 63 characters is cut off rather than
// overrunning the buffer.
std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string UnitName(const PixelSize& size) { return LengthUnitName(size.unit); }
}  // namespace

std::string RadialUnit::CycleName() const { return std::string("cycle/") + LengthUnitName(unit); }

RadialUnit RadialUnitOf(const PixelSize& size)
{
    // One scale fits all directions only when both sides are equal, compared exactly. On pixels of
    // 0.1 by 0.2, a frequency of 0.25 cycle/dot is 2.5 per unit along x but 1.25 along y.
    if (!size.IsKnown() || size.x != size.y) return RadialUnit();
    return RadialUnit{size.x, size.unit};
}

// ---------------------------------------------------------------- profile

std::string RadialAxisTitle(const RadialUnit& unit)
{
    return "frequency (" + unit.CycleName() + ")";
}

std::string RadialChartTitle(int longerSide, const RadialUnit& unit)
{
    std::string title =
        "Radial power spectrum, bins of 1/" + std::to_string(longerSide) + " cycle/dot";
    // The test on longerSide keeps the division below from meeting zero.
    if (unit.InLength() && longerSide > 0)
        title +=
            " (" + Format("%.5g", unit.FromDots(1.0 / longerSide)) + " " + unit.CycleName() + ")";
    return title;
}

namespace {
// "0.12121 cycle/dot, period 8.25 dots" in the unit given.
std::string FrequencyAndPeriod(double cyclesPerUnit, const std::string& cycle,
                               const std::string& length)
{
    // A frequency of zero has no finite period, so it reads "none" instead of dividing by zero.
    const std::string period =
        cyclesPerUnit > 0 ? Format("%.5g", 1.0 / cyclesPerUnit) + " " + length : "none";
    return Format("%.5g", cyclesPerUnit) + " " + cycle + ", period " + period;
}
}  // namespace

std::string RadialFrequencyText(double cyclesPerDot, const RadialUnit& unit)
{
    const std::string inDots = FrequencyAndPeriod(cyclesPerDot, "cycle/dot", "dots");
    if (!unit.InLength()) return "f = " + inDots;
    return "f = " +
           FrequencyAndPeriod(unit.FromDots(cyclesPerDot), unit.CycleName(),
                              LengthUnitName(unit.unit)) +
           " (" + inDots + ")";
}

// ---------------------------------------------------------------- tables

std::string FrequencyInUnitsText(double cyclesPerDot, FrequencyAxis axis, const PixelSize& size)
{
    if (!size.IsKnown()) return "";
    switch (axis) {
    case FrequencyAxis::X:
        return Format("%.6g", cyclesPerDot / size.x);
    case FrequencyAxis::Y:
        return Format("%.6g", cyclesPerDot / size.y);
    case FrequencyAxis::Distance:
        break;
    }
    // A distance on square pixels needs one figure. On others both scalings are shown, x first:
    // 0.25 on pixels of 0.1 by 0.2 gives "2.5 × 1.25".
    if (size.x == size.y) return Format("%.6g", cyclesPerDot / size.x);
    return Format("%.6g", cyclesPerDot / size.x) + " \u00d7 " +
           Format("%.6g", cyclesPerDot / size.y);
}

std::string PeriodInUnitsText(double fx, double fy, const PixelSize& size)
{
    if (!size.IsKnown()) return "";
    // Each component is scaled by its own side before the two are combined. With fx 0.3, fy 0.8
    // and pixels of 0.1 by 0.2, that is hypot(3, 4) = 5, a period of 0.2.
    const double f = std::hypot(fx / size.x, fy / size.y);
    return f > 0 ? Format("%.4g", 1.0 / f) : "";
}

std::string FrequencyHeader(const std::string& name, const PixelSize& size)
{
    return name + " (cycle/" + UnitName(size) + ")";
}

std::string LengthHeader(const std::string& name, const PixelSize& size)
{
    return name + " (" + UnitName(size) + ")";
}

// Headers and cells are appended under the same conditions and in the same order, which keeps them
// aligned: seven columns without a pixel size, ten with one. A column added to one must be added
// to the other.
TextTable PeakListTable(const std::vector<SpectrumPeak>& peaks, const PixelSize& size)
{
    const bool known = size.IsKnown();
    TextTable table;
    table.headers = {"fx", "fy"};
    if (known) table.headers.push_back(FrequencyHeader("fx", size));
    if (known) table.headers.push_back(FrequencyHeader("fy", size));
    table.headers.push_back("period");
    if (known) table.headers.push_back(LengthHeader("period", size));
    for (const char* rest : {"direction", "magnitude", "prominence", "radius"})
        table.headers.push_back(rest);
    for (const SpectrumPeak& p : peaks) {
        std::vector<std::string> row = {Format("%.6g", p.fx), Format("%.6g", p.fy)};
        if (known) row.push_back(FrequencyInUnitsText(p.fx, FrequencyAxis::X, size));
        if (known) row.push_back(FrequencyInUnitsText(p.fy, FrequencyAxis::Y, size));
        row.push_back(Format("%.4g", p.period));
        // Worked out from fx and fy, because p.period in dots has no single length factor when the
        // pixel sides differ.
        if (known) row.push_back(PeriodInUnitsText(p.fx, p.fy, size));
        row.push_back(Format("%.2f", p.direction));
        row.push_back(Format("%.4g", p.magnitude));
        row.push_back(Format("%.1f", p.prominence));
        row.push_back(Format("%.3g", p.radius));
        table.rows.push_back(std::move(row));
    }
    return table;
}

// ---------------------------------------------------------------- gain curve

RadialUnit GainAxisUnit(const EqualizerSettings& settings, const PixelSize& size)
{
    // A component along a direction scales as a distance does: by the side
    // of square pixels, and by no one number on others.
    if (settings.mode == EqualizerMode::None) return RadialUnit();
    return RadialUnitOf(size);
}

std::string GainAxisTitle(const EqualizerSettings& settings, const PixelSize& size)
{
    if (settings.mode == EqualizerMode::None) return "no direction: gain of band 0";
    std::string title = settings.mode == EqualizerMode::Directional
                            ? "along " + GeneralFloatText(settings.directionAngle) + "\u00b0"
                            : std::string("radial frequency");
    const RadialUnit unit = GainAxisUnit(settings, size);
    title += " (cycle/dot";
    if (unit.InLength()) title += "; " + unit.CycleName() + " below";
    return title + ")";
}

// Converts without testing InLength(), so that choice rests with the caller.
std::string GainAxisUnitLabel(double cyclesPerDot, const RadialUnit& unit)
{
    return Format("%.3g", unit.FromDots(cyclesPerDot));
}
