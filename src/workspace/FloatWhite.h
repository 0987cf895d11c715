// The white level a float image is shown with.
#pragma once

#include "base/ThreadPool.h"
#include "model/Array2D.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// A float image shows from black at 0 to white at its largest finite sample;
// data within 0 … 1 (and data with nothing above 0) shows on 0 … 1. Each row
// finds its own largest on any core; the rows' are then compared in order.
template <class K> double FloatWhiteLevel(const K& image)
{
    float largest = 0.0f;
    for (int c = 0; c < K::kChannels; ++c) {
        const Array2D<float>& layer = image.layer[c];
        std::vector<float> rowLargest(std::size_t(layer.height), 0.0f);
        ParallelRows(layer.height, layer.width, [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                float& row = rowLargest[std::size_t(y)];
                for (const float* v = layer.rows[y]; v != layer.rows[y] + layer.width; ++v)
                    if (std::isfinite(*v)) row = std::max(row, *v);
            }
        });
        for (float row : rowLargest) largest = std::max(largest, row);
    }
    return largest > 1.0f ? double(largest) : 1.0;
}
