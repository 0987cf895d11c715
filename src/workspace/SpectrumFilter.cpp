#include "workspace/SpectrumFilter.h"

#include <algorithm>

bool SameEqualizing(const SpectrumFilter& a, const SpectrumFilter& b)
{
    const EqualizerSettings& x = a.equalizer;
    const EqualizerSettings& y = b.equalizer;
    return std::equal(x.bandGain, x.bandGain + kBandCount, y.bandGain) && x.mode == y.mode &&
           x.directionAngle == y.directionAngle &&
           std::equal(a.channelOn, a.channelOn + 3, b.channelOn);
}
