#include "platform/Picture.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <cstdint>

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

[[noreturn]] void Fail(PictureLoadError::Reason reason, const std::string& fileName,
                       const std::string& why)
{
    throw PictureLoadError(reason, fileName,
                           "Cannot load the picture \"" + fileName + "\": " + why);
}

}  // namespace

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
    if (!info.exists()) Fail(Reason::Missing, fileName, "the file does not exist.");
    // Only plain files: opening a pipe or a device could block forever.
    if (!info.isFile()) Fail(Reason::Unreadable, fileName, "it is not a file.");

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

    QImageReader::setAllocationLimit(kAllocationLimitMiB);
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(false);
    // Photographs are shown upright, as their camera recorded them.
    reader.setAutoTransform(true);

    const QSize size = reader.size();
    if (size.isValid()) {
        const std::uint64_t bytes = std::uint64_t(size.width()) * std::uint64_t(size.height()) * 4;
        if (bytes > std::uint64_t(kAllocationLimitMiB) * 1024 * 1024)
            Fail(Reason::TooLarge, fileName,
                 "the picture claims " + std::to_string(size.width()) + " x " +
                     std::to_string(size.height()) + " pixels, more than can be held.");
    }

    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull())
        Fail(Reason::Damaged, fileName,
             std::string("the file is not a valid ") + type->name + " picture or it is damaged (" +
                 reader.errorString().toStdString() + ").");
    Assign(decoded);
}
