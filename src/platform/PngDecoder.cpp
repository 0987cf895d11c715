#include "platform/PngDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <vector>

namespace {

// Owns what one decode holds, so every way out releases it.
struct PngReading {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<unsigned char> row;

    ~PngReading()
    {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file) std::fclose(file);
    }
};

void IgnoreWarning(png_structp, png_const_charp) {}

// Errors end the decode quietly; the general decoder words them for the user.
[[noreturn]] void JumpBack(png_structp png, png_const_charp) { png_longjmp(png, 1); }

bool HasPngSignature(std::FILE* file)
{
    png_byte signature[8];
    return std::fread(signature, 1, sizeof signature, file) == sizeof signature &&
           png_sig_cmp(signature, 0, sizeof signature) == 0;
}

// Asks the library for 8-bit RGBA rows whatever the file stores; returns
// false for the kinds left to the general decoder.
bool RequestRgbaRows(png_structp png, png_infop info)
{
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    if (depth > 8 || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) return false;
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == std::size_t(png_get_image_width(png, info)) * 4;
}

// Splits one RGBA row into the channels; returns the AND of its alphas.
unsigned SplitRow(const unsigned char* rgba, int width, int* r, int* g, int* b)
{
    unsigned alpha = 0xff;
    for (int x = 0; x < width; ++x, rgba += 4) {
        r[x] = rgba[0];
        g[x] = rgba[1];
        b[x] = rgba[2];
        alpha &= rgba[3];
    }
    return alpha;
}

// The library reports errors by jumping back here, so this function holds
// nothing that needs destroying: everything lives in `reading` and `planes`.
bool ReadRows(PngReading& reading, std::uint64_t maxPixels, Array2D<int> (&planes)[3])
{
    png_structp png = reading.png;
    png_infop info = reading.info;
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, reading.file);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (std::uint64_t(width) * height > maxPixels || !RequestRgbaRows(png, info)) return false;
    reading.row.resize(std::size_t(width) * 4);
    for (Array2D<int>& plane : planes) plane.Resize(int(width), int(height));
    unsigned alpha = 0xff;
    for (int y = 0; y < int(height); ++y) {
        png_read_row(png, reading.row.data(), nullptr);
        alpha &= SplitRow(reading.row.data(), int(width), planes[0][y], planes[1][y], planes[2][y]);
    }
    // Transparent pixels are shown over a background, as the general
    // decoder does it.
    return alpha == 0xff;
}

}  // namespace

bool DecodePngChannels(const std::string& fileName, std::uint64_t maxPixels, Array2D<int>& red,
                       Array2D<int>& green, Array2D<int>& blue)
{
    PngReading reading;
    reading.file = std::fopen(fileName.c_str(), "rb");
    if (!reading.file || !HasPngSignature(reading.file)) return false;
    reading.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpBack, IgnoreWarning);
    if (!reading.png) return false;
    reading.info = png_create_info_struct(reading.png);
    if (!reading.info) return false;
    Array2D<int> planes[3];
    if (!ReadRows(reading, maxPixels, planes)) return false;
    red.Swap(planes[0]);
    green.Swap(planes[1]);
    blue.Swap(planes[2]);
    return true;
}
