#include "color/ColorSpace.h"

#include "base/ThreadPool.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const char* const kNames[5] = {"RGB", "YCrCb", "HSV", "XYZ", "Lab"};
const char* const kLabels[5][3] = {
    {"R", "G", "B"}, {"Y", "Cr", "Cb"}, {"H", "S", "V"}, {"X", "Y", "Z"}, {"L", "a", "b"}};

// Row y of ConvertEach.
template <class T, class Convert>
void ConvertRow(const Array2D<T>& in0, const Array2D<T>& in1, const Array2D<T>& in2,
                Array2D<T>& out0, Array2D<T>& out1, Array2D<T>& out2, int y, bool fits,
                const Convert& convert)
{
    const int w = in0.width;
    const T* a = in0.rows[y];
    T* x0 = out0.rows[y];
    T* x1 = out1.rows[y];
    T* x2 = out2.rows[y];
    if (fits) {
        const T* b = in1.rows[y];
        const T* c = in2.rows[y];
        // Through small local buffers: outputs may be the inputs (in-place
        // conversion), and with distinct buffers the compiler is free to
        // convert several pixels at once.
        constexpr int kChunk = 64;
        T la[kChunk], lb[kChunk], lc[kChunk], l0[kChunk], l1[kChunk], l2[kChunk];
        for (int x = 0; x < w; x += kChunk) {
            const int n = std::min(kChunk, w - x);
            std::copy(a + x, a + x + n, la);
            std::copy(b + x, b + x + n, lb);
            std::copy(c + x, c + x + n, lc);
            for (int i = 0; i < n; ++i) convert(la[i], lb[i], lc[i], &l0[i], &l1[i], &l2[i]);
            std::copy(l0, l0 + n, x0 + x);
            std::copy(l1, l1 + n, x1 + x);
            std::copy(l2, l2 + n, x2 + x);
        }
    } else {
        for (int x = 0; x < w; ++x) {
            const T b = y < in1.height && x < in1.width ? in1.rows[y][x] : T();
            const T c = y < in2.height && x < in2.width ? in2.rows[y][x] : T();
            convert(a[x], b, c, &x0[x], &x1[x], &x2[x]);
        }
    }
}

// Visits every pixel of in0 and hands the three input samples
// to convert(a, b, c, &x, &y, &z). Samples missing from a smaller in1 or in2
// read as 0 instead of reading past their rows.
template <class T, class Convert>
void ConvertEach(const Array2D<T>& in0, const Array2D<T>& in1, const Array2D<T>& in2,
                 Array2D<T>& out0, Array2D<T>& out1, Array2D<T>& out2, Convert convert)
{
    const int w = in0.width, h = in0.height;
    out0.Resize(w, h);
    out1.Resize(w, h);
    out2.Resize(w, h);
    const bool fits = in1.width >= w && in1.height >= h && in2.width >= w && in2.height >= h;
    // Rows are independent (a pixel's results depend on its own samples
    // only), so they are shared among threads.
    ParallelRows(h, w, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            ConvertRow(in0, in1, in2, out0, out1, out2, y, fits, convert);
    });
}

// Stores RoundToInt of three float results, each first multiplied by scale
// (the product taken as a float, the argument type of RoundToInt).
inline void StoreRounded(const float f[3], double scale, int* x, int* y, int* z)
{
    *x = RoundToInt(float(f[0] * scale));
    *y = RoundToInt(float(f[1] * scale));
    *z = RoundToInt(float(f[2] * scale));
}

}  // namespace

const char* ColorSpaceName(ColorSpaceId id)
{
    return IsThreeChannelSpace(id) ? kNames[int(id)] : "";
}

const char* ChannelLabel(ColorSpaceId id, int channel)
{
    return IsThreeChannelSpace(id) && channel >= 0 && channel < 3 ? kLabels[int(id)][channel] : "";
}

