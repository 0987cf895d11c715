// The direct PNG path against the general decoder: the same channel values
// for every kind of 8-bit PNG, and a clean decline for what it does not take.
#include "platform/PngDecoder.h"
#include "base/ThreadPool.h"
#include "fileio/picturetools.h"
#include "workspace/Workspace.h"

#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Describes one test PNG. WritePng takes the file's chunks from it and SampleAt the pixel values,
// so a test can work out what a pixel should be without reading the file. The tables fill it by
// position, so a new field belongs at the end or the existing rows change meaning.
struct PngLayout {
    const char* name;
    int colorType;
    int bitDepth;
    bool interlaced = false;
    bool transparentEntry = false;  // a tRNS chunk (palette or key colour)
    bool gamma = false;             // a gAMA chunk
    // For a palette picture this works through the tRNS chunk and so needs transparentEntry as
    // well. It then makes palette entry 0 translucent, which can cover more than one pixel.
    bool translucentPixel = false;  // one pixel with alpha below 255
    // A pHYs chunk when either is not 0.
    png_uint_32 xPerMetre = 0, yPerMetre = 0;
    int physUnit = PNG_RESOLUTION_METER;
};

constexpr int kWidth = 13;  // odd: rows of packed samples end mid-byte
constexpr int kHeight = 5;

// Counts the samples stored per pixel, not the colours shown: a palette index is a single sample,
// so palette pictures fall under the default along with plain grey.
int ChannelsOf(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

// Sample s of pixel (x, y): varied values within the bit depth; alpha
// samples are opaque except one pixel when asked.
int SampleAt(const PngLayout& layout, int x, int y, int s)
{
    const int channels = ChannelsOf(layout.colorType);
    const bool alpha = (layout.colorType & PNG_COLOR_MASK_ALPHA) && s == channels - 1;
    const int top = (1 << layout.bitDepth) - 1;
    // One third of full opacity: 85 at 8 bits and 21845 at 16 bits. Pixel (2, 1) lies inside the
    // picture, away from its edges.
    if (alpha) return layout.translucentPixel && x == 2 && y == 1 ? top / 3 : top;
    // 16-bit samples spread over the whole range, high and low bytes differing.
    const int spread = layout.bitDepth == 16 ? 257 * 13 : 1;
    // The remainder keeps the value within the bit depth. At 16 bits, grey pixel (12, 4) gives
    // (444 + 284) * 3341 = 2432248, which leaves 7416, or bytes 28 and 248. Without the spread the
    // sums stay below 1024 and the high byte would hardly vary.
    return (x * 37 + y * 71 + s * 113) * spread % (top + 1);
}

// Packs one row; samples narrower than a byte go high bits first.
std::vector<png_byte> RowOf(const PngLayout& layout, int y)
{
    const int channels = ChannelsOf(layout.colorType);
    // The bit count is rounded up to whole bytes, with two bytes to spare: 13 one-bit samples need
    // 2 bytes and get 4. The zero fill matters because narrow samples are OR-ed into place.
    std::vector<png_byte> row((kWidth * channels * layout.bitDepth + 7) / 8 + 2, 0);
    int bit = 0;
    for (int x = 0; x < kWidth; ++x)
        for (int s = 0; s < channels; ++s, bit += layout.bitDepth) {
            const int v = SampleAt(layout, x, y, s);
            if (layout.bitDepth == 16) {
                // PNG stores 16-bit samples high byte first, whatever the machine's own order.
                row[bit / 8] = png_byte(v >> 8);
                row[bit / 8 + 1] = png_byte(v);
            } else {
                // The shift counts from the top of the byte: with 4-bit samples the first moves up
                // by 4 and the second by 0. At 8 bits the shift is always 0.
                row[bit / 8] |= png_byte(v << (8 - layout.bitDepth - bit % 8));
            }
        }
    return row;
}

// Writes the picture with libpng in the order the library needs: header and optional chunks are
// set on the info struct, png_write_info puts them out, then come the rows and the end. A chunk
// set after png_write_info would not land ahead of the image data. The function returns void
// because the fatal assertion requires it.
void WritePng(const std::string& path, const PngLayout& layout)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, kWidth, kHeight, layout.bitDepth, layout.colorType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // The loop adds entries for palette pictures alone, 2 at one bit and 256 at eight. The casts
    // let the colours wrap around within a byte, so entry 40 has red 280 - 256 = 24.
    for (int i = 0; i < (1 << layout.bitDepth) && layout.colorType == PNG_COLOR_TYPE_PALETTE; ++i)
        palette.push_back({png_byte(i * 7), png_byte(255 - i * 3), png_byte(i * 5 + 11)});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (layout.transparentEntry) {
        // Palette entry 200 and grey or colour sample value 5, which the
        // pictures do not use: the chunk is there, every pixel stays opaque.
        std::vector<png_byte> alphas(palette.size(), 255);
        // A palette shorter than 201 entries has its last one made transparent instead, which is
        // entry 15 at 4 bits.
        if (!alphas.empty()) alphas[std::min<std::size_t>(200, alphas.size() - 1)] = 0;
        png_color_16 key{0, 5, 5, 5, 5};
        // Entry 0 is one the picture does use: at 8 bits, pixels (0, 0), (5, 1) and (10, 2) have
        // index 0, since 5 * 37 + 71 = 256 wraps to 0 and 10 * 37 + 2 * 71 = 512 does too.
        if (layout.colorType == PNG_COLOR_TYPE_PALETTE && layout.translucentPixel) alphas[0] = 90;
        // libpng uses the alpha list for palette pictures and the key colour for grey and RGB
        // ones, so both are passed and the list is null when there is no palette.
        png_set_tRNS(png, info, alphas.empty() ? nullptr : alphas.data(), int(alphas.size()), &key);
    }
    if (layout.gamma) png_set_gAMA(png, info, 1.0 / 1.8);
    if (layout.xPerMetre || layout.yPerMetre)
        png_set_pHYs(png, info, layout.xPerMetre, layout.yPerMetre, layout.physUnit);
    png_write_info(png, info);
    // Adam7 takes several passes. Each pass is handed the complete rows again, and libpng picks
    // out the pixels that belong to it, so RowOf need not know about interlacing.
    const int passes = layout.interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < kHeight; ++y) png_write_row(png, RowOf(layout, y).data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // libpng does not close a stream it was given through png_init_io. Closing it here also
    // flushes the data, which must happen before a test reads the file.
    std::fclose(file);
}

