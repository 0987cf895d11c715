#include "color/ColorCommands.h"

#include "color/ColorSpace.h"
#include "model/Image.h"

namespace {
constexpr int kRgb = ColorSpaceRGB;
constexpr int kYCrCb = ColorSpaceYCrCb;
constexpr int kHsv = ColorSpaceHSV;
constexpr int kXyz = ColorSpaceXYZ;
constexpr int kLab = ColorSpaceLab;

// Converts the three channels through `converter` and copies the results back
// (same extents, so the channels keep their storage).
void ConvertInPlace(ConvertColor& converter, Int3chImage& image)
{
    Array2D<int> out[3];
    converter.ConvertIntArrays(image.layer[0], image.layer[1], image.layer[2], out[0], out[1], out[2]);
    for (int c = 0; c < 3; ++c) image.layer[c] = out[c];
}

// Y of three RGB channels; Cr and Cb are computed and dropped.
void LumaOf(const Array2D<int>& r, const Array2D<int>& g, const Array2D<int>& b, Array2D<int>& grey)
{
    Array2D<int> cr, cb;
    RGB_YCrCb().ConvertIntArrays(r, g, b, grey, cr, cb);
}
}  // namespace

bool ConvertToYCrCb(Image* image)
{
    if (!image || image->colorSpace != kRgb) return false;
    if (auto* img = ImageCast<Int3chImage>(image)) {
        RGB_YCrCb converter;
        ConvertInPlace(converter, *img);
    }
    image->colorSpace = kYCrCb;
    return true;
}

bool ConvertToRgb(Image* image)
{
    if (!image || image->colorSpace != kYCrCb) return false;
    if (auto* img = ImageCast<Int3chImage>(image)) {
        YCrCb_RGB converter;
        ConvertInPlace(converter, *img);
    }
    image->colorSpace = kRgb;
    return true;
}

bool GreyChannel(const Image* image, Array2D<int>& grey)
{
    const auto* img = ImageCast<Int3chImage>(image);
    if (!img) return false;
    const Array2D<int>* ch = img->layer;
    if (img->colorSpace == kYCrCb) {
        grey = ch[0];
        return true;
    }
    if (img->colorSpace == kHsv || img->colorSpace == kXyz || img->colorSpace == kLab) {
        Array2D<int> rgb[3];
        MakeToRGBConverter(img->colorSpace)
            ->ConvertIntArrays(ch[0], ch[1], ch[2], rgb[0], rgb[1], rgb[2]);
        LumaOf(rgb[0], rgb[1], rgb[2], grey);
        return true;
    }
    LumaOf(ch[0], ch[1], ch[2], grey);
    return true;
}
