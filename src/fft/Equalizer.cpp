#include "fft/Equalizer.h"

#include "fft/Window.h"
#include "model/Image.h"
#include "model/ThreadPool.h"

#include <climits>
#include <cmath>
#include <cstdint>

const double BandFrequency[8] = {0.0,       1.0 / 64.0, 1.0 / 32.0, 1.0 / 16.0,
                                 1.0 / 8.0, 1.0 / 4.0,  1.0 / 2.0,  999.0};

namespace {
constexpr double kTwoPi = 6.283185307179586;

// RoundToInt of the colour converters, inlined here because it runs once per
// sample of every inverse transform: halves away from zero, values beyond the
// int range held at its ends, not-a-number 0.
inline int RoundSample(float v)
{
    const double d = v;
    const double r = d >= 0.0 ? d + 0.5 : d - 0.5;
    if (r >= 2147483648.0) return INT_MAX;
    if (r > -2147483649.0) return int(r);
    return r != r ? 0 : INT_MIN;
}

// Frequency offset of column (or row) i in cycles per dot; zero frequency sits
// at the integer half of the extent.
double FrequencyOffset(int i, int extent) { return double(i - extent / 2) / extent; }
}  // namespace

double BandGainFromPosition(int position)
{
    if (position >= kBandPositionMax) return 0.0;
    return std::pow(2.0, -0.2 * position);
}

GainRule::GainRule(const EqualizerSettings& settings, int width, int height)
    : settings_(settings), columnTerm_(std::size_t(width > 0 ? width : 0)),
      rowTerm_(std::size_t(height > 0 ? height : 0))
{
    if (settings_.mode == EqualizerMode::Directional) {
        const double theta = settings_.directionAngle * kTwoPi / 360.0;
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        for (int x = 0; x < width; ++x) columnTerm_[std::size_t(x)] = FrequencyOffset(x, width) * c;
        for (int y = 0; y < height; ++y) rowTerm_[std::size_t(y)] = FrequencyOffset(y, height) * s;
    } else if (settings_.mode == EqualizerMode::Omni) {
        for (int x = 0; x < width; ++x) {
            const double fx = FrequencyOffset(x, width);
            columnTerm_[std::size_t(x)] = fx * fx;
        }
        for (int y = 0; y < height; ++y) {
            const double fy = FrequencyOffset(y, height);
            rowTerm_[std::size_t(y)] = fy * fy;
        }
    }
}

double GainRule::Gain(int x, int y) const
{
    double r = 0.0;
    switch (settings_.mode) {
    case EqualizerMode::Omni:
        r = std::sqrt(columnTerm_[std::size_t(x)] + rowTerm_[std::size_t(y)]);
        break;
    case EqualizerMode::Directional:
        r = std::fabs(columnTerm_[std::size_t(x)] + rowTerm_[std::size_t(y)]);
        break;
    case EqualizerMode::None:
        break;
    }
    return GainOfMeasure(r);
}

double GainRule::GainOfMeasure(double r) const
{
    // The segment is the number of band points from 1/64 on that r has
    // reached: the first j with r < BandFrequency[j + 1], found without
    // branches, since this runs for every element of a spectrum.
    const double* f = BandFrequency;
    const int j = int(r >= f[1]) + int(r >= f[2]) + int(r >= f[3]) + int(r >= f[4]) +
                  int(r >= f[5]) + int(r >= f[6]);
    const double* g = settings_.bandGain;
    if (j > 5) return g[6];
    return ((f[j + 1] - r) * g[j] + (r - f[j]) * g[j + 1]) / (f[j + 1] - f[j]);
}

bool GainRule::IsIdentity() const
{
    for (double g : settings_.bandGain)
        if (g != 1.0) return false;
    return true;
}

void FilterMagnitude(const EqualizerSettings& settings, Array2D<float>& a)
{
    const GainRule rule(settings, a.width, a.height);
    if (rule.IsIdentity()) return;
    ParallelRows(a.height, a.width, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            float* row = a.rows[y];
            for (int x = 0; x < a.width; ++x) row[x] = float(double(row[x]) * rule.Gain(x, y));
        }
    });
}

void FilterSpectrum(const EqualizerSettings& settings, Array2D<ComplexFlt>& a)
{
    FilterSpectrumInto(settings, a, a);
}

void FilterSpectrumInto(const EqualizerSettings& settings, const Array2D<ComplexFlt>& in,
                        Array2D<ComplexFlt>& out)
{
    const GainRule rule(settings, in.width, in.height);
    if (rule.IsIdentity()) {
        out = in;
        return;
    }
    out.ResizeForOverwrite(in.width, in.height);
    ParallelRows(in.height, in.width, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const ComplexFlt* src = in.rows[y];
            ComplexFlt* dst = out.rows[y];
            for (int x = 0; x < in.width; ++x) {
                const float g = float(rule.Gain(x, y));
                dst[x] = ComplexFlt(src[x].real() * g, src[x].imag() * g);
            }
        }
    });
}

