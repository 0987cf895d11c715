/*
 * Compares two filters field by field, SameFilter building on SameEqualizing, so that the
 * workspace can tell a repeated inverse or an edit without effect from a real change.
 */
#include "workspace/SpectrumFilter.h"

#include <algorithm>

namespace {
bool SameShape(const MaskShape& a, const MaskShape& b)
{
    return a.kind == b.kind && a.mode == b.mode && a.softness == b.softness && a.fx == b.fx &&
           a.fy == b.fy && a.radius == b.radius && a.r0 == b.r0 && a.r1 == b.r1 &&
           a.angle == b.angle && a.halfWidth == b.halfWidth && a.ax == b.ax && a.ay == b.ay &&
           a.bx == b.bx && a.by == b.by;
}
}  // namespace

bool SameEqualizing(const SpectrumFilter& a, const SpectrumFilter& b)
{
    const EqualizerSettings& x = a.equalizer;
    const EqualizerSettings& y = b.equalizer;
    // Shapes are compared in list order and by exact value, and lists of different length differ.
    // The same shapes drawn in another order therefore count as another mask.
    return std::equal(x.bandGain, x.bandGain + kBandCount, y.bandGain) && x.mode == y.mode &&
           x.directionAngle == y.directionAngle &&
           std::equal(a.channelOn, a.channelOn + 3, b.channelOn) &&
           std::equal(a.mask.Shapes().begin(), a.mask.Shapes().end(), b.mask.Shapes().begin(),
                      b.mask.Shapes().end(), SameShape);
}

bool SameFilter(const SpectrumFilter& a, const SpectrumFilter& b)
{
    return SameEqualizing(a, b) && a.window == b.window && a.trend == b.trend &&
           a.keepFractions == b.keepFractions;
}
