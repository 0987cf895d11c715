// What an inverse transform tells about itself: the energy of the spectrum
// it transformed (after the equalizer) and of the integer result, which the
// unitary transform keeps equal up to the rounding to integers (when the
// inverse divides out a window, the result weighted by the window again is
// what keeps the spectrum's energy), and, when the
// spectrum came straight from the working image and nothing was filtered,
// how far the result lies from the samples it came from.
#pragma once

#include "base/ExactSquares.h"
#include "fft/Window.h"
#include "model/Array2D.h"
#include "model/recttools.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
// The same for a result that kept its fractions, and its plain energy, the
// squares summed in double a row at a time and then in row order.
double WeightedSampleEnergy(const Array2D<float>& samples, const WindowChoice& window,
                            const PlaneTrend* trend = nullptr);
double SampleEnergy(const Array2D<float>& samples);

// WeightedSampleEnergy of an integer result without a trend, summed as the
// result is made a strip of columns at a time, while each strip is still in
// cache: a pass of its own over a finished picture costs the inverse as much
// as a good part of a transform. Each column's squares, times the square of
// their row's weight, are summed in row order, and the columns' sums, times
// the square of their weight, in column order at the end, so the total is
// the same however the strips were made and shared among threads. Strips
// given at once must not share columns.
class WeightedColumnEnergy {
public:
    // The squares of a window's weights over a width x height result, worked
    // out once for every channel of it.
    struct SquaredWeights {
        SquaredWeights(const WindowChoice& window, int width, int height);
        std::vector<double> columns, rows;
    };
    // `weights` must outlive the sums.
    explicit WeightedColumnEnergy(const SquaredWeights& weights);
    // Rows top ... top + count - 1 of columns first ... last - 1 of a
    // result, row top at rows[0].
    void AddRows(const int* const* rows, int top, int count, int first, int last);
    double Total() const;

private:
    const SquaredWeights& weights_;
    std::vector<double> columnSums_;
};

// Sums of squared samples and of their squared differences from the
// originals, kept exactly (see ExactSquares.h).
struct SampleSums {
    ExactSum energy = 0;
    ExactSum squaredDifference = 0;
    std::uint32_t largestDifference = 0;
    void Add(const SampleSums& other);
};

// What the result of one channel is compared with: its samples lie in
// `samples` from `at` on; nothing without samples.
struct ChannelOriginal {
    const Array2D<int>* samples = nullptr;
    Rect at{};
};

// Adds to `sums` `count` samples of each of `rows` rows of a channel's
// result, from `column` on, and their differences from the original under
// them: result row 0 is the channel's row `top`, sample `column` its column
// `first`.
void MeasureSamples(const int* const* result, int column, const ChannelOriginal& original, int top,
                    int first, int count, int rows, SampleSums& sums);

// Measures an inverse transform as it runs, channel by channel. Without a
// comparison only the energies are summed. With one, each strip of a
// channel's result is compared with the original samples under it as it is
// converted; the originals are only read, so they stay whole until the
// caller replaces them with the result.
class RoundTripMeter {
public:
    // Asks for the difference from `region` of the working image the result
    // replaces.
    void CompareWith(const Rect& region);
    // Names the layers the result will replace (null when there are none to
    // compare with); they must stay as they are until the last channel is
    // measured. `count` is the number of channels of a width x height
    // result. A result of a `filtered` spectrum, one whose values were
    // scaled, is not compared.
    void KeepOriginals(const Array2D<int>* layers, int count, int width, int height, bool filtered);
    // What channel c's result is compared with.
    ChannelOriginal OriginalOf(int c) const;
    // What a channel measured: the energy of each row of its spectrum as it
    // was transformed, and the sums of its `samples` results (compared with
    // `original`).
    void AddChannel(const std::vector<double>& rowEnergy, const SampleSums& sums,
                    const ChannelOriginal& original, std::size_t samples);
    // A channel's result whose window weighting was divided out (and whose
    // `trend`, if any, was added back): its energy weighted again, less the
    // trend, is the one its spectrum's energy equals.
    void AddWeightedResult(const Array2D<int>& layer, const WindowChoice& window,
                           const PlaneTrend* trend);
    // The same, measured as the result was made.
    void AddWeightedResult(const WeightedColumnEnergy& energy);
    // A channel whose result kept its fractions: only the energies are
    // measured, since a float result is never compared with integer samples.
    void AddFloatChannel(const std::vector<double>& rowEnergy, const Array2D<float>& layer);
    void AddWeightedResult(const Array2D<float>& layer, const WindowChoice& window,
                           const PlaneTrend* trend);
    // A channel whose window could not be divided out, so its weighting is
    // left in the result.
    void NoteWindowKept() { windowKept_ = true; }
    // A channel to which the trend the forward took away was added back.
    void NoteTrendAdded() { trendAdded_ = true; }
    RoundTripReport Report() const;

private:
    bool compare_ = false;
    Rect region_{};
    const Array2D<int>* originals_ = nullptr;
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
