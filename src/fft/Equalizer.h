// The arithmetic of the inverse-transform equalizer: the band gain rule over
// spatial frequency, the filters that apply it to magnitudes and spectra, the
// grey preview of a magnitude spectrum, and the conversion of an inverse
// transform back to integer samples. The equalizer window reads its controls
// into an EqualizerSettings and calls these.
#pragma once

#include "base/ExactSquares.h"
#include "fft/SpectrumMask.h"
#include "fft/Window.h"
#include "model/Array2D.h"

#include <functional>
#include <vector>

class Image;

// Called with a row's index as soon as a command has written that row, on the
// thread that wrote it, so that work on the row can follow while it is still
// in cache. Rows may come in any order and from several threads at once.
using RowWritten = std::function<void(int y)>;

// Band points in cycles per dot: 0, 1/64, 1/32, 1/16, 1/8, 1/4, 1/2, and 999,
// which only ends the search of the gain rule.
extern const double BandFrequency[8];

constexpr int kBandCount = 7;
constexpr int kBandPositionMin = -20;
constexpr int kBandPositionMax = 20;

// Gain of a band bar at `position`: 2^(-0.2 position), and exactly 0 at the
// bottom end (kBandPositionMax) so a band can be cut completely.
double BandGainFromPosition(int position);
// The bar position whose gain is nearest to `gain`: the inverse of
// BandGainFromPosition on its gains. Gains of 0 and below (and not-a-number)
// are the bottom end; any other gain is above it, however small.
int BandPositionOfGain(double gain);

enum class EqualizerMode {
    None,         // no mode chosen: every frequency is measured as 0
    Omni,         // distance from zero frequency
    Directional,  // size of the component along the direction angle
};

struct EqualizerSettings {
    double bandGain[kBandCount] = {1, 1, 1, 1, 1, 1, 1};
    EqualizerMode mode = EqualizerMode::Omni;
    double directionAngle = 0.0;  // degrees
};

// The gain of every position of a W x H centred spectrum (zero frequency at
// column W/2, row H/2). The per-column and per-row terms are computed once;
// they are the same doubles the per-element formula would give.
class GainRule {
public:
    GainRule(const EqualizerSettings& settings, int width, int height);
    double Gain(int x, int y) const;
    // Gain of a frequency measure r (cycles per dot), interpolated linearly
    // between the band points around it; bandGain[6] from 1/2 on.
    double GainOfMeasure(double r) const;
    // Gain(x, y) for x = 0 … width − 1 into gains, a row at a time.
    void RowGains(int y, double* gains) const;
    // True when every band gain is 1. Every position then gets a gain within
    // a rounding of 1, and multiplying a float by it gives the float back, so
    // the filters have nothing to do.
    bool IsIdentity() const;

private:
    EqualizerSettings settings_;
    std::vector<double> columnTerm_;  // fx^2 (omni) or fx cos(theta) (directional)
    std::vector<double> rowTerm_;     // fy^2 (omni) or fy sin(theta) (directional)
};

// element <- element * gain, the product in double stored as float.
void FilterMagnitude(const EqualizerSettings& settings, Array2D<float>& a);
// The gain is rounded to float first; both parts are multiplied by it.
void FilterSpectrum(const EqualizerSettings& settings, Array2D<ComplexFlt>& a);
// The same into `out` (resized to `in`), which spares copying a spectrum
// before filtering it; `out` may be `in`.
void FilterSpectrumInto(const EqualizerSettings& settings, const Array2D<ComplexFlt>& in,
                        Array2D<ComplexFlt>& out, const RowWritten& rowWritten = {});

// FilterSpectrumInto a row at a time, for a caller that writes the rows
// itself: the same bits. One filter serves every channel of a spectrum, and
// rows may be filtered from several threads at once.
class SpectrumRowFilter {
public:
    // Sets the filter up for `settings` on a width x height spectrum; a
    // filter kept between runs of one size reuses its blocks.
    void Prepare(const EqualizerSettings& settings, int width, int height);
    // The gains of row y, rounded to float as the filter multiplies by them:
    // row y of the filtered spectrum is each value of the row times its gain.
    // Omni gains are the same either side of the middle column and come from
    // storage of the filter's, from the middle column on (see
    // GainsMirror); those of other modes are written into `room` (a whole
    // row).
    const float* RowGains(int y, float* room) const;
    // The column the gains of RowGains are given from and mirrored about, or
    // -1 when they are whole rows.
    int GainsMirror() const { return Paired() ? width_ / 2 : -1; }

private:
    // Omni gains are kept in pairedGains_; other modes work out each row's.
    bool Paired() const { return settings_.mode == EqualizerMode::Omni; }

    GainRule rule_{EqualizerSettings{}, 0, 0};
    EqualizerSettings settings_;
    int width_ = 0;
    int height_ = 0;
    bool pairedGainsValid_ = false;  // pairedGains_ hold the gains of settings_
    Array2D<float> pairedGains_;     // omni: a quarter of the gains (see Prepare)
};

