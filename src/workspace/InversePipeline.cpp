#include "workspace/InversePipeline.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace {
// Puts the trend the forward took away back into a strip of the inverse's
// real parts, weighted as the strip is (the conversion divides the weights
// out again), so that an unfiltered round trip still gives the samples.
class TrendAdder {
public:
    TrendAdder(const PlaneTrend* trend, const WindowChoice& window, int width, int height)
        : trend_(trend), width_(width), height_(height)
    {
        if (!trend) return;
        wx_ = WindowWeights(window, width);
        wy_ = WindowWeights(window, height);
    }

    const float* Added(const float* strip, int first, int last) const
    {
        if (!trend_) return strip;
        const int count = last - first;
        thread_local std::vector<float> added;
        added.resize(std::size_t(count) * std::size_t(height_));
        for (int y = 0; y < height_; ++y)
            for (int x = first; x < last; ++x) {
                const std::size_t i = std::size_t(y) * std::size_t(count) + std::size_t(x - first);
                added[i] = float(double(strip[i]) + trend_->At(x, y, width_, height_) *
                                                        wx_[std::size_t(x)] * wy_[std::size_t(y)]);
            }
        return added.data();
    }

private:
    const PlaneTrend* trend_;
    int width_, height_;
    std::vector<double> wx_, wy_;
};
}  // namespace

bool InversePipeline::PrepareGains(const EqualizerSettings& equalizer, const SpectrumMask& mask,
                                   const bool channelOn[3], int channels, int width, int height)
{
    bool anyOn = false;
    for (int c = 0; c < channels; ++c) anyOn |= channelOn[c];
    // With every band gain 1 each value would be multiplied by a gain within
    // a rounding of 1, which gives the float back: the equalizer scales
    // nothing. An empty mask scales nothing either.
    equalized_ = anyOn && !GainRule(equalizer, 0, 0).IsIdentity();
    mask_ = anyOn && !mask.IsEmpty() ? &mask : nullptr;
    width_ = width;
    height_ = height;
    const bool scaled = equalized_ || mask_;
    int scaledCount = 0;
    for (int c = 0; c < 3; ++c) {
        scaled_[c] = scaled && c < channels && channelOn[c];
        scaledCount += scaled_[c];
    }
    // One set of gains serves every channel that is on.
    if (equalized_) equalizer_.Prepare(equalizer, width, height);
    PrepareMaskedTable(equalizer, scaledCount);
    return scaled;
}

void InversePipeline::PrepareMaskedTable(const EqualizerSettings& equalizer, int scaledCount)
{
    // A mask's gains cost a good part of a row's transform; with one channel
    // to scale they are worked out as its rows are read and not kept.
    maskedGainsUsed_ = mask_ && scaledCount > 1;
    fillingChannel_ = -1;
    if (!maskedGainsUsed_) {
        // A picture's worth of gains is not held for a mask no longer used.
        if (!mask_ && !maskedGains_.Empty()) {
            maskedGains_ = Array2D<float>();
            maskedGainsValid_ = false;
        }
        return;
    }
    SpectrumFilter wanted;
    wanted.equalizer = equalizer;
    wanted.mask = *mask_;
    if (maskedGainsValid_ && maskedGains_.width == width_ && maskedGains_.height == height_ &&
        SameEqualizing(wanted, maskedGainsFilter_))
        return;
    // Valid again only once a channel has filled every row: a cancelled run
    // leaves them to be worked out anew.
    maskedGainsValid_ = false;
    maskedGainsFilter_ = std::move(wanted);
    try {
        maskedGains_.ResizeForOverwrite(width_, height_);
    } catch (const std::bad_alloc&) {
        // Without room for them the gains are worked out per channel, which
        // takes longer but needs nothing more.
        maskedGains_ = Array2D<float>();
        maskedGainsUsed_ = false;
        return;
    }
    for (int c = 0; c < 3 && fillingChannel_ < 0; ++c)
        if (scaled_[c]) fillingChannel_ = c;
}

