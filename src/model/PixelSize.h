// How large one pixel of an image is on the thing it shows: its width and
// height (they may differ) in a length unit, or "dot" when nothing is known.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

enum class LengthUnit { Dot, Nanometre, Micrometre, Millimetre, Metre };

struct PixelSize {
    double x = 1.0;
    double y = 1.0;
    LengthUnit unit = LengthUnit::Dot;

    bool IsKnown() const { return unit != LengthUnit::Dot; }
    bool operator==(const PixelSize& o) const { return x == o.x && y == o.y && unit == o.unit; }
    bool operator!=(const PixelSize& o) const { return !(*this == o); }
};

// The unit's short name as people write it: "nm", "µm", "mm", "m" or "dot".
const char* LengthUnitName(LengthUnit unit);

// Metres in one of the unit; 0 for a dot, which has no length.
double MetresPerUnit(LengthUnit unit);

// A pixel size given in metres, in the unit that reads best: the largest in
// which the larger side is at least 0.1 (0.5 µm, not 500 nm; 0.1 mm, not
// 100 µm; nanometres below 0.1 µm). Sides that are not positive and finite
// give an unknown size.
PixelSize PixelSizeFromMetres(double xMetres, double yMetres);

// "0.5um", "2nm", "0.1mm", "1m", or "SXxSY" with one unit at the end
// ("0.5x0.6um"); "µm" is taken as well as "um". Nothing for anything else,
// sides that are not positive and finite included.
std::optional<PixelSize> ParsePixelSize(const std::string& text);

// "0.5 µm" or "0.5 × 0.6 µm"; "dot" when unknown.
std::string PixelSizeText(const PixelSize& size);
