#include "color/DisplayRenderer.h"

#include "base/ThreadPool.h"
#include "color/ColorSpace.h"
#include "color/ColorTable.h"
#include "color/NearestNeighbor.h"
#include "color/RowRenderer.h"

#include <algorithm>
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

// One channel as the display takes it on the direct path: the first channel
// as it is, the others resampled to the first one's size, or zeros when the
// channel's box is unchecked. Channels as large as the first are copied, which
// is what the resampling would give for them; a channel without samples
// counts as zeros. A disposable source is taken over instead of copied.
template <class T>
void TakeChannel(const Array2D<T>& source, bool on, int width, int height, NearestNeighbor& nn,
                 Array2D<T>* disposable, Array2D<T>& out)
{
    if (!on || source.Empty()) {
        out.Resize(width, height);
        out = T(0);
    } else if (source.width != width || source.height != height) {
        nn.Resample(source, out);
    } else if (disposable) {
        out.Swap(*disposable);
    } else {
        out = source;
    }
}

// The same choice for the conversion path, which only reads its inputs: a
// channel used as it is needs no copy. Unchecked channels share one array of
// zeros.
template <class T>
const Array2D<T>& ChannelInput(const Array2D<T>& source, bool on, int width, int height,
                               NearestNeighbor& nn, Array2D<T>& zeros, Array2D<T>& resampled)
{
    if (!on || source.Empty()) {
        if (zeros.width != width || zeros.height != height) {
            zeros.Resize(width, height);
            zeros = T(0);
        }
        return zeros;
    }
    if (source.width == width && source.height == height) return source;
    nn.Resample(source, resampled);
    return resampled;
}

// Converts three channels given in YCrCb, HSV, XYZ or Lab into RGB.
template <class T>
void ToRgb(ColorSpaceId colorSpace, const Array2D<T>& in0, const Array2D<T>& in1,
           const Array2D<T>& in2, Array2D<T>& out0, Array2D<T>& out1, Array2D<T>& out2)
{
    const std::unique_ptr<ConvertColor> converter = MakeToRGBConverter(colorSpace);
    if (!converter) return;
    if constexpr (std::is_same_v<T, int>)
        converter->ConvertIntArrays(in0, in1, in2, out0, out1, out2);
    else
        converter->ConvertFloatArrays(in0, in1, in2, out0, out1, out2);
}