// The three colour planes of one decoded picture, a common form in which the results of both
// decoders can be compared.
struct Channels {
    Array2D<int> plane[3];
};

// Gives the reference values by the route through Picture: load the file, then split it into
// integer channels. A file that cannot be loaded throws PictureLoadError out of here.
Channels GeneralDecode(const std::string& path)
{
    Channels out;
    Picture picture;
    picture.LoadFromFile(path);
    PictureToInts(picture, out.plane[0], out.plane[1], out.plane[2]);
    return out;
}

// Unlike the overload for colour types, this one takes the planes out of a decoded picture. It
// swaps them instead of copying, so the picture loses its pixels and must not be compared a second
// time.
Channels ChannelsOf(DecodedPicture& picture)
{
    Channels out;
    for (int c = 0; c < 3; ++c) out.plane[c].Swap(picture.channel[c]);
    return out;
}

void ExpectSameChannels(const Channels& a, const Channels& b, const char* name)
{
    for (int c = 0; c < 3; ++c) {
        // The sizes are settled first because the loops below run over a's size and index b with
        // it. The fatal assertions also stop at the first differing pixel instead of reporting
        // each one.
        ASSERT_EQ(a.plane[c].width, b.plane[c].width) << name;
        ASSERT_EQ(a.plane[c].height, b.plane[c].height) << name;
        for (int y = 0; y < a.plane[c].height; ++y)
            for (int x = 0; x < a.plane[c].width; ++x)
                ASSERT_EQ(a.plane[c][y][x], b.plane[c][y][x])
                    << name << " channel " << c << " at " << x << "," << y;
    }
}

// About 10^12 pixels, far beyond the 65 of the small test pictures, for tests where the size limit
// should play no part.
const std::uint64_t kNoLimit = std::uint64_t(1) << 40;

