// Writes the seed corpora with the program's own writers: small images of
// every kind as TIFF files and image records, and pictures as the program
// (BMP, float TIFF) and the toolkit (PNG, JPEG) save them; and with libtiff
// the layouts of other writers (tiles, separate planes, 16-bit pictures).
//   fuzz_make_seeds OUTPUT_FOLDER   (makes tiff/, record/ and picture/ in it)
#include "fileio/BmpWriter.h"
#include "fileio/TiffIO.h"
#include "model/Image.h"
#include "model/Stream.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each element depends on its column, row and channel, so swapped axes or layers would show. For x
// = 2, y = 1, c = 1 it is 6 - 7 + 100 = 99; for x = 0, y = 1, c = 0 it is -7, so negative values
// occur too.
template <class K> std::unique_ptr<K> Sample(int width, int height)
{
    auto image = std::make_unique<K>();
    image->Resize(width, height);
    for (int c = 0; c < K::kChannels; ++c)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image->layer[c][y][x] = typename K::Element(x * 3 - y * 7 + c * 100);
    return image;
}

// One image of each of the six kinds, with small extents that include a single row (4 x 1) and a
// single column (1 x 2).
std::vector<std::unique_ptr<Image>> Samples()
{
    std::vector<std::unique_ptr<Image>> images;
    images.push_back(Sample<IntImage>(3, 2));
    images.push_back(Sample<FltImage>(2, 3));
    images.push_back(Sample<CmplxImage>(4, 1));
    images.push_back(Sample<Int3chImage>(3, 3));
    images.push_back(Sample<Flt3chImage>(1, 2));
    images.push_back(Sample<Cmplx3chImage>(2, 2));
    return images;
}

void WriteBytes(const fs::path& path, const std::vector<unsigned char>& bytes)
{
    // The stream is a temporary, so the file is flushed and closed when this statement ends and
    // can be read straight afterwards.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<unsigned char> ReadBytes(const fs::path& path)
{
    // Binary mode and the stream buffer iterators take every byte as it is, white space included.
    // A file that does not open gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), {});
}

// A picture input: the extension selector, then the file's bytes.
void WritePicture(const fs::path& path, unsigned char extension, std::vector<unsigned char> bytes)
{
    bytes.insert(bytes.begin(), extension);
    WriteBytes(path, bytes);
}

// The values are indices into kExtensions in FuzzPictureFile, so both lists must keep the same
// order: kTif is 4, and 4 % 5 picks ".tif".
enum Extension : unsigned char { kGif, kPng, kJpg, kBmp, kTif };

// A layout other writers use: tiles (0: one strip), one plane per sample,
// 16-bit pictures, compression.
struct TiffLayout {
    // Becomes the stem of the seed's file name, so it must differ between layouts.
    const char* name;
    // Handed to libtiff as tag values; bits counts a whole sample, so a complex one of two 32-bit
    // floats has 64.
    std::uint16_t samples, bits, format, photometric, planar;
    // The edge of a square tile; TIFF wants multiples of 16.
    std::uint32_t tile;
    std::uint16_t compression;
};

// Returns false if the file cannot be opened or a segment cannot be written. The tags come first
// because libtiff works out the number and size of the segments from them.
bool WriteLayout(const fs::path& path, const TiffLayout& l, std::uint32_t width,
                 std::uint32_t height)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, l.format);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
    // RGB accounts for three samples, so the fourth has to be declared as an extra one, here as
    // unassociated alpha.
    if (l.samples == 4) {
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (l.tile) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, l.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, l.tile);
    }
    // Without a rows-per-strip tag libtiff puts a whole plane into one strip. At 20 x 18 with
    // tiles of 16 there are 2 x 2 = 4 tiles per plane, so three separate planes make 12 segments.
    const std::uint32_t segments = l.tile ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const tmsize_t bytes = l.tile ? TIFFTileSize(tif) : TIFFStripSize(tif);
    bool written = true;
    for (std::uint32_t s = 0; s < segments && written; ++s) {
        std::vector<unsigned char> data(std::size_t(bytes), 0);
        // The cast keeps the low 8 bits: byte 37 of segment 0 is 259 - 256 = 3. The s * 31 term
        // gives neighbouring segments different content.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = (unsigned char)(i * 7 + s * 31);
        // Both calls return -1 on failure, which ends the loop but still lets the file be closed
        // below.
        written = (l.tile ? TIFFWriteEncodedTile(tif, s, data.data(), bytes)
                          : TIFFWriteEncodedStrip(tif, s, data.data(), bytes)) >= 0;
    }
    // Closing also writes the directory with the tags, without which the file could not be read.
    TIFFClose(tif);
    return written;
}

}  // namespace

