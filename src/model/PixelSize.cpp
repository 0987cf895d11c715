/*
 * Converts pixel sizes between metres, typed text and display text, with LengthUnitName and
 * MetresPerUnit as the shared unit tables. Typed sides and sides in metres pass the same IsSide
 * test, so neither path yields a known size with a zero, negative, infinite or NaN side.
 */
#include "model/PixelSize.h"

#include <cstdio>
#include <cstdlib>

namespace {
struct UnitSpelling {
    const char* text;
    LengthUnit unit;
};
// Longest spellings first, so that "mm" is not read as "m".
const UnitSpelling kSpellings[] = {
    {"nm", LengthUnit::Nanometre},
    {"um", LengthUnit::Micrometre},
    {"\xC2\xB5m", LengthUnit::Micrometre},
    {"mm", LengthUnit::Millimetre},
    {"m", LengthUnit::Metre},
};

bool IsSide(double v) { return std::isfinite(v) && v > 0.0; }

bool EndsWith(const std::string& text, const std::string& end)
{
    // The length is tested first because the unsigned subtraction would wrap for a text shorter
    // than the ending.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The whole of text as a number, or nothing.
std::optional<double> WholeNumber(const std::string& text)
{
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The end pointer catches leftovers: strtod stops at the blank in "0.5 ", so "0.5 um" is
    // refused while "0.5um" is taken.
    if (end != text.c_str() + text.size() || !IsSide(v)) return std::nullopt;
    return v;
}
}  // namespace

const char* LengthUnitName(LengthUnit unit)
{
    switch (unit) {
    case LengthUnit::Nanometre:
        return "nm";
    case LengthUnit::Micrometre:
        return "\xC2\xB5m";
    case LengthUnit::Millimetre:
        return "mm";
    case LengthUnit::Metre:
        return "m";
    case LengthUnit::Dot:
        break;
    }
    return "dot";
}

double MetresPerUnit(LengthUnit unit)
{
    switch (unit) {
    case LengthUnit::Nanometre:
        return 1e-9;
    case LengthUnit::Micrometre:
        return 1e-6;
    case LengthUnit::Millimetre:
        return 1e-3;
    case LengthUnit::Metre:
        return 1.0;
    case LengthUnit::Dot:
        break;
    }
    return 0.0;
}

PixelSize PixelSizeFromMetres(double xMetres, double yMetres)
{
    if (!IsSide(xMetres) || !IsSide(yMetres)) return PixelSize();
    // Resolutions in files are rounded (to whole dots per inch, or to the
    // tags' fractions): a side a hair below a tenth still reads in that unit.
    const double larger = std::max(xMetres, yMetres) * (1.0 + 1e-6);
    // Nanometre stands when no larger unit fits. For sides of 5e-7 and 2e-7 m, the metre (0.1) and
    // millimetre (1e-4) thresholds fail and the micrometre one (1e-7) holds, giving 0.5 and 0.2
    // µm.
    LengthUnit unit = LengthUnit::Nanometre;
    for (LengthUnit u : {LengthUnit::Metre, LengthUnit::Millimetre, LengthUnit::Micrometre})
        if (larger >= 0.1 * MetresPerUnit(u)) {
            unit = u;
            break;
        }
    const double per = MetresPerUnit(unit);
    return PixelSize{xMetres / per, yMetres / per, unit};
}

std::optional<PixelSize> ParsePixelSize(const std::string& text)
{
    for (const UnitSpelling& s : kSpellings) {
        if (!EndsWith(text, s.text)) continue;
        const std::string sides = text.substr(0, text.size() - std::string(s.text).size());
        // Without an 'x' the first substr takes the whole text and y repeats x. "1x2x3um" splits
        // at the first 'x', and "2x3" is then no number.
        const std::size_t cross = sides.find('x');
        const auto x = WholeNumber(sides.substr(0, cross));
        const auto y = cross == std::string::npos ? x : WholeNumber(sides.substr(cross + 1));
        if (!x || !y) return std::nullopt;
        return PixelSize{*x, *y, s.unit};
    }
    return std::nullopt;
}

std::string PixelSizeText(const PixelSize& size)
{
    if (!size.IsKnown()) return "dot";
    char text[96];
    // The comparison is exact but %g keeps six significant digits, so sides that differ beyond
    // those print as two equal numbers.
    if (size.x == size.y)
        std::snprintf(text, sizeof text, "%g %s", size.x, LengthUnitName(size.unit));
    else
        std::snprintf(text, sizeof text, "%g \xC3\x97 %g %s", size.x, size.y,
                      LengthUnitName(size.unit));
    return text;
}
