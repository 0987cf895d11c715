#include "platform/Picture.h"

#include "base/TextTools.h"
#include "fileio/FileChecks.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cstdint>
#include <cstdio>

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

const PictureType* TypeForFormat(const QByteArray& format)
{
    for (const PictureType& type : kPictureTypes)
        if (format == type.format) return &type;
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

void Picture::LoadFromFile(const std::string& fileName)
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

    const PictureType* type = TypeForExtension(info.suffix());
    if (!type)
        Fail(Reason::Unsupported, fileName,
             "the file type \"" + info.suffix().toStdString() +
                 "\" is not supported (use GIF, PNG, JPEG, BMP or TIFF).");

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(Reason::Unreadable, fileName,
             "the file cannot be read (" + file.errorString().toStdString() + ").");

    // A picture saved under the wrong extension is still read when its
    // contents are one of the five supported types; other decoders Qt may
    // have are never let loose on the file.
    QByteArray format = type->format;
    const QByteArray detected = QImageReader::imageFormat(&file);
    if (!detected.isEmpty() && detected != format && TypeForFormat(detected)) {
        format = detected;
        type = TypeForFormat(detected);
    }
    if (!DecoderInstalled(type->format))
        Fail(Reason::Unsupported, fileName,
             std::string("no ") + type->name + " decoder is installed.");

    // Qt takes whole MiB, and 0 would mean no limit at all.
    QImageReader::setAllocationLimit(int(std::max<std::uint64_t>(OpenLimitBytes() >> 20, 1)));
    QImageReader reader(&file, format);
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
