/*
 * Turns the gain rule into plot points, evenly spaced samples from one function and the band
 * points from the other, both flat at the first band's gain when no mode is chosen.
 */
#include "fft/GainCurve.h"

std::vector<GainCurvePoint> GainCurveSamples(const EqualizerSettings& settings, int intervals)
{
    std::vector<GainCurvePoint> points;
    if (intervals < 1) return points;
    // A rule over an empty spectrum still knows the gain of every measure.
    const GainRule rule(settings, 0, 0);
    const bool measured = settings.mode != EqualizerMode::None;
    points.reserve(std::size_t(intervals) + 1);
    for (int i = 0; i <= intervals; ++i) {
        // Starting from 0.5 keeps the division in double: 4 intervals give 0, 0.125, 0.25, 0.375
        // and exactly 0.5.
        const double f = 0.5 * i / intervals;
        points.push_back({f, rule.GainOfMeasure(measured ? f : 0.0)});
    }
    return points;
}

std::vector<GainCurvePoint> GainCurveBandPoints(const EqualizerSettings& settings)
{
    std::vector<GainCurvePoint> points;
    // Stops before BandFrequency[7], the 999 end mark, which has no entry in bandGain.
    for (int k = 0; k < kBandCount; ++k) {
        const double gain =
            settings.mode == EqualizerMode::None ? settings.bandGain[0] : settings.bandGain[k];
        points.push_back({BandFrequency[k], gain});
    }
    return points;
}
