// The banded PNG writer against two independent decoders: every layout and
// awkward size comes back pixel for pixel, whatever the level and the number
// of threads.
#include "fileio/PngWriter.h"
#include "fileio/AtomicFile.h"

#include <QImage>
#include <QTemporaryDir>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <png.h>
#include <stdexcept>
#include <vector>
#include <zlib.h>

namespace {

// One picture to encode: its size, its memory layout and the level handed to EncodePng. Cases are
// written as positional braces, so the order of the fields matters.
struct Case {
    int width;
    int height;
    PngSamples samples;
    int level;
};

// Bytes one pixel takes in memory, not in the file: Xrgb32 takes 4 here, but its unused byte is
// not written, so the file holds 3.
int BytesPerPixel(PngSamples samples)
{
    switch (samples) {
    case PngSamples::Grey8:
        return 1;
    case PngSamples::Rgb8:
        return 3;
    case PngSamples::Grey16:
        return 2;
    case PngSamples::Rgb16:
        return 6;
    case PngSamples::Xrgb32:
        return 4;
    }
    return 0;
}

// A gradient with noise on it, so that every filter type wins somewhere;
// rows padded past their pixels to check the stride is honoured.
struct Fixture {
    // Owns the memory that pixels points into. Moving a Fixture keeps the vector's buffer and so
    // the pointer; a copy would still point into the original's buffer.
    std::vector<unsigned char> bytes;
    PngPixels pixels;
};

Fixture MakePicture(const Case& c)
{
    Fixture f;
    // Five spare bytes a row make the stride odd for the 2-, 4- and 6-byte layouts, so later rows
    // are not aligned for 16- or 32-bit reads; Sample copies with memcpy for that reason.
    const std::ptrdiff_t stride = std::ptrdiff_t(c.width) * BytesPerPixel(c.samples) + 5;
    // The padding keeps 0xee, so a writer that took rows as contiguous would put these bytes into
    // the picture and fail the comparison.
    f.bytes.assign(std::size_t(stride) * std::size_t(c.height), 0xee);
    // A fixed seed gives the same noise on each run; the unsigned arithmetic wraps by definition.
    std::uint32_t state = 7;
    for (int y = 0; y < c.height; ++y)
        for (std::ptrdiff_t i = 0; i < stride - 5; ++i) {
            state = state * 1664525u + 1013904223u;
            const int smooth = int(i) + 3 * y;
            // Every third row is noise from the generator's top byte; the two rows after it are a
            // ramp that rises by 1 per byte and 3 per row, wrapping at 256.
            f.bytes[std::size_t(y * stride + i)] =
                static_cast<unsigned char>((y % 3 == 0 ? int(state >> 24) : smooth) & 0xff);
        }
    if (c.samples == PngSamples::Xrgb32)  // the unused byte holds 0xff, as in a QImage
        for (std::size_t p = 3; p < f.bytes.size(); p += 4) f.bytes[p] = 0xff;
    f.pixels = {c.width, c.height, c.samples, f.bytes.data(), stride};
    return f;
}

// Pixel (x, y) channel k as written: 16-bit samples read natively.
unsigned Sample(const PngPixels& p, int x, int y, int k)
{
    const unsigned char* row = p.firstRow + std::ptrdiff_t(y) * p.rowStride;
    switch (p.samples) {
    case PngSamples::Grey8:
    case PngSamples::Rgb8:
        // x * channels + k steps through interleaved samples: in Rgb8, pixel 2 channel 1 is byte 2
        // * 3 + 1 = 7.
        return row[std::size_t(x * (p.samples == PngSamples::Grey8 ? 1 : 3) + k)];
    case PngSamples::Grey16:
    case PngSamples::Rgb16: {
        std::uint16_t v;
        std::memcpy(&v, row + 2 * (x * (p.samples == PngSamples::Grey16 ? 1 : 3) + k), 2);
        return v;
    }
    case PngSamples::Xrgb32: {
        std::uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        // Channel 0 is bits 16 to 23, 1 is bits 8 to 15, 2 is bits 0 to 7: 0xff112233 gives 0x11,
        // 0x22, 0x33, and the top byte is never returned.
        return (v >> (16 - 8 * k)) & 0xff;
    }
    }
    return 0;
}

int ChannelsOf(PngSamples s) { return s == PngSamples::Grey8 || s == PngSamples::Grey16 ? 1 : 3; }
bool Wide(PngSamples s) { return s == PngSamples::Grey16 || s == PngSamples::Rgb16; }

struct Decoded {
    int width = 0, height = 0, bitDepth = 0, channels = 0;
    std::vector<std::vector<unsigned char>> rows;  // as in the file: 16 bits big-endian
};

// libpng's full reader, no transformations; its CRC and Adler-32 checks are on.
Decoded DecodeWithLibpng(const std::vector<unsigned char>& file)
{
    struct Source {
        const std::vector<unsigned char>* file;
        std::size_t at;
    } source{&file, 0};
    // With no error handlers given, libpng reports an error by longjmp to the setjmp below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Constructed before setjmp, so that a longjmp does not skip its construction or destruction.
    Decoded out;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("libpng rejected the file");
    }
    // Serves libpng's reads from memory. A request past the end goes through png_error, so a
    // truncated file ends in the exception above instead of a read beyond the vector.
    png_set_read_fn(png, &source, [](png_structp p, png_bytep data, png_size_t length) {
        auto* s = static_cast<Source*>(png_get_io_ptr(p));
        if (s->at + length > s->file->size()) png_error(p, "past the end");
        std::memcpy(data, s->file->data() + s->at, length);
        s->at += length;
    });
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    out.width = int(png_get_image_width(png, info));
    out.height = int(png_get_image_height(png, info));
    out.bitDepth = png_get_bit_depth(png, info);
    out.channels = png_get_channels(png, info);
    png_bytepp rows = png_get_rows(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    // The rows belong to the info struct and are freed with it, so they are copied before the
    // destroy call.
    for (int y = 0; y < out.height; ++y) out.rows.emplace_back(rows[y], rows[y] + rowBytes);
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

void ExpectLibpngPixels(const std::vector<unsigned char>& file, const PngPixels& p)
{
    const Decoded d = DecodeWithLibpng(file);
    ASSERT_EQ(d.width, p.width);
    ASSERT_EQ(d.height, p.height);
    // Depth and channel count are settled before any pixel is read, because the index arithmetic
    // below relies on both to stay inside a row.
    ASSERT_EQ(d.bitDepth, Wide(p.samples) ? 16 : 8);
    ASSERT_EQ(d.channels, ChannelsOf(p.samples));
    const int n = ChannelsOf(p.samples);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int k = 0; k < n; ++k) {
                const std::size_t i = std::size_t(x * n + k);
                // Wide samples are joined high byte first: 0x12 then 0x34 gives 0x1234, comparable
                // with the native value from Sample.
                const unsigned got = Wide(p.samples) ? unsigned(d.rows[std::size_t(y)][2 * i] << 8 |
                                                                d.rows[std::size_t(y)][2 * i + 1])
                                                     : d.rows[std::size_t(y)][i];
                ASSERT_EQ(got, Sample(p, x, y, k)) << x << "," << y << " channel " << k;
            }
}

void ExpectQtPixels(const std::vector<unsigned char>& file, const PngPixels& p)
{
    QImage image;
    ASSERT_TRUE(image.loadFromData(file.data(), int(file.size()), "PNG"));
    ASSERT_EQ(image.width(), p.width);
    ASSERT_EQ(image.height(), p.height);
    // One 16-bit-per-channel format for all layouts lets the same loop check grey and colour,
    // narrow and wide.
    const QImage rgb = image.convertToFormat(QImage::Format_RGBX64);
    const int n = ChannelsOf(p.samples);
    for (int y = 0; y < p.height; ++y) {
        const auto* row = reinterpret_cast<const QRgba64*>(rgb.constScanLine(y));
        for (int x = 0; x < p.width; ++x) {
            const unsigned got[3] = {row[x].red(), row[x].green(), row[x].blue()};
            for (int k = 0; k < 3; ++k) {
                const unsigned want = Sample(p, x, y, n == 1 ? 0 : k);
                // An 8-bit value widens to 16 bits by repeating its byte, which is a product with
                // 257: 0x12 becomes 0x1212 and 255 becomes 65535. A grey file must give its one
                // sample in all three channels.
                ASSERT_EQ(got[k], Wide(p.samples) ? want : want * 257u) << x << "," << y;
            }
        }
    }
}

std::uint32_t BigEndian32(const unsigned char* p)
{
    // Each of the upper bytes is widened before its shift; as a plain int, a first byte of 128 or
    // more would overflow when shifted by 24.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Decoders may stop once they have every row, before the stream's Adler-32;
// zlib itself checks the whole joined stream, and every chunk's CRC is
// checked here.
void ExpectSoundStream(const std::vector<unsigned char>& file, std::size_t filteredBytes)
{
    std::vector<unsigned char> data;
    // Starts behind the 8-byte signature. A chunk is 4 bytes of length, 4 of type, the data and 4
    // of CRC, hence the 12.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = BigEndian32(&file[at]);
        ASSERT_LE(at + 12 + length, file.size());
        // The CRC covers the type and the data but not the length field, so it starts at offset 4
        // and runs over length + 4 bytes.
        const uLong crc = crc32(0, &file[at + 4], uInt(length + 4));
        ASSERT_EQ(BigEndian32(&file[at + 8 + length]), crc) << "chunk at " << at;
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0)
            data.insert(data.end(), &file[at + 8], &file[at + 8] + length);
        at += 12 + length;
    }
    // One byte of room more than expected: a stream one byte too long then shows as a wrong size,
    // and a longer one makes uncompress fail.
    std::vector<unsigned char> raw(filteredBytes + 1);
    uLongf size = uLongf(raw.size());
    ASSERT_EQ(uncompress(raw.data(), &size, data.data(), uLong(data.size())), Z_OK);
    EXPECT_EQ(size, filteredBytes);
}

