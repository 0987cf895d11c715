// The inverse transform of a spectrum back to the integer samples of a
// picture, in the stages it runs, channel by channel:
//
//   gains               what each value of the spectrum is multiplied by: the
//                       equalizer's, for the channels that are on, unless it
//                       leaves every value as it is
//   row pass            each row scaled by its gains, measured and
//                       transformed as it is read
//   column pass         strips of columns transformed to their real parts
//   integer conversion  each strip with the window divided out and rounded
//                       into the channel
//   measurement         the energies either side of the transform and the
//                       difference from the original, by a RoundTripMeter
//
// A strip goes from the column pass through conversion and measurement while
// it is in cache, so the picture-sized data is read and written once.
#pragma once

#include "fft/Equalizer.h"
#include "fft/transform2d.h"
#include "model/Array2D.h"
#include "workspace/RoundTrip.h"

class InversePipeline {
public:
    // The inverse of every channel of `spectrum` into `image`, sized like it
    // before any channel is written; the channels that are on (channelOn,
    // channelOn[0] for one channel) go through the equalizer's gains, and
    // `window` says what the conversion divides out; `trends` (one per
    // channel, or null) the means or planes the forward took away, added
    // back where the window is divided out. `current` is the image
    // the result will replace when it is of the result's kind (the meter may
    // compare with it; it is only read), else null. The pipeline keeps its
    // blocks for the next run of the same size.
    template <class Spectrum, class Result>
    void Run(const Spectrum& spectrum, const EqualizerSettings& equalizer, const bool channelOn[3],
             const WindowChoice& window, const PlaneTrend* trends,
             const Transform2DOptions& options, const Result* current, Result& image,
             RoundTripMeter& meter)
    {
        const int width = spectrum.Width(), height = spectrum.Height();
        const bool scaled = PrepareGains(equalizer, channelOn, Spectrum::kChannels, width, height);
        meter.KeepOriginals(current ? current->layer : nullptr, Result::kChannels, width, height,
                            scaled);
        image.Resize(width, height);
        for (int c = 0; c < Spectrum::kChannels; ++c)
            Channel(options, spectrum.layer[c], GainsOf(c), window, trends ? &trends[c] : nullptr,
                    image.layer[c], c, meter);
    }

private:
    // The gains stage: sets up the gains of every channel of a width ×
    // height spectrum; true when some channel is scaled.
    bool PrepareGains(const EqualizerSettings& equalizer, const bool channelOn[3], int channels,
                      int width, int height);
    // Channel c's gains, none for a channel that goes in as it is.
    RowGains GainsOf(int c) const;
    // The other stages, for channel c into `layer`.
    void Channel(const Transform2DOptions& options, const Array2D<ComplexFlt>& spectrum,
                 const RowGains& gains, const WindowChoice& window, const PlaneTrend* trend,
                 Array2D<int>& layer, int c, RoundTripMeter& meter);

    bool scaled_[3] = {false, false, false};
    SpectrumRowFilter equalizer_;
    // The transformed rows between the two passes.
    Array2D<ComplexFlt> between_;
};
