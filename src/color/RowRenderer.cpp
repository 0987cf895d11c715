/*
 * Picks a rendering path for an image once, then turns requested rows into three planes of 8-bit
 * samples. For sorts the image into one of five kinds and the constructor sets up the tone map and
 * colour converter that kind needs. Each call of Rows then checks the extents and sends row after
 * row through Row, which handles grey itself and passes the other kinds to IntRow or ComplexRow.
 * Colour conversion comes before tone mapping, and the selection reaches the tone map as a span of
 * columns. Samples are read from the image at every call, so the image must outlive the renderer.
 */
#include "color/RowRenderer.h"

#include "color/DisplayRenderer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

template <class A> bool SameExtents(const A& a, int width, int height)
{
    return a.width == width && a.height == height;
}

// A channel the display takes as it is: checked, with samples, and of the
// first channel's extents. Unchecked and empty channels show as zeros;
// channels of other extents would need resampling.
template <class A> bool UsedAsIs(const A& channel, bool on, int width, int height)
{
    return on && !channel.Empty() && SameExtents(channel, width, height);
}

// Also true for a channel that UsedAsIs turns down but IntRow replaces by zeros. Against a first
// channel 640 wide, an unchecked channel 320 wide passes, while a checked one with samples does
// not.
template <class A> bool TakenWithoutResampling(const A& channel, bool on, int width, int height)
{
    return !on || channel.Empty() || SameExtents(channel, width, height);
}

}  // namespace

std::unique_ptr<RowRenderer> RowRenderer::For(const Image& image, const DisplayChoice& choice)
{
    // Matters to the three-channel kinds only; the one-channel branches ignore it.
    const bool knownSpace = IsThreeChannelSpace(image.ColorSpace());
    std::unique_ptr<RowRenderer> made;
    if (ImageCast<IntImage>(&image)) {
        made.reset(new RowRenderer(image, Source::IntGrey, choice));
    } else if (ImageCast<FltImage>(&image)) {
        made.reset(new RowRenderer(image, Source::FloatGrey, choice));
    } else if (ImageCast<CmplxImage>(&image)) {
        made.reset(new RowRenderer(image, Source::ComplexGrey, choice));
    } else if (const auto* three = ImageCast<Int3chImage>(&image)) {
        const int w = three->layer[0].width, h = three->layer[0].height;
        bool direct = knownSpace;
        // Starts at 1 because channel 0 supplies the extents the others are held to.
        for (int c = 1; c < 3; ++c)
            direct = direct && TakenWithoutResampling(three->layer[c], choice.channelOn[c], w, h);
        if (direct) made.reset(new RowRenderer(image, Source::Int3, choice));
    } else if (const auto* spectrum = ImageCast<Cmplx3chImage>(&image)) {
        const int w = spectrum->layer[0].width, h = spectrum->layer[0].height;
        bool direct = knownSpace;
        // Stricter than the integer case: even an unchecked or empty channel must match in size.
        for (int c = 1; c < 3; ++c) direct = direct && SameExtents(spectrum->layer[c], w, h);
        if (direct) made.reset(new RowRenderer(image, Source::Complex3, choice));
    }
    // Exactly one of the two maps exists once an object is made, so a null intMap_ means floatMap_
    // is set. If no branch made an object, the test stops at `made` and the result is null.
    const bool writes =
        made && (made->intMap_ ? made->intMap_->Writes() : made->floatMap_->Writes());
    return writes ? std::move(made) : nullptr;
}

RowRenderer::RowRenderer(const Image& image, Source source, const DisplayChoice& choice)
    : image_(image), source_(source), width_(image.Width()), height_(image.Height()),
      selection_(image.selection)
{
    for (int c = 0; c < 3; ++c) on_[c] = choice.channelOn[c];
    const bool integer = source == Source::IntGrey || source == Source::Int3;
    if (integer)
        intMap_ = std::make_unique<IntToneMap>(IntWhiteLevel(image.whiteLevel), float(image.gamma),
                                               choice.scale, choice.absolute);
    else
        floatMap_ = std::make_unique<FloatToneMap>(float(image.whiteLevel), float(image.gamma),
                                                   choice.scale, choice.absolute);
    // A one-channel spectrum is read as YCrCb (magnitude, real, imaginary).
    if (source == Source::ComplexGrey)
        toRgb_ = MakeToRGBConverter(ColorSpaceId::YCrCb);
    else if (source == Source::Int3 || source == Source::Complex3)
        toRgb_ = MakeToRGBConverter(image.ColorSpace());
}

RowRenderer::~RowRenderer() = default;

// The extents the rendering was made for, on every channel it reads.
bool RowRenderer::Unchanged() const
{
    // Repeats the size tests of For against the stored extents. Only sizes count: new sample
    // values in channels of the same size simply show up in the next rows drawn.
    bool same = image_.Width() == width_ && image_.Height() == height_;
    if (const auto* three = ImageCast<Int3chImage>(&image_))
        for (int c = 1; c < 3; ++c)
            same = same && TakenWithoutResampling(three->layer[c], on_[c], width_, height_);
    if (const auto* spectrum = ImageCast<Cmplx3chImage>(&image_))
        for (int c = 1; c < 3; ++c) same = same && SameExtents(spectrum->layer[c], width_, height_);
    return same;
}

