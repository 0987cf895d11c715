// Pictures whose data is missing, cut short or not what their name says are
// refused before they cost memory; pictures at the edges of what is valid
// (a tall strip, a small frame on a large screen, rows stored top-down, a
// camera's orientation) still read their true values.
#include "fileio/picturetools.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <string>
#include <sys/resource.h>
#include <tuple>
#include <utility>
#include <vector>
#include <zlib.h>

namespace {

using Bytes = std::string;

void PutLittle(Bytes& bytes, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i) bytes += char(value >> (8 * i) & 0xff);
}

void PutBig(Bytes& bytes, std::uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) bytes += char(value >> (8 * i) & 0xff);
}

// A BMP claiming width x height (negative: top-down) holding `data`, after
// the palette when one is given.
Bytes Bmp(int width, int height, const Bytes& data, int bits = 24, const Bytes& palette = "")
{
    Bytes bytes = "BM";
    const std::uint32_t dataOffset = std::uint32_t(54 + palette.size());
    PutLittle(bytes, std::uint32_t(dataOffset + data.size()), 4);
    PutLittle(bytes, 0, 4);
    PutLittle(bytes, dataOffset, 4);
    for (std::uint32_t v : {40u, std::uint32_t(width), std::uint32_t(height)})
        PutLittle(bytes, v, 4);
    PutLittle(bytes, 1, 2);  // planes
    PutLittle(bytes, bits, 2);
    for (int i = 0; i < 6; ++i) PutLittle(bytes, i == 4 ? std::uint32_t(palette.size() / 4) : 0, 4);
    return bytes + palette + data;
}

// A GIF whose screen and first frame are given, with a two-colour palette
// (red, blue) and these LZW bytes (code size 2) as the frame's data.
Bytes Gif(int screenW, int screenH, int left, int top, int frameW, int frameH, const Bytes& lzw)
{
    Bytes bytes = "GIF89a";
    PutLittle(bytes, screenW, 2);
    PutLittle(bytes, screenH, 2);
    bytes += Bytes("\x80\x01\x00\xff\x00\x00\x00\x00\xff", 9);  // background blue
    bytes += ',';
    for (int v : {left, top, frameW, frameH}) PutLittle(bytes, v, 2);
    bytes += Bytes("\x00\x02", 2) + char(lzw.size()) + lzw + Bytes("\x00;", 2);
    return bytes;
}
// Clear, pixel 0, end: one red pixel.
const Bytes kOnePixel("\x44\x01", 2);

Bytes NoisyJpeg()
{
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) image.setPixel(x, y, qRgb(x * 4, (x * y) & 0xff, y * 37));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "jpeg", 90));
    return bytes.toStdString();
}

// The JPEG's headers only, its frame claiming 9994 x 9994 pixels.
Bytes HeaderOnlyJpeg()
{
    Bytes bytes = NoisyJpeg();
    const std::size_t frame = bytes.find("\xff\xc0");
    const std::size_t scan = bytes.find("\xff\xda");
    bytes.replace(frame + 5, 4, "\x27\x0a\x27\x0a");
    const std::size_t scanEnd =
        scan + 2 + (std::uint8_t(bytes[scan + 2]) << 8 | std::uint8_t(bytes[scan + 3]));
    return bytes.substr(0, scanEnd) + "\xff\xd9";
}

// The JPEG with an EXIF block saying the camera was turned: orientation 6,
// the stored picture is shown turned a quarter clockwise.
Bytes TurnedJpeg(const Bytes& jpeg)
{
    Bytes exif("Exif\0\0MM\0*", 10);
    PutBig(exif, 8, 4);
    PutBig(exif, 1, 2);
    for (std::uint32_t v : {0x0112u, 3u}) PutBig(exif, v, 2);
    PutBig(exif, 1, 4);
    PutBig(exif, 6, 2);
    exif += Bytes(6, '\0');  // the value's padding, then no further directory
    Bytes marker = "\xff\xe1";
    PutBig(marker, std::uint32_t(exif.size() + 2), 2);
    return jpeg.substr(0, 2) + marker + exif + jpeg.substr(2);
}