int RoundToInt(float v)
{
    // Formed in double so that v + 0.5 is exact for every float in the int range.
    double d = double(v) + (v >= 0 ? 0.5 : -0.5);
    // Converting a value outside the int range is undefined; such results
    // (huge samples from a file) saturate instead, and NaN gives 0. Clamping
    // before the truncation gives the same ints as truncating first, and the
    // selects keep the conversion loops free of branches.
    d = d == d ? d : 0.0;
    d = d < 2147483647.0 ? d : 2147483647.0;
    d = d > -2147483648.0 ? d : -2147483648.0;
    return int(d);
}

float LabFInverse(float t)
{
    const double k = 6.0 / 29.0;
    if (t > k) return float(double(t) * t * t);
    return float(3.0 * k * k * (t - 4.0 / 29.0));
}

void ConvertColor::ConvertIntArrays(const Array2D<int>& in0, const Array2D<int>& in1,
                                    const Array2D<int>& in2, Array2D<int>& out0, Array2D<int>& out1,
                                    Array2D<int>& out2)
{
    ConvertEach(
        in0, in1, in2, out0, out1, out2,
        [this](int a, int b, int c, int* x, int* y, int* z) { ConvertIntPixel(a, b, c, x, y, z); });
}

void ConvertColor::ConvertFloatArrays(const Array2D<float>& in0, const Array2D<float>& in1,
                                      const Array2D<float>& in2, Array2D<float>& out0,
                                      Array2D<float>& out1, Array2D<float>& out2)
{
    ConvertEach(in0, in1, in2, out0, out1, out2,
                [this](float a, float b, float c, float* x, float* y, float* z) {
                    ConvertFloatPixel(a, b, c, x, y, z);
                });
}

void ConvertColor::ConvertIntPixel(int a, int b, int c, int* x, int* y, int* z)
{
    // Outputs the float conversion leaves untouched round from 0.
    float f[3] = {0.0f, 0.0f, 0.0f};
    ConvertFloatPixel(float(a), float(b), float(c), &f[0], &f[1], &f[2]);
    StoreRounded(f, 1.0, x, y, z);
}

void ConvertColor::ConvertFloatPixel(float, float, float, float*, float*, float*) {}

template <class Self>
void ConvertColorOf<Self>::ConvertIntArrays(const Array2D<int>& in0, const Array2D<int>& in1,
                                            const Array2D<int>& in2, Array2D<int>& out0,
                                            Array2D<int>& out1, Array2D<int>& out2)
{
    Self& self = static_cast<Self&>(*this);
    ConvertEach(in0, in1, in2, out0, out1, out2,
                [&self](int a, int b, int c, int* x, int* y, int* z) {
                    self.Self::ConvertIntPixel(a, b, c, x, y, z);
                });
}

template <class Self>
void ConvertColorOf<Self>::ConvertFloatArrays(const Array2D<float>& in0, const Array2D<float>& in1,
                                              const Array2D<float>& in2, Array2D<float>& out0,
                                              Array2D<float>& out1, Array2D<float>& out2)
{
    Self& self = static_cast<Self&>(*this);
    ConvertEach(in0, in1, in2, out0, out1, out2,
                [&self](float a, float b, float c, float* x, float* y, float* z) {
                    self.Self::ConvertFloatPixel(a, b, c, x, y, z);
                });
}

template <class Self>
void ConvertColorOf<Self>::ConvertIntPixel(int a, int b, int c, int* x, int* y, int* z)
{
    float f[3];
    static_cast<Self&>(*this).Self::ConvertFloatPixel(float(a), float(b), float(c), &f[0], &f[1],
                                                      &f[2]);
    StoreRounded(f, 1.0, x, y, z);
}

void RGB_YCrCb::ConvertFloatPixel(float r, float g, float b, float* y, float* cr, float* cb)
{
    const float luma = float(0.299 * r + 0.587 * g + 0.114 * b);
    *y = luma;
    *cr = float((r - double(luma)) * 0.713);
    *cb = float((b - double(luma)) * 0.564);
}

void YCrCb_RGB::ConvertFloatPixel(float y, float cr, float cb, float* r, float* g, float* b)
{
    *r = float(1.4026 * cr + y);
    *g = float(y - 0.7144 * cr - 0.3444 * cb);
    *b = float(1.773 * cb + y);
}

