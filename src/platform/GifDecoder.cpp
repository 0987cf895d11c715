#include "platform/GifDecoder.h"

#include "platform/Picture.h"

#include <algorithm>
#include <cstdint>
#include <gif_lib.h>
#include <sys/stat.h>
#include <vector>

namespace {

// LZW codes are at most 12 bits and each stands for at most one entry of a
// 4096-entry table, so one byte of data gives at most 4096 * 8 / 12 pixels;
// frames claiming more than that are refused before anything is allocated.
constexpr std::uint64_t kMostPixelsPerByte = 2731;

// Owns what one decode holds, so every way out releases it.
struct GifReading {
    GifFileType* gif = nullptr;
    ~GifReading()
    {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};

// The first frame's palette indices, its place on the screen and its colours.
struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    int transparent = NO_TRANSPARENT_COLOR;
    std::vector<GifPixelType> indices;
    const ColorMapObject* colours = nullptr;
};

[[noreturn]] void Refuse(const std::string& fileName, int error)
{
    if (error == D_GIF_ERR_READ_FAILED || error == D_GIF_ERR_EOF_TOO_SOON)
        throw DamagedPictureError(fileName, "the file ends before its first frame is complete");
    const char* words = GifErrorString(error);
    throw DamagedPictureError(fileName, words ? words : "the GIF library cannot read it");
}

// Reads the records up to the first frame, keeping its transparent colour.
void ReadToFirstFrame(GifFileType* gif, const std::string& fileName, GifFrame& frame)
{
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) Refuse(fileName, gif->Error);
        if (record == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) Refuse(fileName, gif->Error);
            return;
        }
        if (record == TERMINATE_RECORD_TYPE)
            throw DamagedPictureError(fileName, "the GIF file ends before its first frame");
        if (record != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) Refuse(fileName, gif->Error);
        GraphicsControlBlock control;
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 &&
            DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
            frame.transparent = control.TransparentColor;
        while (block)
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) Refuse(fileName, gif->Error);
    }
}

void ReadFrame(GifFileType* gif, const std::string& fileName, std::uint64_t fileBytes,
               GifFrame& frame)
{
    const GifImageDesc& image = gif->Image;
    frame.left = image.Left, frame.top = image.Top;
    frame.width = image.Width, frame.height = image.Height;
    frame.colours = image.ColorMap ? image.ColorMap : gif->SColorMap;
    if (!frame.colours) throw DamagedPictureError(fileName, "the GIF frame has no colour table");
    const std::uint64_t pixels = std::uint64_t(frame.width) * std::uint64_t(frame.height);
    if (pixels > fileBytes * kMostPixelsPerByte)
        throw DamagedPictureError(
            fileName, "its first frame claims " + std::to_string(frame.width) + " x " +
                          std::to_string(frame.height) + " pixels, more than the file can hold");
    if (pixels == 0) throw DamagedPictureError(fileName, "its first frame has no pixels");
    frame.indices.resize(pixels);
    // Interlaced frames store every eighth row from 0, every eighth from 4,
    // every fourth from 2, then every second from 1.
    static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    const int passes = image.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = image.Interlace ? kStart[pass] : 0; y < frame.height;
             y += image.Interlace ? kStep[pass] : 1)
            if (DGifGetLine(gif, &frame.indices[std::size_t(y) * std::size_t(frame.width)],
                            frame.width) == GIF_ERROR)
                Refuse(fileName, gif->Error);
}

// Colour of a palette index, transparent ones and those beyond the palette
// as white and black.
void ColourOf(const GifFrame& frame, int index, int& r, int& g, int& b)
{
    if (index == frame.transparent) {
        r = g = b = 255;
    } else if (index >= frame.colours->ColorCount) {
        r = g = b = 0;
    } else {
        const GifColorType& c = frame.colours->Colors[index];
        r = c.Red, g = c.Green, b = c.Blue;
    }
}

void Paint(const GifFrame& frame, int background, DecodedPicture& picture)
{
    int r = 255, g = 255, b = 255;
    if (background >= 0) ColourOf(frame, background, r, g, b);
    const int width = picture.channel[0].width;
    const int height = picture.channel[0].height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.channel[0][y][x] = r, picture.channel[1][y][x] = g,
            picture.channel[2][y][x] = b;
    const int right = std::min(width, frame.left + frame.width);
    const int bottom = std::min(height, frame.top + frame.height);
    for (int y = frame.top; y < bottom; ++y) {
        const GifPixelType* in = &frame.indices[std::size_t(y - frame.top) * frame.width];
        for (int x = frame.left; x < right; ++x)
            ColourOf(frame, in[x - frame.left], picture.channel[0][y][x], picture.channel[1][y][x],
                     picture.channel[2][y][x]);
    }
}

}  // namespace

void DecodeGifPicture(const std::string& fileName, DecodedPicture& picture)
{
    struct stat status;
    const std::uint64_t fileBytes = stat(fileName.c_str(), &status) == 0 ? status.st_size : 0;
    GifReading reading;
    int error = 0;
    reading.gif = DGifOpenFileName(fileName.c_str(), &error);
    if (!reading.gif) Refuse(fileName, error);
    GifFileType* gif = reading.gif;
    GifFrame frame;
    ReadToFirstFrame(gif, fileName, frame);
    ReadFrame(gif, fileName, fileBytes, frame);
    // A screen of no size is taken as the frame's own.
    const int width = gif->SWidth > 0 ? gif->SWidth : frame.left + frame.width;
    const int height = gif->SHeight > 0 ? gif->SHeight : frame.top + frame.height;
    Picture::RefuseWhenTooLarge(fileName, width, height);
    DecodedPicture decoded;
    for (Array2D<int>& channel : decoded.channel) channel.ResizeForOverwrite(width, height);
    Paint(frame, gif->SColorMap ? gif->SBackGroundColor : -1, decoded);
    for (int c = 0; c < 3; ++c) picture.channel[c].Swap(decoded.channel[c]);
    picture.channels = 3;
    picture.bitsPerSample = 8;
}
