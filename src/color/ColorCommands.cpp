/*
 * Converts the working image between RGB and YCrCb in place and extracts a grey channel from
 * three-channel images. The colour space mark on the image decides what happens: conversion goes
 * ahead only from the expected mark and then sets the new one, while grey extraction reads the
 * mark to choose a route and leaves the image unchanged. Overloads on the element type let one
 * template serve integer and float channels.
 */
#include "color/ColorCommands.h"

#include "color/ColorSpace.h"
#include "model/Image.h"

namespace {
void ConvertArrays(ConvertColor& converter, const Array2D<int>* in, Array2D<int>* out)
{
    converter.ConvertIntArrays(in[0], in[1], in[2], out[0], out[1], out[2]);
}

void ConvertArrays(ConvertColor& converter, const Array2D<float>* in, Array2D<float>* out)
{
    converter.ConvertFloatArrays(in[0], in[1], in[2], out[0], out[1], out[2]);
}

// An image marked `from` gets its three integer or float channels converted
// through `converter` (same extents, so the channels keep their storage) and
// is marked `to`. Images marked otherwise are left alone.
template <class K> void ConvertChannels(K& image, ConvertColor& converter)
{
    Array2D<typename K::Element> out[3];
    ConvertArrays(converter, image.layer, out);
    for (int c = 0; c < 3; ++c) image.layer[c] = out[c];
}

bool ConvertMarked(Image* image, ColorSpaceId from, ColorSpaceId to, ConvertColor&& converter)
{
    // Checking the mark first makes a repeated call harmless: the second finds the new mark and
    // returns false, so channels are not converted twice.
    if (!image || image->ColorSpace() != from) return false;
    if (auto* img = ImageCast<Int3chImage>(image)) ConvertChannels(*img, converter);
    if (auto* img = ImageCast<Flt3chImage>(image)) ConvertChannels(*img, converter);
    image->SetColorSpace(to);
    return true;
}

// Y of three RGB channels; Cr and Cb are computed and dropped.
void LumaOf(const Array2D<int>* rgb, Array2D<int>& grey)
{
    Array2D<int> cr, cb;
    // For example (100, 50, 200) gives 29.9 + 29.35 + 22.8 = 82.05, stored as 82 here and kept as
    // about 82.05 by the float overload.
    RGB_YCrCb().ConvertIntArrays(rgb[0], rgb[1], rgb[2], grey, cr, cb);
}

void LumaOf(const Array2D<float>* rgb, Array2D<float>& grey)
{
    Array2D<float> cr, cb;
    RGB_YCrCb().ConvertFloatArrays(rgb[0], rgb[1], rgb[2], grey, cr, cb);
}

template <class K> bool GreyOf(const K& img, Array2D<typename K::Element>& grey)
{
    using T = typename K::Element;
    const Array2D<T>* ch = img.layer;
    const ColorSpaceId space = img.ColorSpace();
    if (space == ColorSpaceId::YCrCb) {
        grey = ch[0];
        return true;
    }
    if (space == ColorSpaceId::HSV || space == ColorSpaceId::XYZ || space == ColorSpaceId::Lab) {
        Array2D<T> rgb[3];
        // The dereference needs a converter for each space named in the condition above;
        // MakeToRGBConverter returns null for RGB and OneChannel. Integer HSV (60, 255, 200)
        // becomes RGB (0, 200, 0), whose grey is 117.4, stored as 117.
        ConvertArrays(*MakeToRGBConverter(space), ch, rgb);
        LumaOf(rgb, grey);
        return true;
    }
    // RGB, and any mark not handled above, is taken as RGB values.
    LumaOf(ch, grey);
    return true;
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
    // When the cast gives null, grey is left as it was.
    return img && GreyOf(*img, grey);
}

bool GreyChannel(const Image* image, Array2D<float>& grey)
{
    const auto* img = ImageCast<Flt3chImage>(image);
    return img && GreyOf(*img, grey);
}
