#include "platform/PngDecoder.h"

#include "base/SystemMemory.h"
#include "base/ThreadPool.h"
#include "platform/Picture.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <png.h>
#include <sys/mman.h>
#include <vector>

namespace {

// Owns what one decode holds, so every way out releases it.
struct PngReading {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<unsigned char> row;
    std::vector<unsigned char> image;  // a whole 16-bit image
    std::vector<png_bytep> rows;       // its rows
    // The library's words for the damage that ended the decode, if any.
    char damage[200] = {};

    ~PngReading()
    {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file) std::fclose(file);
    }
};

void IgnoreWarning(png_structp, png_const_charp) {}

// An error ends the decode with the library's words kept, to be said in the
// one error message rather than on the terminal.
[[noreturn]] void JumpBack(png_structp png, png_const_charp message)
{
    auto* reading = static_cast<PngReading*>(png_get_error_ptr(png));
    std::snprintf(reading->damage, sizeof reading->damage, "%s", message ? message : "");
    png_longjmp(png, 1);
}

bool HasPngSignature(std::FILE* file)
{
    png_byte signature[8];
    return std::fread(signature, 1, sizeof signature, file) == sizeof signature &&
           png_sig_cmp(signature, 0, sizeof signature) == 0;
}

// Asks the library for 8-bit rows of RGB, or of RGBA for a file with any
// transparency, whatever the file stores, every pass of an interlaced file
// combined. Returns the samples per pixel, 0 for the kinds left to the
// general decoder.
int RequestRgbRows(png_structp png, png_infop info)
{
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    if (depth > 8) return 0;
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    const bool transparent =
        (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int samples = transparent ? 4 : 3;
    const std::size_t width = png_get_image_width(png, info);
    return png_get_rowbytes(png, info) == width * std::size_t(samples) ? samples : 0;
}

// An 8-bit sample with its alpha laid over white, rounded as the general
// decoder's painter does: premultiplied, then white's share added.
inline int OverWhite(int sample, int alpha)
{
    const int scaled = sample * alpha;
    return ((scaled + (scaled >> 8) + 128) >> 8) + 255 - alpha;
}

// Splits one row into the channels: RGBA with the transparent parts over
// white, or opaque RGB as it is.
void SplitRow(const unsigned char* pixels, int samples, int width, int* r, int* g, int* b)
{
    if (samples == 3) {
        for (int x = 0; x < width; ++x, pixels += 3) {
            r[x] = pixels[0];
            g[x] = pixels[1];
            b[x] = pixels[2];
        }
        return;
    }
    for (int x = 0; x < width; ++x, pixels += 4) {
        const int a = pixels[3];
        r[x] = OverWhite(pixels[0], a);
        g[x] = OverWhite(pixels[1], a);
        b[x] = OverWhite(pixels[2], a);
    }
}

// Asks the library for 16-bit rows of the file's own channels (grey or
// colour, with alpha when the file has any transparency), every pass of an
// interlaced file combined. Returns the samples per pixel.
int Request16BitRows(png_structp png, png_infop info)
{
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int samples = png_get_channels(png, info);
    const std::size_t width = png_get_image_width(png, info);
    return png_get_rowbytes(png, info) == width * std::size_t(samples) * 2 ? samples : 0;
}

// The big-endian 16-bit samples of the image into the picture's channels,
// pixels with alpha shown over white.
void Split16BitImage(const std::vector<unsigned char>& image, int samples, int width, int height,
                     DecodedPicture& picture)
{
    const int colours = samples >= 3 ? 3 : 1;
    const bool alpha = samples > colours;
    const unsigned char* in = image.data();
    for (int c = 0; c < colours; ++c) picture.channel[c].Resize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, in += 2 * samples) {
            const int a = alpha ? in[2 * colours] << 8 | in[2 * colours + 1] : 65535;
            for (int c = 0; c < colours; ++c) {
                const int v = in[2 * c] << 8 | in[2 * c + 1];
                picture.channel[c][y][x] = alpha ? StraightOverWhite16(v, a) : v;
            }
        }
    picture.channels = colours;
    picture.bitsPerSample = 16;
}

// A 16-bit image is read whole (interlaced files fill their rows over
// several passes), then split into channels.
bool Read16BitImage(PngReading& reading, DecodedPicture& picture)
{
    png_structp png = reading.png;
    png_infop info = reading.info;
    const int samples = Request16BitRows(png, info);
    if (samples == 0) return false;
    const int width = int(png_get_image_width(png, info));
    const int height = int(png_get_image_height(png, info));
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    reading.image.resize(rowBytes * std::size_t(height));
    reading.rows.resize(std::size_t(height));
    for (int y = 0; y < height; ++y)
        reading.rows[std::size_t(y)] = &reading.image[rowBytes * std::size_t(y)];
    png_read_image(png, reading.rows.data());
    Split16BitImage(reading.image, samples, width, height, picture);
    return true;
}