// A grey PNG one pixel wide, each row's value its index modulo 251.
Bytes TallGreyPng(std::uint32_t height)
{
    Bytes raw;
    for (std::uint32_t y = 0; y < height; ++y) raw += Bytes(1, '\0') + char(y % 251);
    uLongf packedSize = compressBound(uLong(raw.size()));
    Bytes packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(&packed[0]), &packedSize,
             reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
    packed.resize(packedSize);
    auto chunk = [](const char* type, const Bytes& data) {
        Bytes out;
        PutBig(out, std::uint32_t(data.size()), 4);
        const Bytes body = type + data;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
        out += body;
        PutBig(out, std::uint32_t(crc), 4);
        return out;
    };
    Bytes header;
    PutBig(header, 1, 4);
    PutBig(header, height, 4);
    header += Bytes("\x08\x00\x00\x00\x00", 5);
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

void WriteTallGreyTiff(const std::string& path, std::uint32_t height)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<unsigned char> samples(height);
    for (std::uint32_t y = 0; y < height; ++y) samples[y] = static_cast<unsigned char>(y % 251);
    ASSERT_GE(TIFFWriteEncodedStrip(tif, 0, samples.data(), tmsize_t(height)), 0);
    TIFFClose(tif);
}

long PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class Pictures : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const Bytes& bytes) const
    {
        const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), qint64(bytes.size()));
        return path;
    }
    std::string Path(const std::string& name) const
    {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }
    QTemporaryDir dir_;
};

}  // namespace

TEST_F(Pictures, MissingDataIsRefusedAsDamageBeforeItCostsMemory)
{
    const Bytes jpeg = NoisyJpeg();
    Bytes sizeless = Bmp(5, 3, Bytes(48, '\0'));
    sizeless[14] = 0;  // the information header's own size
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {"half.jpg", jpeg.substr(0, jpeg.size() / 2), "incomplete: Premature end of JPEG file."},
        {"headers.jpg", HeaderOnlyJpeg(), "the picture is damaged or incomplete: "},
        // 8000 x 8000 pixels cannot come out of a few bytes of LZW data.
        {"onepixel.gif", Gif(8000, 8000, 0, 0, 8000, 8000, kOnePixel),
         "incomplete: its first frame claims 8000 x 8000 pixels"},
        // Few enough pixels for the data, but the data ends after one.
        {"short.gif", Gif(100, 100, 0, 0, 100, 100, kOnePixel),
         "incomplete: the file ends before its first frame is complete."},
        {"nosignature.gif", Bytes(44, '\x2c'), "the file is not a GIF picture"},
        {"topdown.bmp", Bmp(5, -16777208, Bytes(1, '\0')),
         "incomplete: the BMP header promises 16777208 rows of 16 bytes from byte 54, but the "
         "file ends after 55 bytes."},
        {"header.bmp", Bmp(5, 3, Bytes(48, '\0')).substr(0, 30),
         "incomplete: the file ends inside its BMP header."},
        {"sizeless.bmp", sizeless, "incomplete: its BMP header gives its own size as 0 bytes."},
        {"bottomup.bmp", Bmp(5, 100, Bytes(16 * 99, '\x7f')),
         "incomplete: the BMP header promises 100 rows of 16 bytes"},
    };
    const long startKiB = PeakResidentKiB();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedPicture picture;
        picture.channel[0].Resize(2, 1);
        const std::string path = Write(c.name, c.bytes);
        try {
            DecodePictureFile(path, picture);
            ADD_FAILURE() << "loaded";
        } catch (const PictureLoadError& e) {
            EXPECT_EQ(e.GetReason(), PictureLoadError::Reason::Damaged);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        EXPECT_EQ(picture.channel[0].width, 2);
        EXPECT_LT(PeakResidentKiB() - startKiB, 64 * 1024);
    }
}