void ComputeMagnitudes(const Image& spectrum, Array2D<float> magnitude[3])
{
    const int w = spectrum.Width();
    const int h = spectrum.Height();
    if (const auto* s3 = ImageCast<Cmplx3chImage>(&spectrum)) {
        for (int c = 0; c < 3; ++c) AbsComplex(s3->layer[c], magnitude[c]);
    } else if (const auto* s1 = ImageCast<CmplxImage>(&spectrum)) {
        AbsComplex(s1->layer[0], magnitude[0]);
        for (int c = 1; c < 3; ++c) {
            magnitude[c].Resize(w, h);
            magnitude[c] = 0.0f;
        }
    } else {
        for (int c = 0; c < 3; ++c) magnitude[c].Resize(0, 0);
    }
}

std::vector<int> NearestSamplePositions(int extent, int shown)
{
    std::vector<int> positions(std::size_t(shown > 0 ? shown : 0));
    for (int i = 0; i < shown; ++i) {
        // The centre of shown position i, in source positions, rounded down;
        // in integers so that no rounding can step past the last position.
        const std::int64_t centre = (2 * std::int64_t(i) + 1) * extent / (2 * std::int64_t(shown));
        positions[std::size_t(i)] = int(centre);
    }
    return positions;
}

void SampleFilteredMagnitude(const EqualizerSettings& settings, bool filter,
                             const Array2D<float>& magnitude, const std::vector<int>& xs,
                             const std::vector<int>& ys, Array2D<float>& out)
{
    const int w = int(xs.size());
    const int h = int(ys.size());
    out.ResizeForOverwrite(w, h);
    const GainRule rule(settings, magnitude.width, magnitude.height);
    const bool gains = filter && !rule.IsIdentity();
    ParallelRows(h, w, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const int sy = ys[std::size_t(y)];
            const float* src = magnitude.rows[sy];
            float* dst = out.rows[y];
            for (int x = 0; x < w; ++x) {
                const int sx = xs[std::size_t(x)];
                dst[x] = gains ? float(double(src[sx]) * rule.Gain(sx, sy)) : src[sx];
            }
        }
    });
}

double PreviewBrightness(int position) { return std::pow(2.0, position - 10); }

void RenderPreview(const Array2D<float>& data, double brightness, Array2D<int>& previewImage)
{
    previewImage.Resize(data.width, data.height);
    ParallelRows(data.height, data.width, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const float* src = data.rows[y];
            int* dst = previewImage.rows[y];
            for (int x = 0; x < data.width; ++x) {
                // Clamping before the conversion gives the same levels as
                // truncating first, and keeps huge magnitudes and NaN from an
                // undefined float-to-int conversion.
                const double v = double(src[x]) * brightness;
                dst[x] = v >= 255.0 ? 255 : v > 0.0 ? int(v) : 0;
            }
        }
    });
}

PreviewPlacement PlacePreview(int width, int height, int clientWidth, int clientHeight)
{
    PreviewPlacement p;
    if (width <= 0 || height <= 0 || clientWidth <= 0 || clientHeight <= 0) return p;
    const double s = double(width) / clientWidth;
    p.width = int(width / s);
    p.height = int(height / s);
    p.left = 0;
    p.top = (clientHeight - p.height) / 2;
    const double s2 = double(p.height) / clientHeight;
    if (s2 > 1.0) {
        p.width = int(p.width / s2);
        p.height = int(p.height / s2);
        p.left = (clientWidth - p.width) / 2;
        p.top = 0;
    }
    return p;
}

void ToIntegerChannel(const Array2D<ComplexFlt>& result, int window, Array2D<int>& out)
{
    const int w = result.width;
    const int h = result.height;
    out.Resize(w, h);
    if (window != kInverseHamming) {
        ParallelRows(h, w, [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                const ComplexFlt* src = result.rows[y];
                int* dst = out.rows[y];
                for (int x = 0; x < w; ++x) dst[x] = RoundSample(src[x].real());
            }
        });
        return;
    }
    std::vector<double> wx(std::size_t(w > 0 ? w : 0));
    for (int x = 0; x < w; ++x) wx[std::size_t(x)] = HammingWeight(x, w);
    ParallelRows(h, w, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const double wy = HammingWeight(y, h);
            const ComplexFlt* src = result.rows[y];
            int* dst = out.rows[y];
            for (int x = 0; x < w; ++x)
                dst[x] = RoundSample(float(double(src[x].real()) / wx[std::size_t(x)] / wy));
        }
    });
}