namespace {
// The equalizer's gains of a row as a whole row in `room`: those given from
// the mirror column on are copied out to both sides.
float* WholeRowGains(const SpectrumRowFilter& filter, int y, int width, float* room)
{
    const float* given = filter.RowGains(y, room);
    const int mirror = filter.GainsMirror();
    if (mirror < 0) return room;
    // Mirrored gains come from the filter's own storage, never `room`.
    // Column mirror - d takes the gain of distance d, which the storage
    // holds for the leftmost column of an even width too.
    for (int x = 0; x < width; ++x) room[x] = given[std::abs(x - mirror)];
    return room;
}
}  // namespace

RowGains InversePipeline::MaskedTableGains(bool fill)
{
    RowGains gains;
    Array2D<float>* table = &maskedGains_;
    if (!fill) {
        gains.row = [table](int y, float*) { return static_cast<const float*>(table->rows[y]); };
        return gains;
    }
    const RowGains made = MadeMaskedGains();
    gains.row = [made, table](int y, float*) { return made.row(y, table->rows[y]); };
    return gains;
}

RowGains InversePipeline::GainsOf(int c)
{
    RowGains gains;
    if (!scaled_[c]) return gains;
    if (maskedGainsUsed_) return MaskedTableGains(c == fillingChannel_);
    if (mask_) return MadeMaskedGains();
    const SpectrumRowFilter* filter = &equalizer_;
    gains.row = [filter](int y, float* room) { return filter->RowGains(y, room); };
    gains.mirror = filter->GainsMirror();
    return gains;
}

RowGains InversePipeline::MadeMaskedGains() const
{
    // A mask is symmetric through zero frequency, not about the middle
    // column, so its rows are given whole, written into `room`.
    RowGains gains;
    const SpectrumMask* mask = mask_;
    const SpectrumRowFilter* filter = &equalizer_;
    const int width = width_, height = height_;
    if (!equalized_) {
        gains.row = [mask, width, height](int y, float* room) {
            mask->RowGains(width, height, y, room);
            return static_cast<const float*>(room);
        };
        return gains;
    }
    gains.row = [filter, mask, width, height](int y, float* room) {
        float* row = WholeRowGains(*filter, y, width, room);
        mask->MultiplyRowGains(width, height, y, row);
        return static_cast<const float*>(row);
    };
    return gains;
}

namespace {
// Integer conversion and measurement of columns first ... last - 1 of a strip
// of results into `layer`, a few rows at a time, converted, compared with
// `original` (when it has samples) and weighed into `weighted` (when given)
// while they are in the nearest cache.
SampleSums ConvertAndMeasure(const IntegerConversion& conversion, const float* strip, int first,
                             int last, Array2D<int>& layer, const ChannelOriginal& original,
                             WeightedColumnEnergy* weighted)
{
    SampleSums sums;
    constexpr int kRowsAtOnce = 16;
    const int count = last - first;
    for (int top = 0; top < layer.height; top += kRowsAtOnce) {
        const int rows = std::min(kRowsAtOnce, layer.height - top);
        int* const* made = layer.rows + top;
        if (original.samples) {
            conversion.ConvertColumns(strip, first, last, top, top + rows, made, first);
            MeasureSamples(made, first, original, top, first, count, rows, sums);
        } else {
            conversion.ConvertColumns(strip, first, last, top, top + rows, made, first,
                                      &sums.energy);
        }
        if (weighted) weighted->AddRows(made, top, rows, first, last);
    }
    return sums;
}
}  // namespace

void InversePipeline::Passes(const Transform2DOptions& options, const Array2D<ComplexFlt>& spectrum,
                             const RowGains& gains, const RealPartColumns& convert, int c,
                             std::vector<double>& rowEnergy)
{
    rowEnergy.assign(static_cast<std::size_t>(spectrum.height), 0.0);
    Transform2D(options, TransformDirection::Inverse, ScaledRows{spectrum, gains, rowEnergy.data()},
                between_, convert);
    // Every row of the masked gains has been asked for once.
    if (c == fillingChannel_) maskedGainsValid_ = true;
}