void HSV_RGB::ConvertIntPixel(int h, int s, int v, int* r, int* g, int* b)
{
    float f[3];
    ConvertFloatPixel(float(h * (1.0 / 3.0)), float(s * (1.0 / 255.0)), float(v), &f[0], &f[1],
                      &f[2]);
    StoreRounded(f, 1.0, r, g, b);
}

void HSV_RGB::ConvertFloatPixel(float hue, float s, float v, float* r, float* g, float* b)
{
    const float h = float(hue * 0.1);  // sector position, 0 to 6
    const float p = float((1.0 - s) * v);
    // The component equal to V is stored first, then p, then the ramp from
    // the two stored values.
    if (h < 1) {
        *r = v;
        *b = p;
        *g = float(p + (double(v) - p) * h);
    } else if (h < 2) {
        *g = v;
        *b = p;
        *r = float(p + (double(v) - p) * (2.0 - h));
    } else if (h < 3) {
        *g = v;
        *r = p;
        *b = float(p + (double(v) - p) * (h - 2.0));
    } else if (h < 4) {
        *b = v;
        *r = p;
        *g = float(p + (double(v) - p) * (4.0 - h));
    } else if (h < 5) {
        *b = v;
        *g = p;
        *r = float(p + (double(v) - p) * (h - 4.0));
    } else {
        // h >= 5, also h >= 6 and NaN.
        *r = v;
        *g = p;
        *b = float(p + (double(v) - p) * (6.0 - h));
    }
}

void XYZ_RGB::ConvertFloatPixel(float x, float y, float z, float* r, float* g, float* b)
{
    *r = float(3.240479 * x - 1.53715 * y - 0.498535 * z);
    *g = float(-0.969256 * x + 1.875991 * y + 0.041556 * z);
    *b = float(0.055648 * x - 0.204043 * y + 1.057311 * z);
}

void Lab_XYZ::ConvertIntPixel(int l, int a, int b, int* x, int* y, int* z)
{
    float f[3];
    ConvertFloatPixel(float(l), float(a), float(b), &f[0], &f[1], &f[2]);
    StoreRounded(f, 255.0, x, y, z);
}

void Lab_XYZ::ConvertFloatPixel(float l, float a, float b, float* x, float* y, float* z)
{
    const float fy = float((l + 16.0) * (1.0 / 116.0));
    const float fx = float(a * 0.002 + fy);
    const float fz = float(fy - b * 0.005);
    *x = LabFInverse(fx);
    *y = LabFInverse(fy);
    *z = LabFInverse(fz);
}

void Lab_RGB::ConvertIntPixel(int l, int a, int b, int* r, int* g, int* bl)
{
    float f[3];
    ConvertFloatPixel(float(l), float(a), float(b), &f[0], &f[1], &f[2]);
    StoreRounded(f, 255.0, r, g, bl);
}

void Lab_RGB::ConvertFloatPixel(float l, float a, float b, float* r, float* g, float* bl)
{
    float x, y, z;
    toXYZ.Lab_XYZ::ConvertFloatPixel(l, a, b, &x, &y, &z);
    toRGB.XYZ_RGB::ConvertFloatPixel(x, y, z, r, g, bl);
}

template class ConvertColorOf<RGB_YCrCb>;
template class ConvertColorOf<YCrCb_RGB>;
template class ConvertColorOf<HSV_RGB>;
template class ConvertColorOf<XYZ_RGB>;
template class ConvertColorOf<Lab_XYZ>;
template class ConvertColorOf<Lab_RGB>;

std::unique_ptr<ConvertColor> MakeToRGBConverter(ColorSpaceId colorSpace)
{
    switch (colorSpace) {
    case ColorSpaceId::YCrCb:
        return std::make_unique<YCrCb_RGB>();
    case ColorSpaceId::HSV:
        return std::make_unique<HSV_RGB>();
    case ColorSpaceId::XYZ:
        return std::make_unique<XYZ_RGB>();
    case ColorSpaceId::Lab:
        return std::make_unique<Lab_RGB>();
    case ColorSpaceId::RGB:
    case ColorSpaceId::OneChannel:
        break;
    }
    return nullptr;
}
