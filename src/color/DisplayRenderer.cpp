#include "color/DisplayRenderer.h"

#include "color/ColorSpace.h"
#include "color/ColorTable.h"
#include "color/NearestNeighbor.h"

#include <climits>
#include <cmath>
#include <memory>
#include <type_traits>

namespace {

// Brings a display array to the given extents. Elements that a path leaves
// unwritten must not show stale heap contents, so newly made blocks start
// at zero.
template <class T> void ResizeZeroed(Array2D<T>& a, int width, int height)
{
    if (a.width == width && a.height == height) return;
    a.Resize(width, height);
    a = T(0);
}

// One channel as the display takes it: a copy of c0 for the first channel,
// the other channels resampled to c0's size, or zeros when the channel's box
// is unchecked. Channels as large as c0 are copied, which is what the
// resampling would give for them; a channel without samples counts as zeros.
template <class T>
void TakeChannel(const Array2D<T>& source, bool on, int width, int height, NearestNeighbor& nn,
                 Array2D<T>& out)
{
    if (!on || source.Empty()) {
        out.Resize(width, height);
        out = T(0);
    } else if (source.width == width && source.height == height) {
        out = source;
    } else {
        nn.Resample(source, out);
    }
}

// Converts three channels given in colour space 1 to 4 into RGB.
template <class T>
void ToRgb(int colorSpace, const Array2D<T>& in0, const Array2D<T>& in1, const Array2D<T>& in2,
           Array2D<T>& out0, Array2D<T>& out1, Array2D<T>& out2)
{
    const std::unique_ptr<ConvertColor> converter = MakeToRGBConverter(colorSpace);
    if (!converter) return;
    if constexpr (std::is_same_v<T, int>)
        converter->ConvertIntArrays(in0, in1, in2, out0, out1, out2);
    else
        converter->ConvertFloatArrays(in0, in1, in2, out0, out1, out2);
}

// The procedure shared by integer and float images. A complex one-channel
// image always takes the conversion path and is read as YCrCb (magnitude as
// luminance, real and imaginary part as chroma), whatever its colour space.
template <class T>
void Prepare3ch(const Array2D<T>& c0, const Array2D<T>& c1, const Array2D<T>& c2, int colorSpace,
                bool complexKind, const DisplayChoice& choice, Array2D<T>& r, Array2D<T>& g,
                Array2D<T>& b)
{
    const int w = c0.width;
    const int h = c0.height;
    NearestNeighbor nn(w, h);

    if (colorSpace == 0 && !complexKind) {
        TakeChannel(c0, choice.channelOn[0], w, h, nn, r);
        TakeChannel(c1, choice.channelOn[1], w, h, nn, g);
        TakeChannel(c2, choice.channelOn[2], w, h, nn, b);
        return;
    }
    if (complexKind || (colorSpace >= 1 && colorSpace <= 4)) {
        // An unchecked channel is a channel of zeros before the conversion,
        // so switching off Cr and Cb of a YCrCb image leaves a grey picture.
        Array2D<T> t0, t1, t2;
        TakeChannel(c0, choice.channelOn[0], w, h, nn, t0);
        TakeChannel(c1, choice.channelOn[1], w, h, nn, t1);
        TakeChannel(c2, choice.channelOn[2], w, h, nn, t2);
        ToRgb(complexKind ? 1 : colorSpace, t0, t1, t2, r, g, b);
        return;
    }
    // No known colour space: the display arrays keep what they held.
    ResizeZeroed(r, w, h);
    ResizeZeroed(g, w, h);
    ResizeZeroed(b, w, h);
}

}  // namespace

int IntWhiteLevel(double whiteLevel)
{
    if (!(whiteLevel > double(INT_MIN) - 1.0)) return whiteLevel < 0 ? INT_MIN : 0;
    if (whiteLevel >= double(INT_MAX) + 1.0) return INT_MAX;
    return int(whiteLevel);
}

void DisplayRenderer::PrepareInt3ch(const Array2D<int>& c0, const Array2D<int>& c1,
                                    const Array2D<int>& c2, int colorSpace,
                                    const DisplayChoice& choice)
{
    Prepare3ch(c0, c1, c2, colorSpace, false, choice, intR, intG, intB);
}

void DisplayRenderer::PrepareFloat3ch(const Array2D<float>& c0, const Array2D<float>& c1,
                                      const Array2D<float>& c2, int colorSpace, bool complexKind,
                                      const DisplayChoice& choice)
{
    Prepare3ch(c0, c1, c2, colorSpace, complexKind, choice, floatR, floatG, floatB);
}

