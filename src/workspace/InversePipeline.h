// The inverse transform of a spectrum back to the integer samples of a
// picture, in the stages it runs, channel by channel:
//
//   gains               what each value of the spectrum is multiplied by: the
//                       equalizer's times the mask's, for the channels that
//                       are on, unless they leave every value as it is
//   row pass            each row scaled by its gains, measured and
//                       transformed as it is read
//   column pass         strips of columns transformed to their real parts
//   integer conversion  each strip with the window divided out and rounded
//                       into the channel; a float result takes the float
//                       conversion instead, which keeps the fractions
//   measurement         the energies either side of the transform and the
//                       difference from the original, by a RoundTripMeter
//
// A strip goes from the column pass through conversion and measurement while
// it is in cache, so the picture-sized data is read and written once.
#pragma once

#include "fft/Equalizer.h"
#include "fft/SpectrumMask.h"
#include "fft/transform2d.h"
#include "model/Array2D.h"
#include "workspace/RoundTrip.h"
#include "workspace/SpectrumFilter.h"

#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

class InversePipeline {
public:
    // The inverse of every channel of `spectrum` into `image`, sized like it
    // before any channel is written; the channels that are on (channelOn,
    // channelOn[0] for one channel) go through the equalizer's gains times
    // the mask's, and `window` says what the conversion divides out; `trends`
    // (one per channel, or null) the means or planes the forward took away,
    // added back where the window is divided out. `current` is the image
    // the result will replace when it is of the result's kind (the meter may
    // compare with it; it is only read), else null. A float `Result` keeps
    // the fractions: only its energies are measured. The pipeline keeps its
    // blocks for the next run of the same size.
    template <class Spectrum, class Result>
    void Run(const Spectrum& spectrum, const EqualizerSettings& equalizer, const SpectrumMask& mask,
             const bool channelOn[3], const WindowChoice& window, const PlaneTrend* trends,
             const Transform2DOptions& options, const Result* current, Result& image,
             RoundTripMeter& meter)
    {
        const int width = spectrum.Width(), height = spectrum.Height();
        const bool scaled =
            PrepareGains(equalizer, mask, channelOn, Spectrum::kChannels, width, height);
        if constexpr (std::is_same_v<typename Result::Element, int>)
            meter.KeepOriginals(current ? current->layer : nullptr, Result::kChannels, width,
                                height, scaled);
        else
            meter.KeepOriginals(nullptr, Result::kChannels, width, height, scaled);
        image.Resize(width, height);
        for (int c = 0; c < Spectrum::kChannels; ++c)
            Channel(options, spectrum.layer[c], GainsOf(c), window, trends ? &trends[c] : nullptr,
                    image.layer[c], c, meter);
    }

private:
    // The gains stage: sets up the gains of every channel of a width ×
    // height spectrum; true when some channel is scaled.
    bool PrepareGains(const EqualizerSettings& equalizer, const SpectrumMask& mask,
                      const bool channelOn[3], int channels, int width, int height);
    // Channel c's gains, none for a channel that goes in as it is.
    RowGains GainsOf(int c);
    // Masked gains for a channel that writes them into maskedGains_ as its
    // row pass asks for them, or reads them from there.
    RowGains MaskedTableGains(bool fill);
    // Masked gains worked out row by row into the room the row pass gives.
    RowGains MadeMaskedGains() const;
    // Decides whether this run keeps its masked gains in maskedGains_, and
    // whether those of the last run serve.
    void PrepareMaskedTable(const EqualizerSettings& equalizer, int scaledCount);
    // The other stages, for channel c into `layer`.
    void Channel(const Transform2DOptions& options, const Array2D<ComplexFlt>& spectrum,
                 const RowGains& gains, const WindowChoice& window, const PlaneTrend* trend,
                 Array2D<int>& layer, int c, RoundTripMeter& meter);
    void Channel(const Transform2DOptions& options, const Array2D<ComplexFlt>& spectrum,
                 const RowGains& gains, const WindowChoice& window, const PlaneTrend* trend,
                 Array2D<float>& layer, int c, RoundTripMeter& meter);
    // The row and column passes of channel c, each strip of real parts (the
    // trend added) handed to `convert`; the energy of each row of the
    // spectrum as it was read into rowEnergy.
    void Passes(const Transform2DOptions& options, const Array2D<ComplexFlt>& spectrum,
                const RowGains& gains, const RealPartColumns& convert, int c,
                std::vector<double>& rowEnergy);

    // What the conversion and the measurement take of the window for a
    // width x height result: worked out once for every channel, and kept for
    // the next run with the same window and size, since the weights cost a
    // cosine each, which on a large picture adds up to a good part of a
    // millisecond per channel on one thread.
    struct WindowSetup {
        WindowSetup(const WindowChoice& window, int width, int height);
        WindowChoice window;
        int width, height;
        bool divides;  // WindowDividesOut
        IntegerConversion conversion;
        // With a window divided out: the squares of its weights, for the
        // weighted energy.
        std::optional<WeightedColumnEnergy::SquaredWeights> squares;
    };
    const WindowSetup& SetupFor(const WindowChoice& window, int width, int height);

    std::unique_ptr<WindowSetup> windowSetup_;
    bool scaled_[3] = {false, false, false};
    bool equalized_ = false;  // the equalizer's gains are not all 1
    SpectrumRowFilter equalizer_;
    // The mask of the current run, or null when it is empty.
    const SpectrumMask* mask_ = nullptr;
    int width_ = 0, height_ = 0;
    // With a mask on several channels, every row's gains (the equalizer's
    // times the mask's), worked out once in the first such channel's row
    // pass and read by the others; they serve the next run too while the
    // equalizer, the mask and the size stay the same.
    Array2D<float> maskedGains_;
    SpectrumFilter maskedGainsFilter_;  // what maskedGains_ hold, when valid
    bool maskedGainsValid_ = false;
    bool maskedGainsUsed_ = false;  // by this run
    int fillingChannel_ = -1;       // the channel that fills them in this run
    // The transformed rows between the two passes.
    Array2D<ComplexFlt> between_;
};
