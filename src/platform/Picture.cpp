#include "platform/Picture.h"

#include "base/TextTools.h"
#include "fileio/FileChecks.h"
#include "platform/BmpDecoder.h"
#include "platform/GifDecoder.h"
#include "platform/JpegDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

struct PictureType {
    const char* extension;
    const char* format;  // Qt's name of the decoder
    const char* name;    // for messages
};

const PictureType kPictureTypes[] = {
    {"gif", "gif", "GIF"},    {"png", "png", "PNG"}, {"jpg", "jpeg", "JPEG"},
    {"jpeg", "jpeg", "JPEG"}, {"bmp", "bmp", "BMP"}, {"tif", "tiff", "TIFF"},
    {"tiff", "tiff", "TIFF"},
};

const PictureType* TypeForExtension(const QString& suffix)
{
    const QByteArray lower = suffix.toLower().toUtf8();
    for (const PictureType& type : kPictureTypes)
        if (lower == type.extension) return &type;
    return nullptr;
}

bool DecoderInstalled(const char* format)
{
    return QImageReader::supportedImageFormats().contains(QByteArray(format));
}

// Everything opening a picture allocates, per pixel: the decoded picture (up
// to 8 bytes for 16-bit formats), the bitmap it is drawn into (4), the three
// integer channels (12) and the image window's display: three integer
// arrays, three byte planes and the display bitmap (19).
constexpr std::uint64_t kOpenBytesPerPixel = 8 + 4 + 12 + 19;

// Opening is refused beyond this: the fixed ceiling, or half of what the
// machine can give right now when that is less.
std::uint64_t OpenLimitBytes()
{
    const std::uint64_t ceiling = std::uint64_t(Picture::kAllocationLimitMiB) << 20;
    return std::min(ceiling, AvailableMemoryBytes() / 2);
}

[[noreturn]] void Fail(PictureLoadError::Reason reason, const std::string& fileName,
                       const std::string& why)
{
    throw PictureLoadError(reason, fileName,
                           "Cannot load the picture \"" + fileName + "\": " + why);
}

}  // namespace

std::uint64_t Picture::MaxOpenPixels() { return OpenLimitBytes() / kOpenBytesPerPixel; }

void Picture::RefuseWhenTooLarge(const std::string& fileName, std::uint64_t width,
                                 std::uint64_t height)
{
    // Extents a file claims may be absurd: the product saturates.
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(width, height, &bytes) ||
        __builtin_mul_overflow(bytes, kOpenBytesPerPixel, &bytes))
        bytes = UINT64_MAX;
    const std::uint64_t limit = OpenLimitBytes();
    if (bytes <= limit) {
        // Pictures opened side by side share one budget: this one may wait
        // for the others to finish, or find that it never fits beside them.
        if (ReserveJobMemory(bytes)) return;
        const auto shared = SizesInWords(bytes, JobMemoryTotal());
        Fail(PictureLoadError::Reason::TooLarge, fileName,
             "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels; opening it would take about " + shared.first +
                 " of memory, more than the inputs opened beside it leave of the " + shared.second +
                 " they share; open fewer at once (-j).");
    }
    const auto sizes = SizesInWords(bytes, limit);
    Fail(PictureLoadError::Reason::TooLarge, fileName,
         "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels; opening it would take about " + sizes.first +
             " of memory, and a picture may take at most " + sizes.second + " on this computer.");
}

void Picture::Assign(const Bitmap& bitmap)
{
    bitmap_ = bitmap;
    graphic_ = QImage();
    holdsBitmap_ = true;
}

void Picture::Assign(const QImage& graphic)
{
    graphic_ = graphic;
    bitmap_ = Bitmap();
    holdsBitmap_ = false;
}

void Picture::Clear() { Assign(QImage()); }

Bitmap& Picture::GetBitmap()
{
    if (!holdsBitmap_) {
        Bitmap converted;
        converted.SetImage(graphic_);
        Assign(converted);
    }
    return bitmap_;
}