namespace {
// The planes take the display arrays' size up front: the tone mapping leaves
// them unwritten for a white level that maps to 0, and a new plane must then
// show black rather than whatever the heap held.
void SizePlanes(Array2D<unsigned char>& r, Array2D<unsigned char>& g, Array2D<unsigned char>& b,
                int width, int height)
{
    ResizeZeroed(r, width, height);
    ResizeZeroed(g, width, height);
    ResizeZeroed(b, width, height);
}
}  // namespace

void DisplayRenderer::MapInt3ch(const Image& image, bool absolute)
{
    const int w = IntWhiteLevel(image.whiteLevel);
    const float gamma = float(image.gamma);
    const Rect& s = image.selection;
    SizePlanes(planeR, planeG, planeB, intR.width, intR.height);
    ToneMapInts(intR, w, absolute, s.left, s.top, s.right, s.bottom, planeR, gamma);
    ToneMapInts(intG, w, absolute, s.left, s.top, s.right, s.bottom, planeG, gamma);
    ToneMapInts(intB, w, absolute, s.left, s.top, s.right, s.bottom, planeB, gamma);
}

void DisplayRenderer::MapFloat3ch(const Image& image, bool absolute)
{
    const float w = float(image.whiteLevel);
    const float gamma = float(image.gamma);
    const Rect& s = image.selection;
    SizePlanes(planeR, planeG, planeB, floatR.width, floatR.height);
    ToneMapFloats(floatR, w, absolute, s.left, s.top, s.right, s.bottom, planeR, gamma);
    ToneMapFloats(floatG, w, absolute, s.left, s.top, s.right, s.bottom, planeG, gamma);
    ToneMapFloats(floatB, w, absolute, s.left, s.top, s.right, s.bottom, planeB, gamma);
}

void DisplayRenderer::MapInt1ch(const Array2D<int>& channel, const Image& image, bool absolute)
{
    const Rect& s = image.selection;
    SizePlanes(planeR, planeG, planeB, channel.width, channel.height);
    ToneMapInts(channel, IntWhiteLevel(image.whiteLevel), absolute, s.left, s.top, s.right,
                s.bottom, planeR, float(image.gamma));
    planeG = planeR;
    planeB = planeR;
}

void DisplayRenderer::MapFloat1ch(const Array2D<float>& channel, const Image& image,
                                  bool absolute)
{
    const Rect& s = image.selection;
    SizePlanes(planeR, planeG, planeB, channel.width, channel.height);
    ToneMapFloats(channel, float(image.whiteLevel), absolute, s.left, s.top, s.right, s.bottom,
                  planeR, float(image.gamma));
    planeG = planeR;
    planeB = planeR;
}

void DisplayRenderer::Render(const Image& image, bool recompute, const DisplayChoice& choice)
{
    const bool abs = choice.absolute;
    if (const auto* i3 = ImageCast<Int3chImage>(&image)) {
        if (recompute)
            PrepareInt3ch(i3->layer[0], i3->layer[1], i3->layer[2], image.colorSpace, choice);
        MapInt3ch(image, abs);
    } else if (const auto* f3 = ImageCast<Flt3chImage>(&image)) {
        if (recompute)
            PrepareFloat3ch(f3->layer[0], f3->layer[1], f3->layer[2], image.colorSpace, false,
                            choice);
        MapFloat3ch(image, abs);
    } else if (const auto* c3 = ImageCast<Cmplx3chImage>(&image)) {
        if (recompute) {
            // A three-channel spectrum shows the magnitudes of its channels,
            // read in the image's colour space.
            Array2D<float> m0, m1, m2;
            AbsComplex(c3->layer[0], m0);
            AbsComplex(c3->layer[1], m1);
            AbsComplex(c3->layer[2], m2);
            PrepareFloat3ch(m0, m1, m2, image.colorSpace, false, choice);
        }
        MapFloat3ch(image, abs);
    } else if (const auto* i1 = ImageCast<IntImage>(&image)) {
        MapInt1ch(i1->layer[0], image, abs);
    } else if (const auto* f1 = ImageCast<FltImage>(&image)) {
        MapFloat1ch(f1->layer[0], image, abs);
    } else if (const auto* c1 = ImageCast<CmplxImage>(&image)) {
        if (recompute) {
            Array2D<float> m, re, im;
            AbsComplex(c1->layer[0], m);
            SplitComplex(c1->layer[0], re, im);
            PrepareFloat3ch(m, re, im, image.colorSpace, true, choice);
        }
        MapFloat3ch(image, abs);
    }
}

void DisplayRenderer::Clear()
{
    intR = Array2D<int>();
    intG = Array2D<int>();
    intB = Array2D<int>();
    floatR = Array2D<float>();
    floatG = Array2D<float>();
    floatB = Array2D<float>();
    planeR = Array2D<unsigned char>();
    planeG = Array2D<unsigned char>();
    planeB = Array2D<unsigned char>();
}
