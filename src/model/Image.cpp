/*
 * Carries the parts of an image that do not depend on its sample type: the window it owns, the
 * fields that describe its content and the stream format of its samples. The window comes from one
 * shared factory, which has to be set before MakeImageWin is called; until a window exists, the
 * calls that act on it do nothing. Sample operations have empty bodies here and are done by the
 * Layers overrides, which call back into the field helpers and image_detail.
 */
#include "model/Image.h"

#include "base/SystemMemory.h"

#include <cstring>
#include <utility>

const char* const ImageKindName[7] = {"(Unknown)", "Int 1ch",   "Float 1ch",  "Complex 1ch",
                                      "Int 3ch",   "Float 3ch", "Complex 3ch"};

namespace {
// A function-local static is built at the first call, so the factory can be set even from another
// file's static initialiser.
ImageWindowFactory& Factory()
{
    static ImageWindowFactory factory;
    return factory;
}
}  // namespace

void SetImageWindowFactory(ImageWindowFactory factory) { Factory() = std::move(factory); }
const ImageWindowFactory& GetImageWindowFactory() { return Factory(); }

// By the time this body runs the Layers part is gone, samples included, and virtual calls reach
// Image's own versions: a window that asks for Width() from CloseWindow gets 0.
Image::~Image()
{
    if (imageWin) {
        imageWin->CloseWindow();
        imageWin.reset();
    }
}

int Image::SaveToStream(ByteStream* stream)
{
    image_detail::WriteHeader(stream, colorSpace, whiteLevel);
    return 0;
}

int Image::LoadFromStream(ByteStream* stream)
{
    int cs = 0;
    double wl = 0;
    if (!image_detail::ReadHeader(stream, cs, wl)) return -1;
    colorSpace = cs;
    whiteLevel = wl;
    return 0;
}

void Image::Resize(int, int) {}

void Image::MakeImageWin()
{
    if (!imageWin && Factory()) imageWin = Factory()(this);
}

void Image::RefreshImageWin()
{
    if (imageWin && imageWin->IsVisible()) imageWin->UpdateDisplay(true);
}

void Image::ShowImageWin()
{
    if (imageWin) imageWin->ShowAndActivate();
}

void Image::HideImageWin()
{
    if (imageWin && imageWin->IsVisible()) imageWin->HideWindow();
}

std::string Image::ImageWinCaption() const
{
    return imageWin ? imageWin->Caption() : std::string("NoName?");
}

bool Image::IsImageWinVisible() const { return imageWin && imageWin->IsVisible(); }

void Image::Fill(double) {}
void Image::Add(double) {}
void Image::Subtract(double) {}
void Image::Multiply(double) {}
void Image::Divide(double) {}

// Width() and Height() are virtual, so a 640 x 480 Layers image gets {0, 0, 640, 480}, the last
// two edges being exclusive.
void Image::SelectAll() { selection = Rect{0, 0, Width(), Height()}; }

std::unique_ptr<Image> Image::EmptyOfKind() const { return std::make_unique<Image>(); }

std::unique_ptr<Image> Image::Copy() const
{
    auto copy = std::make_unique<Image>();
    copy->CopyFieldsFrom(*this);
    return copy;
}

void Image::SwapContent(Image& other) { SwapFields(other); }

// Leaves out imageWin: a window was made with its own image's address and must stay with that
// image. A field added to Image belongs both here and in CopyFieldsFrom, or SwapContent and Copy
// lose it.
void Image::SwapFields(Image& other) noexcept
{
    using std::swap;
    swap(channels, other.channels);
    swap(colorSpace, other.colorSpace);
    swap(description, other.description);
    swap(fileNote, other.fileNote);
    swap(whiteLevel, other.whiteLevel);
    swap(gamma, other.gamma);
    swap(selection, other.selection);
    swap(sourceWhiteLevel, other.sourceWhiteLevel);
    swap(pixelSize, other.pixelSize);
    swap(unsavedResult, other.unsavedResult);
}

void Image::CopyFieldsFrom(const Image& other)
{
    channels = other.channels;
    colorSpace = other.colorSpace;
    description = other.description;
    fileNote = other.fileNote;
    whiteLevel = other.whiteLevel;
    gamma = other.gamma;
    selection = other.selection;
    sourceWhiteLevel = other.sourceWhiteLevel;
    pixelSize = other.pixelSize;
    unsavedResult = other.unsavedResult;
}

// The record is little-endian; this program only runs on little-endian hosts,
// so values are written as they lie in memory.
static_assert(sizeof(int) == 4 && sizeof(double) == 8 && sizeof(ComplexFlt) == 8,
              "the image record assumes 4-byte ints and 8-byte doubles");

namespace image_detail {

bool ReadExact(ByteStream* stream, void* buffer, std::size_t count)
{
    return stream->Read(buffer, count) == count;
}

void WriteHeader(ByteStream* stream, int colorSpace, double whiteLevel)
{
    stream->Write(&colorSpace, 4);
    stream->Write(&whiteLevel, 8);
}

bool ReadHeader(ByteStream* stream, int& colorSpace, double& whiteLevel)
{
    return ReadExact(stream, &colorSpace, 4) && ReadExact(stream, &whiteLevel, 8);
}

template <class T> void WriteChannel(ByteStream* stream, const Array2D<T>& a)
{
    stream->Write(&a.width, 4);
    stream->Write(&a.height, 4);
    for (int y = 0; y < a.height; ++y) stream->Write(a.rows[y], std::size_t(a.width) * sizeof(T));
}

// Checks the claimed extents against the stream and the memory before allocating. A failure part
// way through the rows leaves `a` resized and partly filled, so callers pass a scratch array, as
// Layers does.
template <class T> bool ReadChannel(ByteStream* stream, Array2D<T>& a)
{
    int w = 0, h = 0;
    if (!ReadExact(stream, &w, 4) || !ReadExact(stream, &h, 4)) return false;
    // An empty channel is 0 x 0; 0 x h would still cost a table of h rows
    // without a single sample in the stream to justify it.
    if (w < 0 || h < 0 || (w == 0) != (h == 0)) return false;
    const std::uint64_t bytes = std::uint64_t(w) * std::uint64_t(h) * sizeof(T);
    const std::uint64_t rowTable = std::uint64_t(h) * sizeof(T*);
    // Never allocate for samples the stream cannot hold, nor more than the
    // machine can give (a stream of unknown length could claim anything).
    const std::int64_t remaining = stream->Remaining();
    // A negative count means the length is unknown; this test is then skipped and the memory limit
    // below decides alone.
    if (remaining >= 0 && bytes > std::uint64_t(remaining)) return false;
    if (bytes + rowTable > AvailableMemoryBytes() / 2) return false;
    a.Resize(w, h);
    for (int y = 0; y < h; ++y)
        if (!ReadExact(stream, a.rows[y], std::size_t(w) * sizeof(T))) return false;
    return true;
}

// The bodies of both templates are here, not in the header, so another sample type needs its own
// pair of lines to link.
template void WriteChannel(ByteStream*, const Array2D<int>&);
template void WriteChannel(ByteStream*, const Array2D<float>&);
template void WriteChannel(ByteStream*, const Array2D<ComplexFlt>&);
template bool ReadChannel(ByteStream*, Array2D<int>&);
template bool ReadChannel(ByteStream*, Array2D<float>&);
template bool ReadChannel(ByteStream*, Array2D<ComplexFlt>&);

}  // namespace image_detail
