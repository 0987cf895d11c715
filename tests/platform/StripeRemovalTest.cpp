// Finding and notching out a stripe pattern laid over the built-in sample
// photograph: the search must see the pattern and nothing of the photograph,
// and a notch from what it found must take the pattern away and leave the
// photograph.
#include "fft/SpectrumMask.h"
#include "fft/SpectrumPeaks.h"
#include "fft/transform2d.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A cosine wave added to the picture. Whole cycles make it periodic over the picture, so in the
// spectrum it sits on a single pair of opposite frequencies and does not leak into others.
struct Stripe {
    double amplitude;
    int cyclesX, cyclesY;  // whole cycles across the picture
    double Phase(int x, int y, int w, int h) const
    {
        return 2 * kPi * (double(cyclesX) * x / w + double(cyclesY) * y / h);
    }
};

Array2D<float> SamplePhotograph()
{
    // If the resource does not load, the image is 0 x 0 and nothing is copied; the tests stop at
    // their check for an empty photograph.
    const QImage image = QImage(":/sample.jpg").convertToFormat(QImage::Format_Grayscale8);
    Array2D<float> grey(image.width(), image.height());
    for (int y = 0; y < grey.height; ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < grey.width; ++x) grey[y][x] = float(line[x]);
    }
    return grey;
}

// Sums are neither rounded nor clipped to 0..255, since clipping would add harmonics and so
// further peaks. Zero amplitude gives the plain photograph.
Array2D<ComplexFlt> WithStripe(const Array2D<float>& picture, const Stripe& s)
{
    Array2D<ComplexFlt> out(picture.width, picture.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out[y][x] = ComplexFlt(
                float(picture[y][x] + s.amplitude * std::cos(s.Phase(x, y, out.width, out.height))),
                0.0f);
    return out;
}

// Both directions must use the same options, so that the inverse reads the spectrum in the layout
// the forward transform wrote.
Transform2DOptions Centred()
{
    Transform2DOptions options;
    options.centred = true;
    return options;
}

void MultiplyByMask(const SpectrumMask& mask, Array2D<ComplexFlt>& spectrum)
{
    // One row of gains, refilled for each y. The gains are real, so they scale a coefficient and
    // keep its phase.
    std::vector<float> gains(std::size_t(spectrum.width));
    for (int y = 0; y < spectrum.height; ++y) {
        mask.RowGains(spectrum.width, spectrum.height, y, gains.data());
        for (int x = 0; x < spectrum.width; ++x) spectrum[y][x] *= gains[std::size_t(x)];
    }
}

}  // namespace

TEST(StripeRemoval, ThePhotographAloneHasNoPeaks)
{
    const Array2D<float> photo = SamplePhotograph();
    ASSERT_FALSE(photo.Empty());
    Array2D<ComplexFlt> spectrum;
    ForwardTransform2D(Centred(), WithStripe(photo, {0, 0, 0}), spectrum);
    EXPECT_TRUE(FindSpectrumPeaks(spectrum).empty());
}

TEST(StripeRemoval, ANotchFromTheFoundPeakRemovesTheStripeAndKeepsThePhotograph)
{
    const Array2D<float> photo = SamplePhotograph();
    ASSERT_FALSE(photo.Empty());
    const int w = photo.width, h = photo.height;
    // Two slanted patterns with different signs, one that varies only down the picture and one
    // only across it.
    const Stripe stripes[] = {{12, 50, -70}, {12, 0, 120}, {8, 96, 0}, {10, -140, -9}};
    for (const Stripe& stripe : stripes) {
        Array2D<ComplexFlt> spectrum;
        ForwardTransform2D(Centred(), WithStripe(photo, stripe), spectrum);
        const auto peaks = FindSpectrumPeaks(spectrum);
        // A real cosine has two mirrored peaks, and the search must report the pair as one. The
        // assertion also guards peaks[0].
        ASSERT_EQ(peaks.size(), 1u) << stripe.cyclesX << "," << stripe.cyclesY;
        const SpectrumPeak& peak = peaks[0];
        // Cycles per dot times the size gives cycles across the picture, the measure Stripe uses.
        const double dx = peak.fx * w, dy = peak.fy * h;
        // (50, -70) and (-50, 70) describe the same cosine, so the nearer of the two signs counts.
        EXPECT_LT(std::min(std::hypot(dx - stripe.cyclesX, dy - stripe.cyclesY),
                           std::hypot(dx + stripe.cyclesX, dy + stripe.cyclesY)),
                  0.5)
            << dx << "," << dy;

        const std::vector<MaskShape> notches = NotchShapes(peaks);
        ASSERT_EQ(notches.size(), 1u);
        EXPECT_EQ(notches[0].kind, MaskShapeKind::Spot);
        EXPECT_EQ(notches[0].mode, MaskMode::Stop);
        EXPECT_EQ(notches[0].radius, peak.radius);
        MultiplyByMask(SpectrumMask(notches), spectrum);
        Array2D<ComplexFlt> cleaned;
        InverseTransform2D(Centred(), spectrum, cleaned);

        // What is left of the stripe is the change's part along it; the
        // rest of the change is what the photograph lost.
        double along = 0, across = 0, changed = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double d = double(cleaned[y][x].real()) - photo[y][x];
                along += d * std::cos(stripe.Phase(x, y, w, h));
                across += d * std::sin(stripe.Phase(x, y, w, h));
                changed += d * d;
            }
        // Projecting on cosine and sine catches a remainder of any phase, and the factor 2 turns
        // the mean into an amplitude: an untouched stripe of 12 would give 12, where the limit is
        // 0.24.
        const double left = 2 * std::hypot(along, across) / (double(w) * h);
        EXPECT_LT(left, 0.02 * stripe.amplitude) << stripe.cyclesX << "," << stripe.cyclesY;
        // Root mean square change in grey levels, remainder of the stripe included; an untouched
        // stripe of 12 would give about 8.5.
        EXPECT_LT(std::sqrt(changed / (double(w) * h)), 1.0);
    }
}
