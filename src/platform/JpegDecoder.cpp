#include "platform/JpegDecoder.h"

#include "platform/Picture.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>
#include <vector>

namespace {

// The library's error manager first, so that the library's pointer to it
// leads back to the rest of this decode.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    std::string problem;
};

// Owns what one decode holds, so every way out releases it.
struct JpegReading {
    JpegErrors errors;
    jpeg_decompress_struct info;
    bool created = false;
    std::FILE* file = nullptr;
    std::vector<unsigned char> row;

    ~JpegReading()
    {
        if (created) jpeg_destroy_decompress(&info);
        if (file) std::fclose(file);
    }
};

[[noreturn]] void JumpBackWithProblem(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    errors->problem = text;
    std::longjmp(errors->jump, 1);
}

// Warnings about what the file says of itself leave its pixels intact;
// every other warning means pixels were made up.
bool HarmlessWarning(int code)
{
    return code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM || code == JWRN_BOGUS_ICC;
}

void EmitMessage(j_common_ptr info, int level)
{
    if (level < 0 && !HarmlessWarning(info->err->msg_code)) JumpBackWithProblem(info);
}

// The EXIF orientation (1 .. 8, 1 when the file has none) from the saved
// APP1 markers.
int ExifOrientation(jpeg_saved_marker_ptr marker)
{
    for (; marker; marker = marker->next) {
        const unsigned char* tiff = marker->data + 6;
        const std::size_t size = marker->data_length >= 6 ? marker->data_length - 6 : 0;
        if (marker->marker != JPEG_APP0 + 1 || size < 8 ||
            std::memcmp(marker->data, "Exif\0\0", 6) != 0)
            continue;
        const bool little = tiff[0] == 'I' && tiff[1] == 'I';
        if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) continue;
        auto u16 = [&](std::size_t at) {
            return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
        };
        auto u32 = [&](std::size_t at) {
            return std::size_t(u16(little ? at + 2 : at)) << 16 |
                   std::size_t(u16(little ? at : at + 2));
        };
        const std::size_t directory = u32(4);
        if (u16(2) != 42 || directory > size - 2) continue;
        const int entries = u16(directory);
        for (int i = 0; i < entries; ++i) {
            const std::size_t entry = directory + 2 + 12 * std::size_t(i);
            if (entry + 12 > size) break;
            if (u16(entry) != 0x0112 || u16(entry + 2) != 3) continue;
            const int orientation = u16(entry + 8);
            return orientation >= 1 && orientation <= 8 ? orientation : 1;
        }
    }
    return 1;
}

// Where the pixel (x, y) of the upright picture lies in the stored one.
void StoredPosition(int orientation, int width, int height, int x, int y, int& sx, int& sy)
{
    switch (orientation) {
    case 2:
        sx = width - 1 - x, sy = y;
        break;
    case 3:
        sx = width - 1 - x, sy = height - 1 - y;
        break;
    case 4:
        sx = x, sy = height - 1 - y;
        break;
    case 5:
        sx = y, sy = x;
        break;
    case 6:
        sx = y, sy = height - 1 - x;
        break;
    case 7:
        sx = width - 1 - y, sy = height - 1 - x;
        break;
    case 8:
        sx = width - 1 - y, sy = x;
        break;
    default:
        sx = x, sy = y;
        break;
    }
}

void TurnUpright(int orientation, DecodedPicture& picture)
{
    if (orientation == 1) return;
    const int width = picture.channel[0].width;
    const int height = picture.channel[0].height;
    const bool swapped = orientation >= 5;
    for (Array2D<int>& channel : picture.channel) {
        Array2D<int> upright;
        upright.ResizeForOverwrite(swapped ? height : width, swapped ? width : height);
        for (int y = 0; y < upright.height; ++y)
            for (int x = 0; x < upright.width; ++x) {
                int sx = 0, sy = 0;
                StoredPosition(orientation, width, height, x, y, sx, sy);
                upright[y][x] = channel[sy][sx];
            }
        channel.Swap(upright);
    }
}

// One decoded row into the channels. Four-sample rows are CMYK as Adobe
// writes it (inverted), shown as the general decoder showed it.
void SplitRow(const unsigned char* in, int components, int width, int* r, int* g, int* b)
{
    if (components == 3) {
        for (int x = 0; x < width; ++x, in += 3) r[x] = in[0], g[x] = in[1], b[x] = in[2];
        return;
    }
    for (int x = 0; x < width; ++x, in += 4) {
        const int k = in[3];
        r[x] = k * in[0] / 255, g[x] = k * in[1] / 255, b[x] = k * in[2] / 255;
    }
}

// The library reports errors by jumping back here, so this function holds
// nothing that needs destroying: everything lives in `reading` and `picture`.
bool ReadPicture(JpegReading& reading, const std::string& fileName, DecodedPicture& picture)
{
    jpeg_decompress_struct& info = reading.info;
    if (setjmp(reading.errors.jump)) return false;
    jpeg_create_decompress(&info);
    reading.created = true;
    jpeg_stdio_src(&info, reading.file);
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xffff);
    jpeg_read_header(&info, TRUE);
    // The saved markers go with the decode's memory when it finishes.
    const int orientation = ExifOrientation(info.marker_list);
    Picture::RefuseWhenTooLarge(fileName, info.image_width, info.image_height);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    const int width = int(info.output_width);
    const int height = int(info.output_height);
    const int components = info.output_components;
    reading.row.resize(std::size_t(width) * std::size_t(components));
    for (Array2D<int>& channel : picture.channel) channel.ResizeForOverwrite(width, height);
    // Rows come one by one, so a file whose data ends early is refused when
    // its data ends, before the rest of the channels is ever touched.
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        JSAMPROW row = reading.row.data();
        jpeg_read_scanlines(&info, &row, 1);
        SplitRow(row, components, width, picture.channel[0][y], picture.channel[1][y],
                 picture.channel[2][y]);
    }
    jpeg_finish_decompress(&info);
    TurnUpright(orientation, picture);
    return true;
}

}  // namespace

void DecodeJpegPicture(const std::string& fileName, DecodedPicture& picture)
{
    JpegReading reading;
    reading.file = std::fopen(fileName.c_str(), "rb");
    if (!reading.file)
        throw PictureLoadError(PictureLoadError::Reason::Unreadable, fileName,
                               "Cannot load the picture \"" + fileName +
                                   "\": the file cannot be read.");
    reading.info.err = jpeg_std_error(&reading.errors.manager);
    reading.errors.manager.error_exit = JumpBackWithProblem;
    reading.errors.manager.emit_message = EmitMessage;
    DecodedPicture decoded;
    if (!ReadPicture(reading, fileName, decoded))
        throw DamagedPictureError(fileName, reading.errors.problem);
    for (int c = 0; c < 3; ++c) picture.channel[c].Swap(decoded.channel[c]);
    picture.channels = 3;
    picture.bitsPerSample = 8;
}
