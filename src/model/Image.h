// Images: one or three channels of int, float or complex samples, with the
// display settings that go with them, a selection and the window showing them.
#pragma once

#include "model/Array2D.h"
#include "model/ColorSpaceId.h"
#include "model/PixelSize.h"
#include "model/Stream.h"
#include "model/recttools.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

class Image;

// What an image needs of the window that shows it. The user interface
// implements it (the image window) and installs a factory at start-up; core
// and its tests never see the toolkit.
class ImageWindow {
public:
    virtual ~ImageWindow() = default;
    // Rebuilds the display data (recompute) or only re-maps it, and redraws.
    virtual void UpdateDisplay(bool recompute) = 0;
    // Shows the window and brings it (or its tab) to the front.
    virtual void ShowAndActivate() = 0;
    virtual void HideWindow() = 0;
    virtual std::string Caption() const = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual bool IsVisible() const = 0;
    // Called just before the owning image destroys the window.
    virtual void CloseWindow() = 0;
};

// Makes the window for an image. Without a factory, images get no window and
// every window operation is a no-op.
using ImageWindowFactory = std::function<std::unique_ptr<ImageWindow>(Image*)>;
void SetImageWindowFactory(ImageWindowFactory factory);
const ImageWindowFactory& GetImageWindowFactory();

// The six image kinds; the numbers are those Kind() gives and files record.
enum class ImageKind : int {
    Unknown = 0,
    Int = 1,
    Float = 2,
    Complex = 3,
    Int3ch = 4,
    Float3ch = 5,
    Complex3ch = 6,
};

// Kind names indexed by Kind(): "(Unknown)" for 0, then kinds 1 to 6.
extern const char* const ImageKindName[7];

class Image {
public:
    std::unique_ptr<ImageWindow> imageWin;  // owned; made by MakeImageWin
    int channels = 0;
    // A ColorSpaceId's number; kept as the record holds it, which may be a
    // number no colour space has.
    int colorSpace = int(ColorSpaceId::OneChannel);
    std::string description;
    // What the image's TIFF file says of how its samples were made (a
    // spectrum's weighting), kept as its image description; empty for none.
    std::string fileNote;
    double whiteLevel = 255.0;
    double gamma = 2.2;
    Rect selection;
    // For a spectrum, the white level of the picture it was made from (its
    // depth: 65535 for 16 bits), so that its inverse shows as the picture did.
    double sourceWhiteLevel = 255.0;
    // How large one pixel is on the thing shown; a dot when nothing says.
    PixelSize pixelSize;
    // The samples are a command's result (a transform, a conversion, a
    // pasted picture) that no save has written anywhere yet.
    bool unsavedResult = false;

    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    // Closes and destroys the window.
    virtual ~Image();

    // Raw record: colour space (int32), white level (double), then each
    // channel's width, height and samples; little-endian, no padding.
    // Load returns -1, leaving the image as it was, when the record is cut
    // short or claims extents that cannot be right.
    virtual int SaveToStream(ByteStream* stream);
    virtual int LoadFromStream(ByteStream* stream);
    virtual int Kind() const { return 0; }
    ImageKind KindId() const { return ImageKind(Kind()); }
    ColorSpaceId ColorSpace() const { return ColorSpaceId(colorSpace); }
    void SetColorSpace(ColorSpaceId id) { colorSpace = int(id); }
    virtual int Width() const { return 0; }
    virtual int Height() const { return 0; }
    virtual void Resize(int width, int height);
    virtual void MakeImageWin();
    virtual void RefreshImageWin();
    virtual void ShowImageWin();
    virtual void HideImageWin();
    virtual std::string ImageWinCaption() const;
    virtual bool IsImageWinVisible() const;
    virtual void Fill(double value);
    virtual void Add(double value);
    virtual void Subtract(double value);
    virtual void Multiply(double factor);
    virtual void Divide(double divisor);
    virtual void SelectAll();