InversePipeline::WindowSetup::WindowSetup(const WindowChoice& window, int width, int height)
    : window(window), width(width), height(height),
      divides(WindowDividesOut(window, width, height)), conversion(window, width, height)
{
    if (divides && window.kind != WindowFunction::Rectangular)
        squares.emplace(window, width, height);
}

const InversePipeline::WindowSetup& InversePipeline::SetupFor(const WindowChoice& window, int width,
                                                              int height)
{
    const WindowSetup* kept = windowSetup_.get();
    if (!kept || kept->window != window || kept->width != width || kept->height != height)
        windowSetup_ = std::make_unique<WindowSetup>(window, width, height);
    return *windowSetup_;
}

void InversePipeline::Channel(const Transform2DOptions& options,
                              const Array2D<ComplexFlt>& spectrum, const RowGains& gains,
                              const WindowChoice& window, const PlaneTrend* trend,
                              Array2D<int>& layer, int c, RoundTripMeter& meter)
{
    const int w = spectrum.width, h = spectrum.height;
    std::vector<double> rowEnergy;
    const ChannelOriginal original = meter.OriginalOf(c);
    layer.ResizeForOverwrite(w, h);
    const WindowSetup& setup = SetupFor(window, w, h);
    const IntegerConversion& conversion = setup.conversion;
    // A window too close to zero at the border stays in the result, and the
    // trend then stays out of it too.
    const bool divides = setup.divides;
    const TrendAdder adder(divides ? trend : nullptr, window, w, h);
    // Without a trend the weighted energy is summed as the strips are made;
    // a trend, rarely taken away, is subtracted in a pass of its own.
    const bool weighs = setup.squares.has_value();
    std::optional<WeightedColumnEnergy> weighted;
    if (weighs && !trend) weighted.emplace(*setup.squares);
    SampleSums total;
    std::mutex adding;
    const RealPartColumns toIntegers{[&](int first, int last, const float* strip) {
        strip = adder.Added(strip, first, last);
        const SampleSums sums = ConvertAndMeasure(conversion, strip, first, last, layer, original,
                                                  weighted ? &*weighted : nullptr);
        const std::lock_guard<std::mutex> lock(adding);
        total.Add(sums);
    }};
    Passes(options, spectrum, gains, toIntegers, c, rowEnergy);
    meter.AddChannel(rowEnergy, total, original, layer.ElementCount());
    if (!divides) return meter.NoteWindowKept();
    if (trend) meter.NoteTrendAdded();
    if (weighted)
        meter.AddWeightedResult(*weighted);
    else if (weighs)
        meter.AddWeightedResult(layer, window, trend);
}

void InversePipeline::Channel(const Transform2DOptions& options,
                              const Array2D<ComplexFlt>& spectrum, const RowGains& gains,
                              const WindowChoice& window, const PlaneTrend* trend,
                              Array2D<float>& layer, int c, RoundTripMeter& meter)
{
    const int w = spectrum.width, h = spectrum.height;
    std::vector<double> rowEnergy;
    layer.ResizeForOverwrite(w, h);
    const FloatConversion conversion(window, w, h);
    const bool divides = WindowDividesOut(window, w, h);
    const TrendAdder adder(divides ? trend : nullptr, window, w, h);
    const RealPartColumns toFloats{[&](int first, int last, const float* strip) {
        strip = adder.Added(strip, first, last);
        conversion.ConvertColumns(strip, first, last, 0, h, layer.rows, first);
    }};
    Passes(options, spectrum, gains, toFloats, c, rowEnergy);
    // The energy is summed afterwards, in row order, so that it is the same
    // however the strips were shared out.
    meter.AddFloatChannel(rowEnergy, layer);
    if (!divides) return meter.NoteWindowKept();
    if (trend) meter.NoteTrendAdded();
    if (window.kind != WindowFunction::Rectangular) meter.AddWeightedResult(layer, window, trend);
}