void RowRenderer::Rows(int top, int bottom, Array2D<unsigned char>& r, Array2D<unsigned char>& g,
                       Array2D<unsigned char>& b) const
{
    Array2D<unsigned char>* const planes[3] = {&r, &g, &b};
    // One plane of other extents is enough for nothing to be written to any of them.
    for (const auto* plane : planes)
        if (!SameExtents(*plane, width_, height_)) return;
    // With a height of 10, a request for [-5, 20) becomes [0, 10); a range that ends up empty or
    // reversed runs no loop.
    top = std::max(top, 0);
    bottom = std::min(bottom, height_);
    // An image that changed under the rendering shows black there until it
    // is rendered again.
    const bool unchanged = Unchanged();
    for (int y = top; y < bottom; ++y) {
        if (unchanged)
            Row(y, planes);
        else
            for (auto* plane : planes) std::memset(plane->rows[y], 0, std::size_t(width_));
    }
}

// The part of row y inside the selection, at full level.
void RowRenderer::SpanOf(int y, int& x0, int& x1) const
{
    // The selection is half-open: with top 2 and bottom 5, rows 2, 3 and 4 are inside. Other rows
    // get the empty span [0, 0).
    const bool inside = y >= selection_.top && y < selection_.bottom;
    x0 = inside ? selection_.left : 0;
    x1 = inside ? selection_.right : 0;
}

void RowRenderer::Row(int y, Array2D<unsigned char>* const planes[3]) const
{
    int x0, x1;
    SpanOf(y, x0, x1);
    const std::size_t n = std::size_t(width_);
    // The grey kinds fill plane 0 and break to the copies below; the others fill all three planes
    // themselves and must return before those copies.
    switch (source_) {
    case Source::IntGrey:
        intMap_->Row(ImageCast<IntImage>(&image_)->layer[0].rows[y], width_, x0, x1,
                     planes[0]->rows[y]);
        break;
    case Source::FloatGrey:
        floatMap_->Row(ImageCast<FltImage>(&image_)->layer[0].rows[y], width_, x0, x1,
                       planes[0]->rows[y]);
        break;
    case Source::Int3:
        IntRow(y, planes);
        return;
    case Source::Complex3:
    case Source::ComplexGrey:
        ComplexRow(y, planes);
        return;
    }
    // Grey: the one plane copied to the other two.
    std::memcpy(planes[1]->rows[y], planes[0]->rows[y], n);
    std::memcpy(planes[2]->rows[y], planes[0]->rows[y], n);
}

void RowRenderer::IntRow(int y, Array2D<unsigned char>* const planes[3]) const
{
    const auto& layer = ImageCast<Int3chImage>(&image_)->layer;
    const std::size_t n = std::size_t(width_);
    // Six rows in one block: the first three stay zero and stand in for channels not shown, the
    // last three take the converted colours. With n = 4 the converted rows start at 12, 16 and 20.
    std::vector<int> buffer(6 * n, 0);
    const int* in[3];
    for (int c = 0; c < 3; ++c)
        in[c] = UsedAsIs(layer[c], on_[c], width_, height_) ? layer[c].rows[y] : &buffer[c * n];
    int* out[3] = {&buffer[3 * n], &buffer[4 * n], &buffer[5 * n]};
    // The results go to rows of their own because `in` may point straight into the image. A
    // channel that is off enters the conversion as 0, so it need not come out as 0 in RGB.
    if (toRgb_) {
        for (std::size_t x = 0; x < n; ++x)
            toRgb_->ConvertIntPixel(in[0][x], in[1][x], in[2][x], &out[0][x], &out[1][x],
                                    &out[2][x]);
        for (int c = 0; c < 3; ++c) in[c] = out[c];
    }
    int x0, x1;
    SpanOf(y, x0, x1);
    for (int c = 0; c < 3; ++c) intMap_->Row(in[c], width_, x0, x1, planes[c]->rows[y]);
}

void RowRenderer::ComplexRow(int y, Array2D<unsigned char>* const planes[3]) const
{
    const std::size_t n = std::size_t(width_);
    // Zero-filled so that a channel whose box is off goes on as zeros.
    std::vector<float> buffer(3 * n, 0.0f);
    float* rows[3] = {&buffer[0], &buffer[n], &buffer[2 * n]};
    if (source_ == Source::Complex3) {
        const auto& layer = ImageCast<Cmplx3chImage>(&image_)->layer;
        for (int c = 0; c < 3; ++c)
            if (on_[c]) AbsComplexRow(layer[c].rows[y], width_, rows[c]);
    } else {
        // Magnitude, real part and imaginary part, each while its box is checked.
        const ComplexFlt* z = ImageCast<CmplxImage>(&image_)->layer[0].rows[y];
        if (on_[0]) AbsComplexRow(z, width_, rows[0]);
        for (std::size_t x = 0; x < n; ++x) {
            if (on_[1]) rows[1][x] = z[x].real();
            if (on_[2]) rows[2][x] = z[x].imag();
        }
    }
    FloatRows(rows, y, planes);
}

// Three float rows brought to RGB (in place) and tone-mapped.
void RowRenderer::FloatRows(float* rows[3], int y, Array2D<unsigned char>* const planes[3]) const
{
    if (toRgb_)
        for (int x = 0; x < width_; ++x) {
            // The converted triple is collected here first, so no input of the pixel is
            // overwritten before the conversion is finished with it.
            float rgb[3] = {0.0f, 0.0f, 0.0f};
            toRgb_->ConvertFloatPixel(rows[0][x], rows[1][x], rows[2][x], &rgb[0], &rgb[1],
                                      &rgb[2]);
            for (int c = 0; c < 3; ++c) rows[c][x] = rgb[c];
        }
    int x0, x1;
    SpanOf(y, x0, x1);
    for (int c = 0; c < 3; ++c) floatMap_->Row(rows[c], width_, x0, x1, planes[c]->rows[y]);
}
