// Writes the seed corpora with the program's own writers: small images of
// every kind as TIFF files and image records, and pictures as the program
// (BMP, float TIFF) and the toolkit (PNG, JPEG) save them.
//   fuzz_make_seeds OUTPUT_FOLDER   (makes tiff/, record/ and picture/ in it)
#include "fileio/BmpWriter.h"
#include "fileio/TiffIO.h"
#include "model/Image.h"
#include "model/Stream.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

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
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<unsigned char> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), {});
}

// A picture input: the extension selector, then the file's bytes.
void WritePicture(const fs::path& path, unsigned char extension, std::vector<unsigned char> bytes)
{
    bytes.insert(bytes.begin(), extension);
    WriteBytes(path, bytes);
}

enum Extension : unsigned char { kGif, kPng, kJpg, kBmp, kTif };

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    for (const char* sub : {"tiff", "record", "picture"}) fs::create_directories(out / sub);

    for (const auto& image : Samples()) {
        const std::string kind = std::to_string(image->Kind());
        if (SaveTiff(image.get(), (out / "tiff" / ("kind" + kind + ".tif")).string()) != 0)
            return 1;
        MemoryStream record;
        image->SaveToStream(&record);
        WriteBytes(out / "record" / ("kind" + kind), record.Bytes());
    }
    WriteBytes(out / "record" / "empty", [] {
        MemoryStream record;
        Int3chImage().SaveToStream(&record);
        return record.Bytes();
    }());

    const fs::path scratch = out / "scratch.tmp";
    const std::vector<unsigned char> pixels(5 * 3 * 4, 0x7f);
    if (WriteBmp32(scratch.string(), 5, 3, pixels.data(), 5 * 4) != 0) return 1;
    WritePicture(out / "picture" / "bmp", kBmp, ReadBytes(scratch));
    if (SaveTiff(Sample<Flt3chImage>(3, 2).get(), scratch.string()) != 0) return 1;
    WritePicture(out / "picture" / "float-tiff", kTif, ReadBytes(scratch));
    fs::remove(scratch);

    int qargc = 1;
    QGuiApplication app(qargc, argv);
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(qRgb(200, 100, 50));
    picture.setPixel(1, 1, qRgb(0, 0, 255));
    for (const auto& [name, format, extension] :
         {std::tuple{"png", "png", kPng}, std::tuple{"jpeg", "jpeg", kJpg},
          std::tuple{"mono-png", "png", kPng}}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        const QImage source = std::string(name) == "mono-png"
                                  ? picture.convertToFormat(QImage::Format_Mono)
                                  : picture;
        if (!source.save(&buffer, format)) return 1;
        WritePicture(out / "picture" / name, extension,
                     std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }
    return 0;
}