namespace {

// The type the file's first bytes show, or null when they show none of the
// five.
const PictureType* TypeForContent(const unsigned char* head, std::size_t size)
{
    auto begins = [&](const char* signature, std::size_t length) {
        return size >= length && std::memcmp(head, signature, length) == 0;
    };
    if (begins("GIF87a", 6) || begins("GIF89a", 6)) return &kPictureTypes[0];
    if (begins("\x89PNG\r\n\x1a\n", 8)) return &kPictureTypes[1];
    if (begins("\xff\xd8\xff", 3)) return &kPictureTypes[2];
    if (begins("BM", 2)) return &kPictureTypes[4];
    if (begins("II*\0", 4) || begins("MM\0*", 4)) return &kPictureTypes[5];
    return nullptr;
}

// The file, checked from cheap to costly, and the type its content shows.
struct CheckedFile {
    const PictureType* type = nullptr;
    unsigned char head[64] = {};
    std::size_t headBytes = 0;
    std::uint64_t size = 0;
};

CheckedFile CheckFile(const std::string& fileName, QFile& file)
{
    using Reason = PictureLoadError::Reason;
    const QString path = QString::fromUtf8(fileName.c_str(), int(fileName.size()));
    const QFileInfo info(path);
    // A name too long or a loop of links is no missing file: IsRegularFile
    // says what it is.
    if (path.startsWith(':') ? !info.exists() : IsMissingFile(fileName.c_str()))
        Fail(Reason::Missing, fileName, "the file does not exist.");
    // Only plain files: opening a pipe or a device could block forever.
    // (Pictures built into the program, named ":/...", are no files at all.)
    std::string notAFile;
    if (!path.startsWith(':') && !IsRegularFile(fileName.c_str(), &notAFile))
        Fail(Reason::Unreadable, fileName, notAFile + ".");

    CheckedFile checked;
    checked.type = TypeForExtension(info.suffix());
    if (!checked.type)
        Fail(Reason::Unsupported, fileName,
             "the file type \"" + info.suffix().toStdString() +
                 "\" is not supported (use GIF, PNG, JPEG, BMP or TIFF).");

    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(Reason::Unreadable, fileName,
             "the file cannot be read (" + file.errorString().toStdString() + ").");
    checked.size = std::uint64_t(file.size());
    const qint64 got = file.peek(reinterpret_cast<char*>(checked.head), sizeof checked.head);
    checked.headBytes = got > 0 ? std::size_t(got) : 0;

    // A picture saved under the wrong extension is still read when its
    // contents are one of the five supported types; a file whose content is
    // none of them is refused before any decoder guesses at it.
    const PictureType* content = TypeForContent(checked.head, checked.headBytes);
    if (!content)
        Fail(Reason::Damaged, fileName,
             std::string("the file is not a ") + checked.type->name +
                 " picture: its content does not begin as one does.");
    checked.type = content;
    return checked;
}

// Decodes with the program's own decoders; false, having decoded nothing,
// for the types and BMP kinds left to the toolkit's decoders, and for the
// pictures built into the program, which are no files the libraries open.
bool DecodeWithOwnDecoder(const PictureType& type, const std::string& fileName,
                          DecodedPicture& picture)
{
    if (fileName.rfind(":/", 0) == 0) return false;
    if (std::strcmp(type.format, "jpeg") == 0) {
        DecodeJpegPicture(fileName, picture);
        return true;
    }
    if (std::strcmp(type.format, "gif") == 0) {
        DecodeGifPicture(fileName, picture);
        return true;
    }
    return std::strcmp(type.format, "bmp") == 0 && DecodeBmpPicture(fileName, picture);
}

QImage ChannelsToGraphic(const DecodedPicture& picture)
{
    const Array2D<int>* c = picture.channel;
    QImage graphic(c[0].width, c[0].height, QImage::Format_RGB32);
    for (int y = 0; y < graphic.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(graphic.scanLine(y));
        for (int x = 0; x < graphic.width(); ++x)
            line[x] = qRgb(c[0][y][x], c[1][y][x], c[2][y][x]);
    }
    return graphic;
}

}  // namespace

PictureLoadError DamagedPictureError(const std::string& fileName, const std::string& detail)
{
    return PictureLoadError(PictureLoadError::Reason::Damaged, fileName,
                            "Cannot load the picture \"" + fileName +
                                "\": the picture is damaged or incomplete: " + detail + ".");
}

bool Picture::DecodeToChannels(const std::string& fileName, DecodedPicture& picture)
{
    QFile file;
    const CheckedFile checked = CheckFile(fileName, file);
    return DecodeWithOwnDecoder(*checked.type, fileName, picture);
}

void Picture::LoadFromFile(const std::string& fileName)
{
    using Reason = PictureLoadError::Reason;
    QFile file;
    const CheckedFile checked = CheckFile(fileName, file);
    const PictureType* type = checked.type;
    DecodedPicture channels;
    if (DecodeWithOwnDecoder(*type, fileName, channels)) {
        Assign(ChannelsToGraphic(channels));
        return;
    }
    if (!DecoderInstalled(type->format))
        Fail(Reason::Unsupported, fileName,
             std::string("no ") + type->name + " decoder is installed.");

    // Qt takes whole MiB, and 0 would mean no limit at all.
    QImageReader::setAllocationLimit(int(std::max<std::uint64_t>(OpenLimitBytes() >> 20, 1)));
    QImageReader reader(&file, type->format);
    reader.setAutoDetectImageFormat(false);
    // Photographs are shown upright, as their camera recorded them.
    reader.setAutoTransform(true);

    // Refused before decoding: a small file can claim a huge picture.
    const QSize size = reader.size();
    if (size.isValid()) RefuseWhenTooLarge(fileName, size.width(), size.height());

    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull())
        Fail(Reason::Damaged, fileName,
             std::string("the file is not a valid ") + type->name + " picture or it is damaged (" +
                 reader.errorString().toStdString() + ").");
    // Pictures that do not tell their size up front are checked once decoded.
    RefuseWhenTooLarge(fileName, decoded.width(), decoded.height());
    Assign(decoded);
}
