#include "color/ColorTable.h"

#include <algorithm>
#include <cmath>

namespace {

// thresholds[k] is the smallest sample shown at level k (entry 0 is unused).
// Built once per call: 255 power evaluations, whatever the picture size.
void BuildThresholds(double whiteLevel, float gamma, float thresholds[256])
{
    const float e = float(2.2 / double(gamma));
    thresholds[0] = 0.0f;
    for (int i = 1; i < 256; ++i)
        thresholds[i] = float(whiteLevel * std::pow((i - 0.5) * (1.0 / 255.0), double(e)));
}

// Fixed-depth binary search: the level is the number of thresholds <= v.
// A comparison with a value that is not a number fails, so NaN gives 0.
template <class V> inline int SearchLevel(V v, const float thresholds[256])
{
    int k = 0;
    for (int s = 128; s > 0; s >>= 1) k += v >= V(thresholds[k + s]) ? s : 0;
    return k;
}

// Calls level(row, x) for every pixel and stores the result, halved outside
// the selection.
template <class T, class LevelOf>
void MapPlane(const Array2D<T>& source, int left, int top, int right, int bottom,
              Array2D<unsigned char>& destination, LevelOf level)
{
    const int w = source.width;
    for (int y = 0; y < source.height; ++y) {
        const T* in = source.rows[y];
        unsigned char* out = destination.rows[y];
        // [x0, x1) is the part of this row inside the selection.
        int x0 = 0, x1 = 0;
        if (y >= top && y < bottom) {
            x0 = std::clamp(left, 0, w);
            x1 = std::clamp(right, x0, w);
        }
        for (int x = 0; x < x0; ++x) out[x] = (unsigned char)(level(in[x]) >> 1);
        for (int x = x0; x < x1; ++x) out[x] = (unsigned char)level(in[x]);
        for (int x = x1; x < w; ++x) out[x] = (unsigned char)(level(in[x]) >> 1);
    }
}

}  // namespace

void ToneMapInts(const Array2D<int>& source, int whiteLevel, bool absolute, int left, int top,
                 int right, int bottom, Array2D<unsigned char>& destination, float gamma)
{
    destination.Resize(source.width, source.height);
    if (whiteLevel == 0 || gamma <= 0.0f) return;
    float thresholds[256];
    BuildThresholds(whiteLevel, gamma, thresholds);
    MapPlane(source, left, top, right, bottom, destination, [&](int s) {
        // Widened first: the magnitude of INT_MIN does not fit an int.
        double v = s;
        if (!(v >= 0.0)) v = absolute ? -v : 0.0;
        return SearchLevel(v, thresholds);
    });
}

void ToneMapFloats(const Array2D<float>& source, float whiteLevel, bool absolute, int left,
                   int top, int right, int bottom, Array2D<unsigned char>& destination,
                   float gamma)
{
    destination.Resize(source.width, source.height);
    // A gamma that is not positive has no meaningful curve; the image window
    // never passes one, and showing nothing new matches the integer mapping.
    if (whiteLevel == 0.0f || gamma <= 0.0f) return;
    float thresholds[256];
    BuildThresholds(whiteLevel, gamma, thresholds);
    MapPlane(source, left, top, right, bottom, destination, [&](float v) {
        if (!(v >= 0.0f)) v = absolute ? -v : 0.0f;
        return SearchLevel(v, thresholds);
    });
}
