// Histogram statistics of one channel over a rectangle: 512 equal bins over a
// window of values chosen by the owner, plus minimum, maximum and mean.
#pragma once

#include "model/Array2D.h"

class HistogramData {
public:
    static constexpr int kBins = 512;

    double origin = 0.0;    // value at the lower edge of bin 0
    double binWidth = 0.0;  // bin i is [origin + i * binWidth, origin + (i + 1) * binWidth)
    double minimum = 0.0;
    double maximum = 0.0;
    int count[kBins] = {};
    int below = 0;  // values below origin
    int above = 0;  // values at or above origin + 512 * binWidth
    double mean = 0.0;  // running sum while counting, then the mean
    double step[9] = {};  // 256, 128, ..., 2, 1 times binWidth

    // Zeroes the statistics; origin, binWidth and step stay.
    void Clear();

    // Counts the values in columns left .. right - 1 and rows top .. bottom - 1.
    // A complex element counts twice: its real part, then its imaginary part.
    // The parts of the rectangle outside the layer are not visited.
    void ComputeHistogram(const Array2D<int>& layer, int left, int top, int right, int bottom);
    void ComputeHistogram(const Array2D<float>& layer, int left, int top, int right, int bottom);
    void ComputeHistogram(const Array2D<ComplexFlt>& layer, int left, int top, int right,
                          int bottom);

    // Counts one value; upper is origin + 512 * binWidth. The bin is found by
    // subtracting the halving steps, so no value needs a division.
    void AddValue(double v, double upper)
    {
        mean += v;
        if (v > maximum) maximum = v;
        if (v < minimum) minimum = v;
        if (v < origin) {
            ++below;
            return;
        }
        if (v >= upper) {
            ++above;
            return;
        }
        double d = v - origin;
        int i = 0;
        // Written as selects rather than branches: the outcome of each test is
        // data-dependent and mispredicts badly on real pictures.
        for (int k = 0; k < 8; ++k) {
            const bool ge = d >= step[k];
            i += ge ? (256 >> k) : 0;
            d = ge ? d - step[k] : d;
        }
        i += d >= step[8] ? 1 : 0;
        // v - origin can round up to exactly 512 bins for a value just below
        // upper; such a value still belongs to the last bin.
        if (i >= kBins) i = kBins - 1;
        ++count[i];
    }

    // The largest bin count (below and above do not take part); 0 when empty.
    int MaxCount() const;

    // Picks binWidth (a power of sqrt 2) and origin so that the range from
    // minimum to maximum spans at most width - 20 bins and starts 10.5 bins in.
    void AutoRange(int width);
};
