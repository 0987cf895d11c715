/*
 * Builds the plot's point lists by evaluating the filters' own gain rule at chosen frequencies, so
 * the curve follows what filtering does. The masked curve starts from the plain one and scales
 * each gain in place, keeping both on the same frequencies. Nothing is kept between calls.
 */
#include "fft/GainCurve.h"

#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kDegreesAround = 360;

// The mask's gain at distance r from zero frequency: along `degrees`, or
// averaged over every direction when `around`.
double MaskGainAt(const SpectrumMask& mask, double r, bool around, double degrees)
{
    if (!around) {
        const double t = degrees * kPi / 180.0;
        return mask.Gain(r * std::cos(t), r * std::sin(t));
    }
    double sum = 0.0;
    // Stops at 359 degrees, since 360 would count direction 0 twice and bias the mean.
    for (int k = 0; k < kDegreesAround; ++k) {
        const double t = 2.0 * kPi * k / kDegreesAround;
        sum += mask.Gain(r * std::cos(t), r * std::sin(t));
    }
    return sum / kDegreesAround;
}
}  // namespace

std::vector<GainCurvePoint> GainCurveSamples(const EqualizerSettings& settings, int intervals)
{
    std::vector<GainCurvePoint> points;
    if (intervals < 1) return points;
    // A rule over an empty spectrum still knows the gain of every measure.
    const GainRule rule(settings, 0, 0);
    const bool measured = settings.mode != EqualizerMode::None;
    points.reserve(std::size_t(intervals) + 1);
    for (int i = 0; i <= intervals; ++i) {
        // The product with 0.5 comes first, so the division is in double: 4 intervals give 0,
        // 0.125, 0.25, 0.375 and exactly 0.5.
        const double f = 0.5 * i / intervals;
        points.push_back({f, rule.GainOfMeasure(measured ? f : 0.0)});
    }
    return points;
}

std::vector<GainCurvePoint> MaskedGainCurveSamples(const EqualizerSettings& settings,
                                                   const SpectrumMask& mask, int intervals)
{
    if (mask.IsEmpty()) return {};
    std::vector<GainCurvePoint> points = GainCurveSamples(settings, intervals);
    const bool around = settings.mode == EqualizerMode::Omni;
    const double degrees =
        settings.mode == EqualizerMode::Directional ? settings.directionAngle : 0.0;
    // An omni curve costs 360 mask evaluations per point; fewer than one interval leaves no points
    // to scale.
    for (GainCurvePoint& p : points) p.gain *= MaskGainAt(mask, p.frequency, around, degrees);
    return points;
}

std::vector<GainCurvePoint> GainCurveBandPoints(const EqualizerSettings& settings)
{
    std::vector<GainCurvePoint> points;
    // Stopping at kBandCount leaves out the closing 999 entry of BandFrequency.
    for (int k = 0; k < kBandCount; ++k) {
        const double gain =
            settings.mode == EqualizerMode::None ? settings.bandGain[0] : settings.bandGain[k];
        points.push_back({BandFrequency[k], gain});
    }
    return points;
}
