/*
 * Builds the whole CSV in one string: a header line, then a line per bin from either the angular
 * or the radial list. The channel columns come from one helper for the header and another for the
 * rows, so both must keep the same order, all means before all sums.
 */
#include "stats/ProfileTable.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
// "power_mean" for one channel, "power_mean_1,power_mean_2,power_mean_3" for three.
std::string ChannelColumns(const std::string& name, int channels)
{
    if (channels == 1) return name;
    std::string out;
    for (int c = 1; c <= channels; ++c) out += (c > 1 ? "," : "") + name + "_" + std::to_string(c);
    return out;
}

std::string PowerFields(const ProfileBin& bin, int channels)
{
    // Each field brings its own leading comma, so the result is appended directly after the count.
    std::string out;
    for (int c = 0; c < channels; ++c) out += "," + ExactNumberText(bin.PowerMean(c));
    for (int c = 0; c < channels; ++c) out += "," + ExactNumberText(bin.powerSum[std::size_t(c)]);
    return out;
}
}  // namespace

double PeriodOf(const ProfileBin& bin) { return bin.position > 0.0 ? 1.0 / bin.position : NAN; }

std::string ProfileCsv(const SpectrumProfile& profile, bool angular, const PixelSize& pixelSize)
{
    const int channels = profile.channels;
    // A radial bin mixes every direction: it has a length only where the
    // pixels are the same in each.
    const bool inUnits = pixelSize.IsKnown() && pixelSize.x == pixelSize.y;
    // A side of 1 leaves the numbers in dots, so the rows need no separate case.
    const double side = inUnits ? pixelSize.x : 1.0;
    const std::string unit = LengthUnitName(pixelSize.unit);
    std::string out = angular   ? "angle"
                      : inUnits ? "frequency (cycle/" + unit + "),period (" + unit + ")"
                                : "frequency,period";
    out += ",count," + ChannelColumns("power_mean", channels) + "," +
           ChannelColumns("power_sum", channels) + "\n";
    for (const ProfileBin& bin : angular ? profile.angular : profile.radial) {
        out += ExactNumberText(angular ? bin.position : bin.position / side);
        // Period scales opposite to frequency: with side 0.5, 0.25 cycle/dot becomes 0.5 per unit,
        // and 4 dots become 2 units.
        if (!angular) out += "," + ExactNumberText(PeriodOf(bin) * side);
        out += "," + std::to_string(bin.count) + PowerFields(bin, channels) + "\n";
    }
    return out;
}
