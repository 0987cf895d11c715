#include "color/ColorCommands.h"

#include "color/ColorSpace.h"
#include "model/Image.h"

namespace {
// An image marked `from` gets its three integer channels converted through
// `converter` (same extents, so the channels keep their storage) and is
// marked `to`. Images marked otherwise are left alone.
bool ConvertMarked(Image* image, ColorSpaceId from, ColorSpaceId to, ConvertColor&& converter)
{
    if (!image || image->ColorSpace() != from) return false;
    if (auto* img = ImageCast<Int3chImage>(image)) {
        Array2D<int> out[3];
        converter.ConvertIntArrays(img->layer[0], img->layer[1], img->layer[2], out[0], out[1],
                                   out[2]);
        for (int c = 0; c < 3; ++c) img->layer[c] = out[c];
    }
    image->SetColorSpace(to);
    return true;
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
    return ConvertMarked(image, ColorSpaceId::RGB, ColorSpaceId::YCrCb, RGB_YCrCb());
}

bool ConvertToRgb(Image* image)
{
    return ConvertMarked(image, ColorSpaceId::YCrCb, ColorSpaceId::RGB, YCrCb_RGB());
}

bool GreyChannel(const Image* image, Array2D<int>& grey)
{
    const auto* img = ImageCast<Int3chImage>(image);
    if (!img) return false;
    const Array2D<int>* ch = img->layer;
    const ColorSpaceId space = img->ColorSpace();
    if (space == ColorSpaceId::YCrCb) {
        grey = ch[0];
        return true;
    }
    if (space == ColorSpaceId::HSV || space == ColorSpaceId::XYZ || space == ColorSpaceId::Lab) {
        Array2D<int> rgb[3];
        MakeToRGBConverter(space)->ConvertIntArrays(ch[0], ch[1], ch[2], rgb[0], rgb[1], rgb[2]);
        LumaOf(rgb[0], rgb[1], rgb[2], grey);
        return true;
    }
    LumaOf(ch[0], ch[1], ch[2], grey);
    return true;
}
