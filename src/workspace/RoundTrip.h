// What an inverse transform tells about itself: the energy of the spectrum
// it transformed (after the equalizer) and of the integer result, which the
// unitary transform keeps equal up to the rounding to integers (when the
// inverse divides out the Hamming window, the result weighted by the window
// again is what keeps the spectrum's energy), and, when the
// spectrum came straight from the working image and nothing was filtered,
// how far the result lies from the samples it came from.
#pragma once

#include "fft/Equalizer.h"
#include "fft/transform2d.h"
#include "model/Array2D.h"
#include "model/recttools.h"

#include <string>

struct RoundTripReport {
    double spectrumEnergy = 0.0;  // sum of |z|^2 over every channel
    double resultEnergy = 0.0;    // sum of the squared integer samples
    // The window was divided out: weightedResultEnergy is the sum of
    // the squared samples each times its weight, which matches the spectrum's
    // energy, since the spectrum is that of the weighted picture.
    bool weighted = false;
    double weightedResultEnergy = 0.0;
    // The window's weights fall too low to divide by: the result keeps them.
    bool windowKept = false;
    // The trend the forward took away was added back to the result, which
    // therefore carries more energy than the spectrum (that of the picture
    // less its trend).
    bool trendAdded = false;
    bool hasDifference = false;  // the two below were measured
    double maxDifference = 0.0;  // largest |result - original| over every channel
    double rmsDifference = 0.0;  // root mean square of result - original
};

// One line for a status bar or a terminal, e.g.
// "Energy: spectrum 1.234568e+09, result 1.234568e+09; from the original: max 0, RMS 0"
// (with "; trend added back" when the forward's trend was, and led by
// "window not divided out: its weight falls below 0.05 at the border; " when
// the window stayed in);
// with the window divided out "Energy: spectrum of the weighted picture
// 2.07e+09, weighted result 2.07e+09, result 1.31e+10; ...".
std::string RoundTripText(const RoundTripReport& report);

// Sums that the report is made of, the same for any thread count: the
// spectrum's in double, a row at a time and then in row order; the integer
// samples' exactly, rounded to double once.
double SpectrumEnergy(const Array2D<ComplexFlt>& spectrum);
double SampleEnergy(const Array2D<int>& samples);
// The sum of (sample * wx * wy)^2, wx and wy the window's weights of the
// sample's column and row: the energy of the samples weighted as the forward
// transform weights a picture; with a trend, of (sample - trend) * wx * wy,
// as the forward weighted the samples less the trend it took away.
double WeightedSampleEnergy(const Array2D<int>& samples, const WindowChoice& window,
                            const PlaneTrend* trend = nullptr);

// Measures an inverse transform as it runs, channel by channel. Without a
// comparison only the energies are summed. With one, each channel's result
// is compared with the original channel before the original is gone: in a
// channel of the result's size, each strip of the result is converted aside
// and compared with the samples it then replaces; larger originals (a
// spectrum of a part of the image) are set aside whole by KeepOriginals,
// without copying, and dropped as they are used.
class RoundTripMeter {
public:
    // Asks for the difference from `region` of the working image the result
    // replaces, which happens only if no channel is filtered: channels that
    // are on all see gains of 1.
    void CompareWith(const Rect& region, const EqualizerSettings& equalizer,
                     const bool channelOn[3]);
    // Call before the result's layers (the originals) are resized to the
    // result's extents; `count` is the number of channels.
    void KeepOriginals(Array2D<int>* layers, int count, int width, int height);
    // The inverse transform of one channel's spectrum (channel c of the
    // result), through `filter` when one is given, into `layer` as
    // ToIntegerChannel makes it with `window` (plus `trend`, the plane the
    // forward took away, when the window is divided out), measured on the
    // way: each row
    // is filtered and measured as the transform reads it, and each strip of
    // the result converted as the transform gives it. `work` holds the
    // transform's rows in between; the caller keeps it for the next channel.
    void InverseChannel(const Transform2DOptions& options, const Array2D<ComplexFlt>& spectrum,
                        const SpectrumRowFilter* filter, const WindowChoice& window,
                        Array2D<ComplexFlt>& work, Array2D<int>& layer, int c,
                        const PlaneTrend* trend = nullptr);
    RoundTripReport Report() const;

private:
    bool compare_ = false;
    bool identity_ = false;
    bool channelOn_[3] = {true, true, true};
    bool originalsKept_ = false;
    Rect region_{};
    Array2D<int> originals_[3];
    double spectrumEnergy_ = 0.0;
    double resultEnergy_ = 0.0;
    bool weighted_ = false;
    double weightedResultEnergy_ = 0.0;
    bool windowKept_ = false;
    bool trendAdded_ = false;
    double maxDifference_ = 0.0;
    double squaredDifference_ = 0.0;
    double comparedSamples_ = 0.0;
};