TEST(PngDecoder, GivesTheGeneralDecodersValuesForEveryKindItTakes)
{
    // The rows cover the bit depths from 1 to 8, key colours, gamma, interlacing and alpha. The
    // last four have pixels that are not opaque, so there the two decoders must also agree on how
    // alpha is blended.
    const PngLayout taken[] = {
        {"grey1", PNG_COLOR_TYPE_GRAY, 1},
        {"grey2", PNG_COLOR_TYPE_GRAY, 2},
        {"grey4", PNG_COLOR_TYPE_GRAY, 4},
        {"grey8", PNG_COLOR_TYPE_GRAY, 8},
        {"grey8 key", PNG_COLOR_TYPE_GRAY, 8, false, true},
        {"grey+alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"palette1", PNG_COLOR_TYPE_PALETTE, 1},
        {"palette4", PNG_COLOR_TYPE_PALETTE, 4},
        {"palette8", PNG_COLOR_TYPE_PALETTE, 8},
        {"palette8 tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"rgb", PNG_COLOR_TYPE_RGB, 8},
        {"rgb key", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"rgb gamma", PNG_COLOR_TYPE_RGB, 8, false, false, true},
        {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"interlaced", PNG_COLOR_TYPE_RGB, 8, true},
        {"interlaced grey1", PNG_COLOR_TYPE_GRAY, 1, true},
        {"translucent rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, false, true},
        {"translucent grey+alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false, false, true},
        {"translucent palette", PNG_COLOR_TYPE_PALETTE, 8, false, true, false, true},
        {"interlaced translucent palette", PNG_COLOR_TYPE_PALETTE, 4, true, true, false, true},
    };
    QTemporaryDir dir;
    for (const PngLayout& layout : taken) {
        const std::string path = dir.filePath("p.png").toStdString();
        WritePng(path, layout);
        DecodedPicture direct;
        ASSERT_TRUE(DecodePngPicture(path, kNoLimit, direct)) << layout.name;
        // Grey and palette pictures are expanded too: at up to 8 bits per sample the result has
        // three channels, whereas a 16-bit grey file keeps one.
        EXPECT_EQ(direct.channels, 3) << layout.name;
        EXPECT_EQ(direct.bitsPerSample, 8) << layout.name;
        ExpectSameChannels(ChannelsOf(direct), GeneralDecode(path), layout.name);
    }
}

TEST(PngDecoder, PixelSizeComesFromThePhysicalDimensions)
{
    // The chunk holds pixels per metre, so a side is the reciprocal: 2000000 per metre is 0.5
    // micrometres, and 400000000 x 200000000 is 2.5 x 5 nanometres. With an unknown unit the
    // numbers give only the pixel's proportions, so no size is wanted. For 0 x 0, WritePng leaves
    // the chunk out altogether.
    struct Case {
        png_uint_32 x, y;
        int unit;
        int bitDepth;
        PixelSize want;
    } cases[] = {
        {2000000, 2000000, PNG_RESOLUTION_METER, 8, {0.5, 0.5, LengthUnit::Micrometre}},
        {400000000, 200000000, PNG_RESOLUTION_METER, 16, {2.5, 5, LengthUnit::Nanometre}},
        {3937, 3937, PNG_RESOLUTION_METER, 8, {0.254, 0.254, LengthUnit::Millimetre}},
        {2, 4, PNG_RESOLUTION_METER, 8, {0.5, 0.25, LengthUnit::Metre}},
        {3, 2, PNG_RESOLUTION_UNKNOWN, 8, PixelSize()},
        {0, 0, PNG_RESOLUTION_METER, 8, PixelSize()},
    };
    QTemporaryDir dir;
    const std::string path = dir.filePath("p.png").toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " x " << c.y << " unit " << c.unit);
        PngLayout layout{"grey", PNG_COLOR_TYPE_GRAY, c.bitDepth};
        layout.xPerMetre = c.x;
        layout.yPerMetre = c.y;
        layout.physUnit = c.unit;
        WritePng(path, layout);
        DecodedPicture picture;
        ASSERT_TRUE(DecodePngPicture(path, kNoLimit, picture));
        EXPECT_EQ(picture.pixelSize.unit, c.want.unit);
        // Whole pixels per metre cannot express each size exactly: 3937 per metre is 0.2540005
        // millimetres, not 0.254, so a relative error of one in a thousand is allowed.
        EXPECT_NEAR(picture.pixelSize.x, c.want.x, 1e-3 * c.want.x);
        EXPECT_NEAR(picture.pixelSize.y, c.want.y, 1e-3 * c.want.y);
    }
}

// Too large or not a PNG: left to the general decoder, which says why. A
// PNG whose data is damaged is refused here, with the library's words.
TEST(PngDecoder, DamagedFilesAreRefusedAndOthersLeftToTheGeneralDecoder)
{
    QTemporaryDir dir;
    const std::string good = dir.filePath("good.png").toStdString();
    WritePng(good, {"rgb", PNG_COLOR_TYPE_RGB, 8});
    DecodedPicture picture;
    // The limit counts pixels and is inclusive: this picture has 13 * 5 = 65 of them, so 64
    // declines it and 65 takes it.
    EXPECT_FALSE(DecodePngPicture(good, kWidth * kHeight - 1, picture));
    EXPECT_TRUE(DecodePngPicture(good, kWidth * kHeight, picture));

    std::FILE* in = std::fopen(good.c_str(), "rb");
    std::vector<char> bytes(4096);
    // Shrinks the buffer to what was read. The picture has just 195 bytes of samples, so 4096
    // bytes hold the complete file, and the cut below is measured from its true end.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
    std::fclose(in);
    const std::string cut = dir.filePath("cut.png").toStdString();
    const std::string notPng = dir.filePath("text.png").toStdString();
    std::FILE* out = std::fopen(cut.c_str(), "wb");
    // The closing IEND chunk takes 12 bytes and the image chunk's checksum 4, so dropping 30 bytes
    // also removes the last 14 bytes of compressed data.
    std::fwrite(bytes.data(), 1, bytes.size() - 30, out);  // into the image data
    std::fclose(out);
    out = std::fopen(notPng.c_str(), "wb");
    std::fputs("not a picture at all", out);
    std::fclose(out);
    for (const std::string& path : {notPng, dir.filePath("missing.png").toStdString()}) {
        // The direct path declines by returning false, without an exception, so that its caller
        // can still try the general decoder. The same file given to DecodePictureFile must end in
        // an error.
        EXPECT_FALSE(DecodePngPicture(path, kNoLimit, picture)) << path;
        EXPECT_THROW(DecodePictureFile(path, picture), PictureLoadError) << path;
    }
    try {
        // Reaching the next line means that nothing was thrown, whichever value was returned: for
        // a damaged PNG, a plain false would also be a failure.
        DecodePngPicture(cut, kNoLimit, picture);
        ADD_FAILURE() << "a cut PNG is decoded";
    } catch (const PictureLoadError& e) {
        EXPECT_NE(std::string(e.what()).find("damaged or incomplete"), std::string::npos)
            << e.what();
    }
}

// A picture of many bands of rows (the last one short) is split into its
// channels while the next band is read, on a thread of its own when there
// are several: the same values as the general decoder's on one thread and
// on many, and a file cut in the middle of its rows is refused cleanly
// while the splitting is under way.
TEST(PngDecoder, TallPicturesGiveTheSameValuesOnAnyThreadCount)
{
    QTemporaryDir dir;
    for (const bool translucent : {false, true}) {
        SCOPED_TRACE(translucent);
        QImage image(37, 203, translucent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        // A fixed start value makes the noise the same in each run. The unsigned arithmetic wraps
        // by definition, so the sequence does not depend on the platform.
        unsigned state = 7;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                state = state * 1103515245u + 12345u;
                // The top byte of the state gives alphas spread over 0 to 255, so the translucent
                // round blends with many different weights.
                const int alpha = translucent ? int(state >> 24) : 255;
                image.setPixel(x, y, qRgba(int(state >> 8) & 255, x * 5, y, alpha));
            }
        const std::string path = dir.filePath("tall.png").toStdString();
        ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        const std::string cut = dir.filePath("cut.png").toStdString();
        std::FILE* in = std::fopen(path.c_str(), "rb");
        // The samples come to at most 37 * 203 * 4 = 30044 bytes, so a megabyte has ample room for
        // the complete file.
        std::vector<char> bytes(1 << 20);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
        std::fclose(in);
        std::FILE* out = std::fopen(cut.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size() * 2 / 3, out);
        std::fclose(out);
        // The limit object lives until the end of the loop body, so the direct decode, the
        // reference decode and the refusal of the cut file are all repeated under each setting.
        for (int threads : {1, 0}) {
            const ThreadLimit limit(threads);
            DecodedPicture direct;
            ASSERT_TRUE(DecodePngPicture(path, kNoLimit, direct));
            ExpectSameChannels(ChannelsOf(direct), GeneralDecode(path), "tall");
            DecodedPicture damaged;
            EXPECT_THROW(DecodePngPicture(cut, kNoLimit, damaged), PictureLoadError);
        }
    }
}

// What a 16-bit PNG pixel shows, computed apart from the decoder: colour
// samples over white by their alpha.
int Expected16(const PngLayout& layout, int x, int y, int c)
{
    const int samples = ChannelsOf(layout.colorType);
    const int v = SampleAt(layout, x, y, c);
    if (!(layout.colorType & PNG_COLOR_MASK_ALPHA)) return v;
    // Held as a double so that the products, up to about 4.3e9, do not overflow an int. For the
    // grey pixel (2, 1), v is 25693 and a is 21845, one third of full: 25693 / 3 + 65535 * 2 / 3
    // rounds to 52254. An opaque pixel gives back v itself.
    const double a = SampleAt(layout, x, y, samples - 1);
    return int(std::lround((v * a + 65535.0 * (65535.0 - a)) / 65535.0));
}

TEST(PngDecoder, Reads16BitFilesAtFullDepth)
{
    const PngLayout deep[] = {
        {"grey16", PNG_COLOR_TYPE_GRAY, 16},
        {"grey+alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false, false, true},
        {"rgb16", PNG_COLOR_TYPE_RGB, 16},
        {"rgb16 interlaced", PNG_COLOR_TYPE_RGB, 16, true},
        {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false, false, true},
    };
    QTemporaryDir dir;
    for (const PngLayout& layout : deep) {
        SCOPED_TRACE(layout.name);
        const std::string path = dir.filePath("deep.png").toStdString();
        WritePng(path, layout);
        // Alpha is blended in and not kept as a channel, so grey with alpha is wanted as one
        // channel and RGBA as three.
        const int colours = layout.colorType & PNG_COLOR_MASK_COLOR ? 3 : 1;
        DecodedPicture direct, decoded;
        ASSERT_TRUE(DecodePngPicture(path, kNoLimit, direct));
        DecodePictureFile(path, decoded);
        // The direct path and the public entry point must both keep the 16 bits; a fallback that
        // reduced the samples to 8 bits would show up in the second picture.
        for (const DecodedPicture* picture : {&direct, &decoded}) {
            ASSERT_EQ(picture->channels, colours);
            EXPECT_EQ(picture->bitsPerSample, 16);
            // Mismatches are counted, so a wrong decode gives one failure per picture and not one
            // for each pixel.
            int wrong = 0;
            for (int c = 0; c < colours; ++c) {
                ASSERT_EQ(picture->channel[c].width, kWidth);
                ASSERT_EQ(picture->channel[c].height, kHeight);
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x)
                        wrong += picture->channel[c][y][x] != Expected16(layout, x, y, c);
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// A 16-bit grey TIFF of kWidth x kHeight, sample (x, y) = x * 5000 + y.
void Write16BitGreyTiff(const std::string& path, std::uint16_t compression)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    std::vector<std::uint16_t> samples;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) samples.push_back(std::uint16_t(x * 5000 + y));
    // The samples go out as a single strip holding the 65 values, with the size given in bytes:
    // 130. The largest value, 12 * 5000 + 4 = 60004, still fits in 16 bits.
    TIFFWriteEncodedStrip(tif, 0, samples.data(), tmsize_t(samples.size() * 2));
    TIFFClose(tif);
}

// An 8-bit RGB TIFF of 10 x 7 in one 16 x 16 tile, larger than the image:
// pixel (x, y) = (x * 20, y * 30, 255 - x - y).
void Write8BitTiledRgbTiff(const std::string& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 10);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 7);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
    std::vector<unsigned char> tile(16 * 16 * 3, 0);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x) {
            // Rows are 16 pixels apart, the tile's width and not the image's 10: pixel (9, 6)
            // starts at byte (6 * 16 + 9) * 3 = 315. The rest of the tile stays zero as padding.
            unsigned char* p = &tile[std::size_t(y * 16 + x) * 3];
            p[0] = static_cast<unsigned char>(x * 20);
            p[1] = static_cast<unsigned char>(y * 30);
            p[2] = static_cast<unsigned char>(255 - x - y);
        }
    TIFFWriteEncodedTile(tif, 0, tile.data(), tmsize_t(tile.size()));
    TIFFClose(tif);
}

TEST(PictureDecoder, OpensSixteenBitPicturesAsDeepImagesAndEightBitOnesAsBefore)
{
    // Silences libtiff's own messages, which the broken file below would set off. The handler is
    // shared by the whole process, so the previous one is put back at the end.
    TIFFErrorHandler quiet = TIFFSetErrorHandler(nullptr);
    QTemporaryDir dir;
    const std::string grey16 = dir.filePath("grey16.png").toStdString();
    const std::string tiff16 = dir.filePath("grey16.tif").toStdString();
    const std::string grey8 = dir.filePath("grey8.png").toStdString();
    WritePng(grey16, {"grey16", PNG_COLOR_TYPE_GRAY, 16});
    Write16BitGreyTiff(tiff16, COMPRESSION_NONE);
    WritePng(grey8, {"grey8", PNG_COLOR_TYPE_GRAY, 8});

    Workspace ws(DecodePictureFile);
    ws.Open(grey16);
    const IntImage* png = ImageCast<IntImage>(ws.WorkImage());
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->whiteLevel, 65535.0);
    EXPECT_EQ(png->ColorSpace(), ColorSpaceId::OneChannel);
    // Layers are indexed row first, so this is x = 12, y = 4, the bottom right pixel. Its value of
    // 7416 does not fit in 8 bits, so a picture cut down to that depth would fail here.
    EXPECT_EQ(png->layer[0][4][12], SampleAt({"", PNG_COLOR_TYPE_GRAY, 16}, 12, 4, 0));

    ws.Open(tiff16);
    const IntImage* tiff = ImageCast<IntImage>(ws.WorkImage());
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(tiff->whiteLevel, 65535.0);
    EXPECT_EQ(tiff->layer[0][4][12], 60004);
    EXPECT_EQ(ws.OpenedBitsPerSample(), 16);

    // An 8-bit grey picture is still a three-channel picture of 0 .. 255.
    ws.Open(grey8);
    const Int3chImage* eight = ImageCast<Int3chImage>(ws.WorkImage());
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(eight->whiteLevel, 255.0);
    EXPECT_EQ(ws.OpenedBitsPerSample(), 8);

    // An 8-bit tiled TIFF is read by libtiff into the same three-channel picture.
    const std::string tiled8 = dir.filePath("tiled8.tif").toStdString();
    Write8BitTiledRgbTiff(tiled8);
    ws.Open(tiled8);
    const Int3chImage* tiled = ImageCast<Int3chImage>(ws.WorkImage());
    ASSERT_NE(tiled, nullptr);
    EXPECT_EQ(tiled->Width(), 10);
    EXPECT_EQ(tiled->Height(), 7);
    EXPECT_EQ(tiled->whiteLevel, 255.0);
    EXPECT_EQ(ws.OpenedBitsPerSample(), 8);
    // The bottom right pixel (9, 6) should hold 9 * 20, 6 * 30 and 255 - 9 - 6. A reader that took
    // the rows as 10 pixels apart instead of 16 would find other values.
    EXPECT_EQ(tiled->layer[0][6][9], 180);
    EXPECT_EQ(tiled->layer[1][6][9], 180);
    EXPECT_EQ(tiled->layer[2][6][9], 240);

    // A 16-bit TIFF whose compressed samples are garbage names the file and
    // says it is damaged.
    const std::string broken = dir.filePath("broken16.tif").toStdString();
    Write16BitGreyTiff(broken, COMPRESSION_ADOBE_DEFLATE);
    std::FILE* file = std::fopen(broken.c_str(), "r+b");
    // The TIFF header takes the first 8 bytes, so this overwrites the start of the compressed
    // samples. Opening with "r+b" keeps the rest, so the directory stays readable and the failure
    // comes when the samples are unpacked.
    std::fseek(file, 8, SEEK_SET);  // the samples come first, the directory after them
    std::fwrite("garbage!", 1, 8, file);
    std::fclose(file);
    DecodedPicture picture;
    try {
        DecodePictureFile(broken, picture);
        ADD_FAILURE() << "no exception";
    } catch (const PictureLoadError& e) {
        EXPECT_EQ(e.GetReason(), PictureLoadError::Reason::Damaged);
        const std::string message = e.what();
        EXPECT_NE(message.find("broken16.tif\": the file is not a valid TIFF"), std::string::npos)
            << message;
        EXPECT_NE(message.find("samples cannot all be read"), std::string::npos) << message;
    }
    // The failed load must leave the picture as empty as it was, with no partly read channel.
    EXPECT_EQ(picture.channel[0].width, 0);
    TIFFSetErrorHandler(quiet);
}

}  // namespace