// Fresh channels are made writable on every core before the decode, which
// runs on one, writes into them: a large picture's blocks cost the decode
// a good part of its time in page faults otherwise, and a machine whose
// memory is lent on demand (a virtual one) takes several times as long again
// for memory not touched of late. Nothing is written, so what the system
// cannot populate is simply faulted in by the decode as before.
void PopulateForWriting(Array2D<int>& channel)
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t kPage = 4096;
    constexpr std::size_t kPiece = std::size_t(8) << 20;
    const auto first = (reinterpret_cast<std::uintptr_t>(channel.data) + kPage - 1) & ~(kPage - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(channel.data + channel.ElementCount());
    if (end <= first + kPiece) return;
    const int pieces = int((end - first + kPiece - 1) / kPiece);
    ParallelFor(pieces, 1, [&](int begin, int stop) {
        const std::uintptr_t from = first + std::uintptr_t(begin) * kPiece;
        const std::uintptr_t to =
            std::min(end, first + std::uintptr_t(stop) * kPiece) & ~(kPage - 1);
        if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    });
#else
    (void)channel;
#endif
}

// Rows are read one by one, or, for an interlaced file, whose rows fill over
// several passes, all together first.
bool Read8BitRows(PngReading& reading, DecodedPicture& picture)
{
    png_structp png = reading.png;
    png_infop info = reading.info;
    const int samples = RequestRgbRows(png, info);
    if (samples == 0) return false;
    const int width = int(png_get_image_width(png, info));
    const int height = int(png_get_image_height(png, info));
    const std::size_t rowBytes = std::size_t(width) * std::size_t(samples);
    for (Array2D<int>& plane : picture.channel) {
        plane.ResizeForOverwrite(width, height);
        PopulateForWriting(plane);
    }
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (interlaced) {
        reading.image.resize(rowBytes * std::size_t(height));
        reading.rows.resize(std::size_t(height));
        for (int y = 0; y < height; ++y)
            reading.rows[std::size_t(y)] = &reading.image[rowBytes * std::size_t(y)];
        png_read_image(png, reading.rows.data());
    } else {
        reading.row.resize(rowBytes);
    }
    for (int y = 0; y < height; ++y) {
        unsigned char* row = interlaced ? reading.rows[std::size_t(y)] : reading.row.data();
        if (!interlaced) png_read_row(png, row, nullptr);
        SplitRow(row, samples, width, picture.channel[0][y], picture.channel[1][y],
                 picture.channel[2][y]);
    }
    picture.channels = 3;
    picture.bitsPerSample = 8;
    return true;
}

// The size of a pixel as the file's physical-dimensions chunk gives it, in
// pixels per metre; a chunk in no unit (an aspect ratio only) says nothing.
PixelSize ReadPixelSize(png_structp png, png_infop info)
{
    png_uint_32 xPerMetre = 0, yPerMetre = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    if (png_get_pHYs(png, info, &xPerMetre, &yPerMetre, &unit) == 0 ||
        unit != PNG_RESOLUTION_METER || xPerMetre == 0 || yPerMetre == 0)
        return PixelSize();
    return PixelSizeFromMetres(1.0 / xPerMetre, 1.0 / yPerMetre);
}

// The library reports errors by jumping back here, so this function holds
// nothing that needs destroying: everything lives in `reading` and `picture`.
bool ReadPicture(PngReading& reading, std::uint64_t maxPixels, DecodedPicture& picture)
{
    png_structp png = reading.png;
    png_infop info = reading.info;
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, reading.file);
    png_set_sig_bytes(png, 8);
    // The library's own default refuses more than a million rows or columns;
    // the pixel bound below is the one that counts, and says why in words.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (std::uint64_t(width) * height > maxPixels) return false;
    // The three channels, from the budget that pictures opened side by side
    // share; the general decoder says why when they do not fit.
    if (!ReserveJobMemory(std::uint64_t(width) * height * 3 * sizeof(int))) return false;
    picture.pixelSize = ReadPixelSize(png, info);
    if (png_get_bit_depth(png, info) == 16) return Read16BitImage(reading, picture);
    return Read8BitRows(reading, picture);
}

}  // namespace

bool DecodePngPicture(const std::string& fileName, std::uint64_t maxPixels, DecodedPicture& picture)
{
    PngReading reading;
    reading.file = std::fopen(fileName.c_str(), "rb");
    if (!reading.file || !HasPngSignature(reading.file)) return false;
    reading.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, JumpBack, IgnoreWarning);
    if (!reading.png) return false;
    reading.info = png_create_info_struct(reading.png);
    if (!reading.info) return false;
    DecodedPicture decoded;
    if (!ReadPicture(reading, maxPixels, decoded)) {
        // A file that is a PNG but whose data the library cannot read is
        // damaged; handing it on would only have it read, and fail, again.
        if (reading.damage[0]) throw DamagedPictureError(fileName, reading.damage);
        return false;
    }
    for (int c = 0; c < 3; ++c) picture.channel[c].Swap(decoded.channel[c]);
    picture.channels = decoded.channels;
    picture.pixelSize = decoded.pixelSize;
    picture.bitsPerSample = decoded.bitsPerSample;
    return true;
}
