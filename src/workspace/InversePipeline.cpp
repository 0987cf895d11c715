#include "workspace/InversePipeline.h"

#include <algorithm>
#include <mutex>
#include <vector>

bool InversePipeline::PrepareGains(const EqualizerSettings& equalizer, const bool channelOn[3],
                                   int channels, int width, int height)
{
    bool anyOn = false;
    for (int c = 0; c < channels; ++c) anyOn |= channelOn[c];
    // With every band gain 1 each value would be multiplied by a gain within
    // a rounding of 1, which gives the float back: nothing is scaled.
    const bool scaled = anyOn && !GainRule(equalizer, 0, 0).IsIdentity();
    for (int c = 0; c < 3; ++c) scaled_[c] = scaled && c < channels && channelOn[c];
    // One set of gains serves every channel that is on.
    if (scaled) equalizer_.Prepare(equalizer, width, height);
    return scaled;
}

RowGains InversePipeline::GainsOf(int c) const
{
    RowGains gains;
    if (!scaled_[c]) return gains;
    const SpectrumRowFilter* filter = &equalizer_;
    gains.row = [filter](int y, float* room) { return filter->RowGains(y, room); };
    gains.mirror = filter->GainsMirror();
    return gains;
}

namespace {
// Integer conversion and measurement of columns first ... last - 1 of a strip
// of results into `layer`. Without an original the energy is summed as the
// samples are made. With one, a few rows at a time are converted and
// compared while they are in the nearest cache; when the original is the
// layer itself, they go into a block of their own first and are stored once
// measured, as the samples they replace are still wanted.
SampleSums ConvertAndMeasure(const IntegerConversion& conversion, const float* strip, int first,
                             int last, Array2D<int>& layer, const ChannelOriginal& original)
{
    SampleSums sums;
    if (!original.samples) {
        conversion.ConvertColumns(strip, first, last, 0, layer.height, layer.rows, first,
                                  &sums.energy);
        return sums;
    }
    constexpr int kRowsAtOnce = 16;
    const int count = last - first;
    const bool inPlace = original.samples == &layer;
    // Each thread keeps its block, rather than allocating one per strip.
    thread_local Array2D<int> block;
    if (inPlace) block.ResizeForOverwrite(count, kRowsAtOnce);
    for (int top = 0; top < layer.height; top += kRowsAtOnce) {
        const int rows = std::min(kRowsAtOnce, layer.height - top);
        int* const* converted = inPlace ? block.rows : layer.rows + top;
        const int column = inPlace ? 0 : first;
        conversion.ConvertColumns(strip, first, last, top, top + rows, converted, column);
        MeasureSamples(converted, column, original, top, first, count, rows, sums);
        if (!inPlace) continue;
        for (int y = 0; y < rows; ++y)
            std::copy(block.rows[y], block.rows[y] + count, layer.rows[top + y] + first);
    }
    return sums;
}
}  // namespace

void InversePipeline::Channel(const Transform2DOptions& options,
                              const Array2D<ComplexFlt>& spectrum, const RowGains& gains,
                              WindowFunction window, Array2D<int>& layer, int c,
                              RoundTripMeter& meter)
{
    const int w = spectrum.width, h = spectrum.height;
    std::vector<double> rowEnergy(static_cast<std::size_t>(h));
    const ChannelOriginal original = meter.OriginalOf(c, layer);
    layer.ResizeForOverwrite(w, h);
    const IntegerConversion conversion(window, w, h);
    SampleSums total;
    std::mutex adding;
    const RealPartColumns toIntegers{[&](int first, int last, const float* strip) {
        const SampleSums sums = ConvertAndMeasure(conversion, strip, first, last, layer, original);
        const std::lock_guard<std::mutex> lock(adding);
        total.Add(sums);
    }};
    Transform2D(options, TransformDirection::Inverse, ScaledRows{spectrum, gains, rowEnergy.data()},
                between_, toIntegers);
    meter.AddChannel(c, rowEnergy, total, original, layer.ElementCount());
    if (window == WindowFunction::Hamming) meter.AddWeightedResult(layer);
}