    // An image of the same kind holding nothing, without a window.
    virtual std::unique_ptr<Image> EmptyOfKind() const;
    // A copy of the samples and of everything said about them, without a
    // window.
    virtual std::unique_ptr<Image> Copy() const;
    // Trades samples and everything said about them (not the windows) with
    // `other`, which must be of the same kind; nothing is copied.
    virtual void SwapContent(Image& other);
    // What the samples take in memory.
    virtual std::uint64_t SampleBytes() const { return 0; }

protected:
    // What Image itself holds of the content: every field but the window.
    void SwapFields(Image& other) noexcept;
    void CopyFieldsFrom(const Image& other);
};

namespace image_detail {
// How Fill, Add and Subtract turn their double argument into a sample.
inline int ToSample(double v, int*) { return int(v); }
inline float ToSample(double v, float*) { return float(v); }
inline ComplexFlt ToSample(double v, ComplexFlt*) { return ComplexFlt(float(v), 0.0f); }

bool ReadExact(ByteStream* stream, void* buffer, std::size_t count);
void WriteHeader(ByteStream* stream, int colorSpace, double whiteLevel);
bool ReadHeader(ByteStream* stream, int& colorSpace, double& whiteLevel);
template <class T> void WriteChannel(ByteStream* stream, const Array2D<T>& a);
template <class T> bool ReadChannel(ByteStream* stream, Array2D<T>& a);
}  // namespace image_detail

// The arguments of the Layers kinds: how many channels, and the colour space
// and white level a new image of the kind starts with.
constexpr int kOneChannel = 1;
constexpr int kThreeChannels = 3;
constexpr int kIntegerWhiteLevel = 255;  // 8-bit samples
constexpr int kFloatWhiteLevel = 1;      // samples from 0 to 1

template <class ARRAY, int CH, ColorSpaceId CS, int WL, ImageKind KIND>
class Layers : public Image {
public:
    using Element = typename ARRAY::value_type;
    static constexpr int kKind = int(KIND);
    static constexpr ImageKind kKindId = KIND;
    static constexpr int kChannels = CH;

    ARRAY layer[CH];

    Layers()
    {
        channels = CH;
        SetColorSpace(CS);
        whiteLevel = WL;
        gamma = 2.2;
    }

    int SaveToStream(ByteStream* stream) override
    {
        Image::SaveToStream(stream);
        for (int c = 0; c < CH; ++c) image_detail::WriteChannel(stream, layer[c]);
        return 0;
    }

    int LoadFromStream(ByteStream* stream) override
    {
        int cs = 0;
        double wl = 0;
        if (!image_detail::ReadHeader(stream, cs, wl)) return -1;
        // Read into scratch arrays so a bad record leaves the image intact.
        ARRAY loaded[CH];
        for (int c = 0; c < CH; ++c)
            if (!image_detail::ReadChannel(stream, loaded[c])) return -1;
        colorSpace = cs;
        whiteLevel = wl;
        for (int c = 0; c < CH; ++c) layer[c].Swap(loaded[c]);
        SelectAll();
        return 0;
    }

    int Kind() const override { return kKind; }
    std::unique_ptr<Image> EmptyOfKind() const override { return std::make_unique<Layers>(); }
    std::unique_ptr<Image> Copy() const override
    {
        auto copy = std::make_unique<Layers>();
        for (int c = 0; c < CH; ++c) copy->layer[c] = layer[c];
        copy->CopyFieldsFrom(*this);
        return copy;
    }
    void SwapContent(Image& other) override
    {
        if (other.Kind() != kKind) throw std::invalid_argument("images of different kinds");
        auto& same = static_cast<Layers&>(other);
        for (int c = 0; c < CH; ++c) layer[c].Swap(same.layer[c]);
        SwapFields(other);
    }
    std::uint64_t SampleBytes() const override
    {
        std::uint64_t bytes = 0;
        for (int c = 0; c < CH; ++c)
            bytes += std::uint64_t(layer[c].ElementCount()) * sizeof(Element);
        return bytes;
    }
    int Width() const override { return layer[0].width; }
    int Height() const override { return layer[0].height; }