TEST_F(Pictures, TallPicturesReadTheirLastRows)
{
    // Past 2^23 rows, and past the million rows the PNG library allows by default.
    WriteTallGreyTiff(Path("tall.tif"), 9000000);
    const std::string png = Write("tall.png", TallGreyPng(1100000));
    for (const auto& [path, height] :
         {std::make_pair(Path("tall.tif"), 9000000), std::make_pair(png, 1100000)}) {
        SCOPED_TRACE(path);
        DecodedPicture picture;
        DecodePictureFile(path, picture);
        const Array2D<int>& grey = picture.channel[0];
        ASSERT_EQ(grey.width, 1);
        ASSERT_EQ(grey.height, height);
        for (int y : {0, 8388606, 8388607, height - 1})
            if (y < height) {
                EXPECT_EQ(grey[y][0], y % 251) << "row " << y;
            }
    }
}

TEST_F(Pictures, ValidEdgesKeepTheirPixels)
{
    // A small complete frame on a large screen: the rest is background.
    DecodedPicture gif;
    DecodePictureFile(Write("frame.gif", Gif(3000, 2000, 7, 5, 1, 1, kOnePixel)), gif);
    ASSERT_EQ(gif.channel[0].width, 3000);
    ASSERT_EQ(gif.channel[0].height, 2000);
    EXPECT_EQ(std::make_tuple(gif.channel[0][5][7], gif.channel[2][5][7]), std::make_tuple(255, 0));
    EXPECT_EQ(std::make_tuple(gif.channel[0][0][0], gif.channel[2][0][0]), std::make_tuple(0, 255));

    // Rows stored top-down: the first stored row is the top one.
    Bytes rows;
    for (int y = 0; y < 3; ++y) rows += Bytes(6, char(10 * y)) + Bytes(2, '\0');
    DecodedPicture bmp;
    DecodePictureFile(Write("topdown.bmp", Bmp(2, -3, rows)), bmp);
    ASSERT_EQ(bmp.channel[0].height, 3);
    EXPECT_EQ(std::make_tuple(bmp.channel[0][0][0], bmp.channel[1][2][1]), std::make_tuple(0, 20));

    // Four bits per pixel through a palette of red, green, blue, stored
    // bottom-up, the first pixel in the high half of each byte.
    const Bytes palette("\0\0\xff\0\0\xff\0\0\xff\0\0\0", 12);
    DecodedPicture indexed;
    const Bytes indices("\x21\0\0\0\x00\x10\0\0", 8);
    DecodePictureFile(Write("palette.bmp", Bmp(3, 2, indices, 4, palette)), indexed);
    ASSERT_EQ(indexed.channel[0].width, 3);
    EXPECT_EQ(std::make_tuple(indexed.channel[0][0][0], indexed.channel[1][0][2],
                              indexed.channel[2][1][0], indexed.channel[0][1][0]),
              std::make_tuple(255, 255, 255, 0));

    // A turned camera's picture is shown upright: the stored top-left pixel
    // lands top-right.
    const Bytes jpeg = NoisyJpeg();
    DecodedPicture stored, upright;
    DecodePictureFile(Write("stored.jpg", jpeg), stored);
    DecodePictureFile(Write("turned.jpg", TurnedJpeg(jpeg)), upright);
    ASSERT_EQ(std::make_tuple(upright.channel[0].width, upright.channel[0].height),
              std::make_tuple(48, 64));
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(upright.channel[c][0][47], stored.channel[c][0][0]);
        EXPECT_EQ(upright.channel[c][63][0], stored.channel[c][47][63]);
        EXPECT_EQ(upright.channel[c][10][47 - 3], stored.channel[c][3][10]);
    }
}
