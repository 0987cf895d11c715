// How closely the shift between two views of the built-in sample photograph
// is found: moved between samples (through the Fourier shift theorem) with
// noise on both, and cut from it at two whole-pixel offsets, whose edges
// do not match.
#include "fft/Correlation.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

Array2D<float> SamplePhotograph()
{
    const QImage image = QImage(":/sample.jpg").convertToFormat(QImage::Format_Grayscale8);
    Array2D<float> grey(image.width(), image.height());
    for (int y = 0; y < grey.height; ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < grey.width; ++x) grey[y][x] = float(line[x]);
    }
    return grey;
}

// Gaussian noise of a standard deviation of 1 % of the picture's range.
void AddNoise(Array2D<float>& picture, unsigned seed)
{
    const auto [low, high] =
        std::minmax_element(picture.data, picture.data + picture.ElementCount());
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.01f * (*high - *low));
    for (std::size_t i = 0; i < picture.ElementCount(); ++i) picture.data[i] += noise(rng);
}

Array2D<float> Crop(const Array2D<float>& picture, int x0, int y0, int w, int h)
{
    Array2D<float> out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out[y][x] = picture[y0 + y][x0 + x];
    return out;
}

struct Shift2 {
    double dx, dy;
};

TEST(RegistrationAccuracy, ASubPixelShiftWithNoiseIsFoundWithinFiveHundredthsOfAPixel)
{
    const Array2D<float> photo = SamplePhotograph();
    ASSERT_FALSE(photo.Empty());
    unsigned seed = 1;
    for (const Shift2 s : {Shift2{2.37, -1.62}, Shift2{-0.5, 0.25}, Shift2{10.81, 7.09}}) {
        Array2D<float> a = photo, b = Shift(photo, s.dx, s.dy);
        AddNoise(a, seed++);
        AddNoise(b, seed++);
        for (const CorrelationResult& r : {CrossCorrelation(a, b), PhaseCorrelation(a, b)}) {
            EXPECT_NEAR(r.dx, s.dx, 0.05);
            EXPECT_NEAR(r.dy, s.dy, 0.05);
        }
    }
}

TEST(RegistrationAccuracy, AWholePixelShiftBetweenTwoCropsIsFoundWithinATenthOfAPixel)
{
    const Array2D<float> photo = SamplePhotograph();
    const int w = photo.width - 40, h = photo.height - 40;
    const Array2D<float> a = Crop(photo, 20, 20, w, h);
    for (const Shift2 s : {Shift2{7, -4}, Shift2{-13, 9}, Shift2{0, 1}}) {
        // b(x, y) = photo(x + 20 − dx, y + 20 − dy) = a(x − dx, y − dy).
        const Array2D<float> b = Crop(photo, 20 - int(s.dx), 20 - int(s.dy), w, h);
        for (const CorrelationResult& r : {CrossCorrelation(a, b), PhaseCorrelation(a, b)}) {
            EXPECT_NEAR(r.dx, s.dx, 0.1);
            EXPECT_NEAR(r.dy, s.dy, 0.1);
        }
    }
}

}  // namespace