// The procedure shared by integer and float images, for channels shown at
// width x height (the first channel's extents). A complex one-channel image
// always takes the conversion path and is read as YCrCb (magnitude as
// luminance, real and imaginary part as chroma), whatever its colour space.
// disposable, when given, holds the channels again as scratch arrays the
// procedure may take over.
template <class T>
void Prepare3ch(int w, int h, const Array2D<T>* const c[3], Array2D<T>* const disposable[3],
                ColorSpaceId colorSpace, bool complexKind, const DisplayChoice& choice,
                Array2D<T>& r, Array2D<T>& g, Array2D<T>& b)
{
    NearestNeighbor nn(w, h);
    Array2D<T>* out[3] = {&r, &g, &b};

    if (colorSpace == ColorSpaceId::RGB && !complexKind) {
        for (int i = 0; i < 3; ++i)
            TakeChannel(*c[i], choice.channelOn[i], w, h, nn, disposable ? disposable[i] : nullptr,
                        *out[i]);
        return;
    }
    if (complexKind || IsThreeChannelSpace(colorSpace)) {
        // An unchecked channel is a channel of zeros before the conversion,
        // so switching off Cr and Cb of a YCrCb image leaves a grey picture.
        Array2D<T> zeros, resampled[3];
        const Array2D<T>* in[3];
        for (int i = 0; i < 3; ++i)
            in[i] = &ChannelInput(*c[i], choice.channelOn[i], w, h, nn, zeros, resampled[i]);
        ToRgb(complexKind ? ColorSpaceId::YCrCb : colorSpace, *in[0], *in[1], *in[2], r, g, b);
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
                                    const Array2D<int>& c2, ColorSpaceId colorSpace,
                                    const DisplayChoice& choice)
{
    const Array2D<int>* c[3] = {&c0, &c1, &c2};
    Prepare3ch<int>(c0.width, c0.height, c, nullptr, colorSpace, false, choice, intR, intG, intB);
}

void DisplayRenderer::PrepareFloat3ch(const Array2D<float>& c0, const Array2D<float>& c1,
                                      const Array2D<float>& c2, ColorSpaceId colorSpace,
                                      bool complexKind, const DisplayChoice& choice)
{
    const Array2D<float>* c[3] = {&c0, &c1, &c2};
    Prepare3ch<float>(c0.width, c0.height, c, nullptr, colorSpace, complexKind, choice, floatR,
                      floatG, floatB);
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

namespace {
// The tone mapping of one array by the image's settings: integer samples take
// the white level truncated to int, float samples the white level as float.
void ToneMap(const Array2D<int>& source, const Image& image, bool absolute, ToneScale scale,
             Array2D<unsigned char>& plane)
{
    const Rect& s = image.selection;
    ToneMapInts(source, IntWhiteLevel(image.whiteLevel), absolute, s.left, s.top, s.right, s.bottom,
                plane, float(image.gamma), scale);
}

void ToneMap(const Array2D<float>& source, const Image& image, bool absolute, ToneScale scale,
             Array2D<unsigned char>& plane)
{
    const Rect& s = image.selection;
    ToneMapFloats(source, float(image.whiteLevel), absolute, s.left, s.top, s.right, s.bottom,
                  plane, float(image.gamma), scale);
}
}  // namespace

template <class T>
void DisplayRenderer::Map3(const Array2D<T>& r, const Array2D<T>& g, const Array2D<T>& b,
                           const Image& image, bool absolute, ToneScale scale)
{
    SizePlanes(planeR, planeG, planeB, r.width, r.height);
    ToneMap(r, image, absolute, scale, planeR);
    ToneMap(g, image, absolute, scale, planeG);
    ToneMap(b, image, absolute, scale, planeB);
}

template <class T>
void DisplayRenderer::Map1(const Array2D<T>& channel, const Image& image, bool absolute,
                           ToneScale scale)
{
    SizePlanes(planeR, planeG, planeB, channel.width, channel.height);
    ToneMap(channel, image, absolute, scale, planeR);
    planeG = planeR;
    planeB = planeR;
}

void DisplayRenderer::MapInt3ch(const Image& image, bool absolute, ToneScale scale)
{
    Map3(intR, intG, intB, image, absolute, scale);
}

void DisplayRenderer::MapFloat3ch(const Image& image, bool absolute, ToneScale scale)
{
    Map3(floatR, floatG, floatB, image, absolute, scale);
}

void DisplayRenderer::MapInt1ch(const Array2D<int>& channel, const Image& image, bool absolute,
                                ToneScale scale)
{
    Map1(channel, image, absolute, scale);
}

void DisplayRenderer::MapFloat1ch(const Array2D<float>& channel, const Image& image, bool absolute,
                                  ToneScale scale)
{
    Map1(channel, image, absolute, scale);
}

namespace {
bool Fits(const Array2D<float>& a, const Array2D<ComplexFlt>& z)
{
    return a.width == z.width && a.height == z.height;
}

// The usual case of a three-channel spectrum, channels of one size in a known
// colour space: the magnitudes go straight into the kept display arrays and
// are converted there (the conversion works in place), so that a rendering of
// the same size allocates nothing. The display arrays hold what the general
// path gives. Returns false, touching nothing, for other spectra.
bool MagnitudesInPlace(const Cmplx3chImage& image, const DisplayChoice& choice,
                       const Array2D<float>* magnitudes, Array2D<float>& r, Array2D<float>& g,
                       Array2D<float>& b)
{
    const ColorSpaceId colorSpace = image.ColorSpace();
    if (!IsThreeChannelSpace(colorSpace)) return false;
    const int w = image.layer[0].width, h = image.layer[0].height;
    for (int i = 1; i < 3; ++i)
        if (image.layer[i].width != w || image.layer[i].height != h) return false;
    Array2D<float>* out[3] = {&r, &g, &b};
    for (int i = 0; i < 3; ++i) {
        if (!choice.channelOn[i]) {
            out[i]->Resize(w, h);
            *out[i] = 0.0f;
        } else if (magnitudes && Fits(magnitudes[i], image.layer[i])) {
            *out[i] = magnitudes[i];
        } else {
            AbsComplex(image.layer[i], *out[i]);
        }
    }
    if (colorSpace != ColorSpaceId::RGB) ToRgb(colorSpace, r, g, b, r, g, b);
    return true;
}
}  // namespace

void DisplayRenderer::Render(const Image& image, bool recompute, const DisplayChoice& choice,
                             const Array2D<float>* magnitudes)
{
    rows_.reset();
    deferredLast_ = false;
    const bool abs = choice.absolute;
    const ToneScale scale = choice.scale;
    VisitImage(&image, [&](const auto& kind) {
        using K = std::remove_cv_t<std::remove_reference_t<decltype(kind)>>;
        constexpr ImageKind id = K::kKindId;
        if constexpr (id == ImageKind::Int3ch) {
            if (recompute)
                PrepareInt3ch(kind.layer[0], kind.layer[1], kind.layer[2], image.ColorSpace(),
                              choice);
            MapInt3ch(image, abs, scale);
        } else if constexpr (id == ImageKind::Float3ch) {
            if (recompute)
                PrepareFloat3ch(kind.layer[0], kind.layer[1], kind.layer[2], image.ColorSpace(),
                                false, choice);
            MapFloat3ch(image, abs, scale);
        } else if constexpr (id == ImageKind::Complex3ch) {
            if (recompute && !MagnitudesInPlace(kind, choice, magnitudes, floatR, floatG, floatB)) {
                // A three-channel spectrum shows the magnitudes of its
                // channels, read in the image's colour space. They are made
                // for this rendering only, so the display arrays may take
                // them over.
                Array2D<float> m[3];
                const Array2D<float>* c[3];
                bool shared = magnitudes != nullptr;
                for (int i = 0; i < 3; ++i) shared = shared && Fits(magnitudes[i], kind.layer[i]);
                for (int i = 0; i < 3; ++i) {
                    if (!shared) AbsComplex(kind.layer[i], m[i]);
                    c[i] = shared ? &magnitudes[i] : &m[i];
                }
                Array2D<float>* const disposable[3] = {&m[0], &m[1], &m[2]};
                Prepare3ch(c[0]->width, c[0]->height, c, shared ? nullptr : disposable,
                           image.ColorSpace(), false, choice, floatR, floatG, floatB);
            }
            MapFloat3ch(image, abs, scale);
        } else if constexpr (id == ImageKind::Int) {
            MapInt1ch(kind.layer[0], image, abs, scale);
        } else if constexpr (id == ImageKind::Float) {
            MapFloat1ch(kind.layer[0], image, abs, scale);
        } else {
            if (recompute) {
                // Parts whose box is unchecked are zeros and need not be made.
                const Array2D<ComplexFlt>& z = kind.layer[0];
                Array2D<float> m, re, im;
                const bool shared = magnitudes && Fits(magnitudes[0], z);
                if (choice.channelOn[0] && !shared) AbsComplex(z, m);
                if (choice.channelOn[1] || choice.channelOn[2]) SplitComplex(z, re, im);
                const Array2D<float>* c[3] = {shared ? &magnitudes[0] : &m, &re, &im};
                Prepare3ch<float>(z.width, z.height, c, nullptr, image.ColorSpace(), true, choice,
                                  floatR, floatG, floatB);
            }
            MapFloat3ch(image, abs, scale);
        }
    });
}

DisplayRenderer::DisplayRenderer() = default;
DisplayRenderer::~DisplayRenderer() = default;

namespace {
// Rows are made in bands of this many; a window's view spans a few dozen.
constexpr int kBandRows = 32;
}  // namespace

void DisplayRenderer::Defer(const Image& image, bool recompute, const DisplayChoice& choice,
                            const Array2D<float>* magnitudes)
{
    const bool oneChannel =
        image.Kind() == int(ImageKind::Int) || image.Kind() == int(ImageKind::Float);
    std::unique_ptr<RowRenderer> next;
    if (recompute || deferredLast_ || oneChannel) next = RowRenderer::For(image, choice);
    if (next) {
        // Every row is made anew, so rows of an earlier rendering still to
        // be made are simply dropped.
        rows_ = std::move(next);
        deferredLast_ = true;
        // Every row is written when it is made: no need to clear new planes
        // (and touch every page of them) first.
        for (Array2D<unsigned char>* plane : {&planeR, &planeG, &planeB})
            plane->ResizeForOverwrite(rows_->Width(), rows_->Height());
        bandMade_.assign(std::size_t((rows_->Height() + kBandRows - 1) / kBandRows), 0);
        return;
    }
    // The whole rendering may write nothing and leave the planes as they
    // are: those of an earlier rendering are completed first.
    RenderAllRows();
    rows_.reset();
    if (!recompute && deferredLast_) return;
    Render(image, recompute, choice, magnitudes);
}

void DisplayRenderer::RenderRows(int top, int bottom)
{
    if (!rows_) return;
    top = std::max(top, 0);
    bottom = std::min(bottom, rows_->Height());
    std::vector<int> bands;
    for (int band = top / kBandRows; band * kBandRows < bottom; ++band)
        if (!bandMade_[std::size_t(band)]) {
            bandMade_[std::size_t(band)] = 1;
            bands.push_back(band);
        }
    ParallelRows(int(bands.size()), kBandRows * rows_->Width(), [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const int y = bands[std::size_t(i)] * kBandRows;
            rows_->Rows(y, y + kBandRows, planeR, planeG, planeB);
        }
    });
    if (std::find(bandMade_.begin(), bandMade_.end(), 0) == bandMade_.end()) rows_.reset();
}

void DisplayRenderer::Clear()
{
    rows_.reset();
    deferredLast_ = false;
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
