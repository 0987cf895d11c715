// Colour spaces: the codes images carry, their channel labels, and the
// converters that turn three channel values into three others (RGB to YCrCb
// and back; HSV, XYZ and Lab to RGB) for one pixel or for whole channels.
#pragma once

#include "model/Array2D.h"
#include "model/ColorSpaceId.h"

#include <memory>

// "RGB", "YCrCb", "HSV", "XYZ", "Lab" for the three-channel spaces; "" for others.
const char* ColorSpaceName(ColorSpaceId id);
// "R", "G", "B" / "Y", "Cr", "Cb" / "H", "S", "V" / "X", "Y", "Z" / "L", "a", "b"
// for channels 0 to 2 of the three-channel spaces; "" otherwise.
const char* ChannelLabel(ColorSpaceId id, int channel);

// Halves go away from zero: v + 0.5 (or v - 0.5) in double, truncated. Values
// beyond the int range saturate and a value that is not a number gives 0.
int RoundToInt(float v);

// Inverse of the CIE L*a*b* companding function: t^3 above 6/29, the linear
// segment 3 (6/29)^2 (t - 4/29) at or below it.
float LabFInverse(float t);

// Base of the converters. The array operations size the outputs to in0 and
// convert every pixel with the class's own pixel conversion. The default
// integer pixel conversion goes through ConvertFloatPixel and rounds each
// result; the default float pixel conversion leaves the results untouched.
class ConvertColor {
public:
    virtual ~ConvertColor() = default;

    // in1 and in2 are expected to be at least as large as in0; elements they
    // lack are read as 0.
    virtual void ConvertIntArrays(const Array2D<int>& in0, const Array2D<int>& in1,
                                  const Array2D<int>& in2, Array2D<int>& out0, Array2D<int>& out1,
                                  Array2D<int>& out2);
    virtual void ConvertFloatArrays(const Array2D<float>& in0, const Array2D<float>& in1,
                                    const Array2D<float>& in2, Array2D<float>& out0,
                                    Array2D<float>& out1, Array2D<float>& out2);
    virtual void ConvertIntPixel(int a, int b, int c, int* x, int* y, int* z);
    virtual void ConvertFloatPixel(float a, float b, float c, float* x, float* y, float* z);
};

// Gives each converter array operations that loop over its own pixel
// conversion directly: one dispatch per array instead of one per pixel.
template <class Self> class ConvertColorOf : public ConvertColor {
public:
    void ConvertIntArrays(const Array2D<int>& in0, const Array2D<int>& in1, const Array2D<int>& in2,
                          Array2D<int>& out0, Array2D<int>& out1, Array2D<int>& out2) override;
    void ConvertFloatArrays(const Array2D<float>& in0, const Array2D<float>& in1,
                            const Array2D<float>& in2, Array2D<float>& out0, Array2D<float>& out1,
                            Array2D<float>& out2) override;
    // The default integer conversion, bound to Self's float conversion.
    void ConvertIntPixel(int a, int b, int c, int* x, int* y, int* z) override;
};

// Y = 0.299 R + 0.587 G + 0.114 B, Cr = 0.713 (R - Y), Cb = 0.564 (B - Y);
// Cr and Cb are signed, no offset.
class RGB_YCrCb final : public ConvertColorOf<RGB_YCrCb> {
public:
    void ConvertFloatPixel(float r, float g, float b, float* y, float* cr, float* cb) override;
};

// Approximate inverse of RGB_YCrCb; a round trip through integers can move a
// value by one. Results are not clamped.
class YCrCb_RGB final : public ConvertColorOf<YCrCb_RGB> {
public:
    void ConvertFloatPixel(float y, float cr, float cb, float* r, float* g, float* b) override;
};

// Float H in units of 6 degrees (60 a turn), S from 0 to 1, V on any scale.
// Integer H in units of 2 degrees (180 a turn), S from 0 to 255.
class HSV_RGB final : public ConvertColorOf<HSV_RGB> {
public:
    void ConvertIntPixel(int h, int s, int v, int* r, int* g, int* b) override;
    void ConvertFloatPixel(float h, float s, float v, float* r, float* g, float* b) override;
};

// Linear XYZ to linear RGB, on the same scale.
class XYZ_RGB final : public ConvertColorOf<XYZ_RGB> {
public:
    void ConvertFloatPixel(float x, float y, float z, float* r, float* g, float* b) override;
};

// L*a*b* to XYZ with a white point of (1, 1, 1); integer results are scaled
// to 0 .. 255.
class Lab_XYZ final : public ConvertColorOf<Lab_XYZ> {
public:
    void ConvertIntPixel(int l, int a, int b, int* x, int* y, int* z) override;
    void ConvertFloatPixel(float l, float a, float b, float* x, float* y, float* z) override;
};

// L*a*b* to XYZ to RGB; integer results are scaled to 0 .. 255.
class Lab_RGB final : public ConvertColorOf<Lab_RGB> {
public:
    Lab_XYZ toXYZ;
    XYZ_RGB toRGB;

    void ConvertIntPixel(int l, int a, int b, int* r, int* g, int* bl) override;
    void ConvertFloatPixel(float l, float a, float b, float* r, float* g, float* bl) override;
};

extern template class ConvertColorOf<RGB_YCrCb>;
extern template class ConvertColorOf<YCrCb_RGB>;
extern template class ConvertColorOf<HSV_RGB>;
extern template class ConvertColorOf<XYZ_RGB>;
extern template class ConvertColorOf<Lab_XYZ>;
extern template class ConvertColorOf<Lab_RGB>;

// The converter that shows channels of the given colour space as RGB:
// YCrCb_RGB, HSV_RGB, XYZ_RGB or Lab_RGB; null for RGB and for others.
std::unique_ptr<ConvertColor> MakeToRGBConverter(ColorSpaceId colorSpace);