TEST(PngWriter, DecodesToThePixelsWrittenWithEveryThreadCount)
{
    // Bands hold about 256 KiB of rows: most of these pictures have several,
    // and a last band shorter than the others.
    const Case cases[] = {
        {1, 1, PngSamples::Rgb8, 6},        {1, 1, PngSamples::Grey16, 6},
        {7, 3, PngSamples::Grey8, 1},       {33, 9, PngSamples::Rgb16, 9},
        {1001, 777, PngSamples::Rgb8, 2},   {4097, 130, PngSamples::Grey8, 6},
        {255, 2049, PngSamples::Xrgb32, 1}, {513, 301, PngSamples::Rgb16, 4},
        {3, 100003, PngSamples::Grey16, 2}, {333, 555, PngSamples::Rgb8, 0},
        {100000, 3, PngSamples::Xrgb32, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " layout "
                                        << int(c.samples) << " level " << c.level);
        const Fixture f = MakePicture(c);
        // The single-threaded file is the reference. The other call must match it byte for byte,
        // so decoding this one covers both.
        const std::vector<unsigned char> one = EncodePng(f.pixels, c.level, 1);
        EXPECT_EQ(EncodePng(f.pixels, c.level, 0), one);
        const int fileBytesPerPixel =
            c.samples == PngSamples::Xrgb32 ? 3 : BytesPerPixel(c.samples);
        // Each row in the stream is led by one filter-type byte: 7 x 3 Grey8 makes 3 * (7 + 1) =
        // 24 bytes.
        ExpectSoundStream(one,
                          std::size_t(c.height) * (std::size_t(c.width) * fileBytesPerPixel + 1));
        ExpectLibpngPixels(one, f.pixels);
        ExpectQtPixels(one, f.pixels);
    }
}

TEST(PngWriter, RefusesWhatNoFileCanHoldAndReportsAFailedSave)
{
    const Fixture f = MakePicture({4, 4, PngSamples::Rgb8, 6});
    // Still points at valid pixels, so only the zero height can be the reason for the refusal.
    PngPixels empty = f.pixels;
    empty.height = 0;
    EXPECT_THROW(EncodePng(empty), std::invalid_argument);
    EXPECT_THROW(EncodePng(f.pixels, 10), std::invalid_argument);
    // zlib itself takes -1 as its default level, but EncodePng must accept no level below 0.
    EXPECT_THROW(EncodePng(f.pixels, -1), std::invalid_argument);

    QTemporaryDir folder;
    // The temporary folder exists but no/such in it does not, so the file cannot be created.
    const std::string missing = folder.filePath("no/such/folder.png").toStdString();
    EXPECT_EQ(WritePng(missing, f.pixels), -1);
    EXPECT_FALSE(LastFileError().empty());
    const std::string name = folder.filePath("ok.png").toStdString();
    ASSERT_EQ(WritePng(name, f.pixels), 0);
    QImage back(QString::fromStdString(name));
    EXPECT_EQ(back.size(), QSize(4, 4));
}

}  // namespace
