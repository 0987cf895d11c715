// The pictures the benchmarks work on, the same in every benchmark that
// compares with another's figures.
#pragma once

#include "model/Image.h"

#include <QImage>

#include <algorithm>
#include <cmath>

// Photograph-like: gradients, waves and noise, in 8-bit RGB.
inline QImage PhotoLikePicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    unsigned seed = 2024;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int((seed >> 16) % 17) - 8;
            const double wave = 40.0 * std::sin(x * 0.013) * std::cos(y * 0.021);
            auto level = [&](double base) { return std::clamp(int(base + wave) + noise, 0, 255); };
            line[x] = qRgb(level(60 + 120.0 * x / width), level(90 + 100.0 * y / height),
                           level(150 - 80.0 * (x + y) / (width + height)));
        }
    }
    return picture;
}

// Every sample of three channels of width × height drawn from 0 … 255.
inline void FillWithNoise(Int3chImage& image, int width, int height)
{
    image.Resize(width, height);
    unsigned state = 12345;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                state = state * 1103515245u + 12345u;
                image.layer[c][y][x] = int((state >> 16) % 256);
            }
}