// The energy of a row of a spectrum, the sum of |z|^2 in double: term x goes
// to partial sum x mod 8 (the last width mod 8 terms to the first), and the
// eight sums are added in order, so the total is the same on every machine.
double SpectrumRowEnergy(const ComplexFlt* row, int width);

// |z| of every element of a frequency image into magnitude[0..2], each W x H.
// A one-channel spectrum gives zeros in channels 1 and 2. Images of other
// kinds leave three empty arrays.
void ComputeMagnitudes(const Image& spectrum, Array2D<float> magnitude[3]);

// The source position sampled by each of `shown` positions when `extent`
// positions are scaled to `shown` by nearest neighbour: the one under the
// centre of each shown position. With shown == extent every position maps to
// itself.
std::vector<int> NearestSamplePositions(int extent, int shown);

// The magnitudes at the sampled columns `xs` and rows `ys` into `out`
// (xs.size() x ys.size()), each multiplied by its gain when `filter` is set:
// every element has the same bits as the element it samples in a copy of
// `magnitude` passed through FilterMagnitude. This lets a preview shown
// scaled down filter only the elements it shows. With a `mask` that has
// shapes, each filtered element is also multiplied by the mask's gain (the
// product of both gains in double).
void SampleFilteredMagnitude(const EqualizerSettings& settings, bool filter,
                             const Array2D<float>& magnitude, const std::vector<int>& xs,
                             const std::vector<int>& ys, Array2D<float>& out,
                             const SpectrumMask* mask = nullptr);

// The same with the magnitudes taken from the spectrum at the sampled
// elements only (|z| as ComputeMagnitudes makes it): a preview of a large
// spectrum needs no picture-sized array of magnitudes.
void SampleFilteredSpectrumMagnitude(const EqualizerSettings& settings, bool filter,
                                     const Array2D<ComplexFlt>& spectrum,
                                     const std::vector<int>& xs, const std::vector<int>& ys,
                                     Array2D<float>& out, const SpectrumMask* mask = nullptr);

// Preview brightness factor 2^(position - 10) of the brightness bar (0 ... 20).
double PreviewBrightness(int position);

// previewImage = data * brightness truncated toward zero and clamped to
// 0 ... 255 (not-a-number shows black).
void RenderPreview(const Array2D<float>& data, double brightness, Array2D<int>& previewImage);

struct PreviewPlacement {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
};
// Fits a W x H preview into a client area of CW x CH keeping its aspect ratio:
// full width centred vertically, or full height centred horizontally when the
// picture would be taller than the area.
PreviewPlacement PlacePreview(int width, int height, int clientWidth, int clientHeight);

// The real parts of an inverse transform as integers: with a window that
// divides out (WindowDividesOut) each value is divided by the window's weights
// wx(x) and wy(y) (in double, then rounded to float); then rounded half away
// from zero. Values are
// not clamped to a display range; only values beyond the range of int are
// held at its ends (and not-a-number becomes 0), which no real picture meets.
void ToIntegerChannel(const Array2D<ComplexFlt>& result, const WindowChoice& window,
                      Array2D<int>& out, const RowWritten& rowWritten = {});

// ToIntegerChannel of a width x height result a part at a time, for a caller
// that has the result's values only a part at a time: the same bits.
class IntegerConversion {
public:
    IntegerConversion(const WindowChoice& window, int width, int height);
    // `count` values of row y from column `first` on into `out`.
    void Convert(const ComplexFlt* values, int y, int first, int count, int* out) const;
    // Columns first ... last - 1 of rows top ... bottom - 1, from a strip of
    // the real parts of every row, that of element (x, y) at strip[y * (last -
    // first) + x - first]: row y into rows[y - top][column], rows[y -
    // top][column + 1], ... With `squares`, the sum of the squares of the
    // integers is added to it, measured as they are made.
    void ConvertColumns(const float* strip, int first, int last, int top, int bottom,
                        int* const* rows, int column, ExactSum* squares = nullptr) const;

private:
    bool divide_;
    std::vector<double> columnWeight_, rowWeight_;  // with the window only
    std::vector<float> columnScale_, rowScale_;     // reciprocals of the weights, or ones
};

// The real parts of an inverse transform kept as floats, for a result that
// keeps its fractions: with a window that divides out each value is divided
// by wx(x) and wy(y) in double and rounded to float once, the value
// IntegerConversion rounds; nothing else is done to it.
class FloatConversion {
public:
    FloatConversion(const WindowChoice& window, int width, int height);
    // As IntegerConversion::ConvertColumns, into float rows.
    void ConvertColumns(const float* strip, int first, int last, int top, int bottom,
                        float* const* rows, int column) const;

private:
    bool divide_;
    std::vector<double> columnWeight_, rowWeight_;  // with the window only
};