    void Resize(int width, int height) override
    {
        for (int c = 0; c < CH; ++c) layer[c].Resize(width, height);
        SelectAll();
    }

    void Fill(double value) override
    {
        const Element v = image_detail::ToSample(value, static_cast<Element*>(nullptr));
        for (int c = 0; c < CH; ++c) layer[c] = v;
    }
    void Add(double value) override
    {
        const Element v = image_detail::ToSample(value, static_cast<Element*>(nullptr));
        for (int c = 0; c < CH; ++c) layer[c] += v;
    }
    void Subtract(double value) override
    {
        const Element v = image_detail::ToSample(value, static_cast<Element*>(nullptr));
        for (int c = 0; c < CH; ++c) layer[c] -= v;
    }
    void Multiply(double factor) override
    {
        for (int c = 0; c < CH; ++c) layer[c] *= factor;
    }
    void Divide(double divisor) override
    {
        for (int c = 0; c < CH; ++c) layer[c] /= divisor;
    }
};

using IntImage =
    Layers<Array2D<int>, kOneChannel, ColorSpaceId::OneChannel, kIntegerWhiteLevel, ImageKind::Int>;
using FltImage = Layers<Array2D<float>, kOneChannel, ColorSpaceId::OneChannel, kFloatWhiteLevel,
                        ImageKind::Float>;
using CmplxImage = Layers<Array2D<std::complex<float>>, kOneChannel, ColorSpaceId::OneChannel,
                          kFloatWhiteLevel, ImageKind::Complex>;
using Int3chImage =
    Layers<Array2D<int>, kThreeChannels, ColorSpaceId::RGB, kIntegerWhiteLevel, ImageKind::Int3ch>;
using Flt3chImage = Layers<Array2D<float>, kThreeChannels, ColorSpaceId::RGB, kFloatWhiteLevel,
                           ImageKind::Float3ch>;
using Cmplx3chImage = Layers<Array2D<std::complex<float>>, kThreeChannels, ColorSpaceId::RGB,
                             kFloatWhiteLevel, ImageKind::Complex3ch>;

// Checked down-cast: null for a null image and for an image of another kind.
//   if (auto* img = ImageCast<Int3chImage>(workImage)) ...
template <class K> K* ImageCast(Image* image)
{
    return image && image->Kind() == K::kKind ? static_cast<K*>(image) : nullptr;
}
template <class K> const K* ImageCast(const Image* image)
{
    return image && image->Kind() == K::kKind ? static_cast<const K*>(image) : nullptr;
}

namespace image_detail {
// The image as kind K, const when the image is.
template <class K, class ImageT> auto& AsKind(ImageT& image)
{
    using Target = std::conditional_t<std::is_const_v<ImageT>, const K, K>;
    return static_cast<Target&>(image);
}
}  // namespace image_detail

// Calls visit(image) with the image as its own kind (IntImage& ... Cmplx3chImage&,
// const when the image is) and returns true; a null image or one of no known
// kind is not visited (false). One generic lambda stands for the six-way
// dispatch over the kinds:
//   VisitImage(image, [&](auto& img) { Save(img.layer[0]); });
template <class ImageT, class Visitor> bool VisitImage(ImageT* image, Visitor&& visit)
{
    static_assert(std::is_same_v<std::remove_const_t<ImageT>, Image>, "visit an Image*");
    using image_detail::AsKind;
    if (!image) return false;
    switch (image->KindId()) {
    case ImageKind::Int:
        visit(AsKind<IntImage>(*image));
        return true;
    case ImageKind::Float:
        visit(AsKind<FltImage>(*image));
        return true;
    case ImageKind::Complex:
        visit(AsKind<CmplxImage>(*image));
        return true;
    case ImageKind::Int3ch:
        visit(AsKind<Int3chImage>(*image));
        return true;
    case ImageKind::Float3ch:
        visit(AsKind<Flt3chImage>(*image));
        return true;
    case ImageKind::Complex3ch:
        visit(AsKind<Cmplx3chImage>(*image));
        return true;
    case ImageKind::Unknown:
        break;
    }
    return false;
}