// Exits with 2 for wrong usage and 1 as soon as a checked write fails. The TIFF and record seeds
// come first, then the pictures.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    // Folders that already exist are accepted, so the program can run again on the same output.
    for (const char* sub : {"tiff", "record", "picture"}) fs::create_directories(out / sub);

    for (const auto& image : Samples()) {
        // The kind number keeps the names apart; the same image goes out both as a TIFF file and
        // as a record.
        const std::string kind = std::to_string(image->Kind());
        if (SaveTiff(image.get(), (out / "tiff" / ("kind" + kind + ".tif")).string()) != 0)
            return 1;
        MemoryStream record;
        image->SaveToStream(&record);
        WriteBytes(out / "record" / ("kind" + kind), record.Bytes());
    }
    // The record of an image that was never resized.
    WriteBytes(out / "record" / "empty", [] {
        MemoryStream record;
        Int3chImage().SaveToStream(&record);
        return record.Bytes();
    }());

    // The rgba16 entry is used again below as layouts[4], so its position matters.
    const TiffLayout layouts[] = {
        {"int-tiles", 1, 32, SAMPLEFORMAT_INT, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, 16,
         COMPRESSION_NONE},
        {"complex3-separate-tiles-deflate", 3, 64, SAMPLEFORMAT_COMPLEXIEEEFP, PHOTOMETRIC_RGB,
         PLANARCONFIG_SEPARATE, 16, COMPRESSION_ADOBE_DEFLATE},
        {"float3-separate-strips", 3, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB,
         PLANARCONFIG_SEPARATE, 0, COMPRESSION_NONE},
        {"grey16-tiles-lzw", 1, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG,
         16, COMPRESSION_LZW},
        {"rgba16", 4, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, 0,
         COMPRESSION_NONE},
    };
    // 20 x 18 is no multiple of the tile edge 16, so the right and bottom tiles reach past the
    // image.
    for (const TiffLayout& layout : layouts)
        if (!WriteLayout(out / "tiff" / (std::string(layout.name) + ".tif"), layout, 20, 18))
            return 1;

    // One scratch file serves three writers in turn; each result is read back before the next one
    // overwrites it.
    const fs::path scratch = out / "scratch.tmp";
    // 5 x 3 pixels of 4 bytes, 60 in all, with 5 * 4 = 20 bytes from one row to the next.
    const std::vector<unsigned char> pixels(5 * 3 * 4, 0x7f);
    if (WriteBmp32(scratch.string(), 5, 3, pixels.data(), 5 * 4) != 0) return 1;
    WritePicture(out / "picture" / "bmp", kBmp, ReadBytes(scratch));
    if (SaveTiff(Sample<Flt3chImage>(3, 2).get(), scratch.string()) != 0) return 1;
    WritePicture(out / "picture" / "float-tiff", kTif, ReadBytes(scratch));
    if (!WriteLayout(scratch, layouts[4], 5, 3)) return 1;
    WritePicture(out / "picture" / "rgba16-tiff", kTif, ReadBytes(scratch));
    fs::remove(scratch);

    // A count of 1 shows Qt the program name alone, not the output folder.
    int qargc = 1;
    QGuiApplication app(qargc, argv);
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(qRgb(200, 100, 50));
    // One pixel of another colour keeps the picture from being uniform.
    picture.setPixel(1, 1, qRgb(0, 0, 255));
    // The first string names the seed and selects the conversion below, the second is the format
    // Qt encodes to, and the last is the selector byte put in front.
    for (const auto& [name, format, extension] :
         {std::tuple{"png", "png", kPng}, std::tuple{"jpeg", "jpeg", kJpg},
          std::tuple{"mono-png", "png", kPng}, std::tuple{"grey16-png", "png", kPng},
          std::tuple{"rgba16-png", "png", kPng}}) {
        // QBuffer writes into this array, so the encoded picture needs no scratch file.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        const std::string kind = name;
        const QImage source =
            kind == "mono-png"     ? picture.convertToFormat(QImage::Format_Mono)
            : kind == "grey16-png" ? picture.convertToFormat(QImage::Format_Grayscale16)
            : kind == "rgba16-png" ? picture.convertToFormat(QImage::Format_RGBA64)
                                   : picture;
        if (!source.save(&buffer, format)) return 1;
        WritePicture(out / "picture" / name, extension,
                     std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }
    return 0;
}
