#include "cli/PictureFiles.h"

#include "fileio/AtomicFile.h"
#include "fileio/BmpWriter.h"
#include "fileio/TiffIO.h"
#include "fileio/picturetools.h"
#include "platform/Picture.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <tiffio.h>
#include <vector>

void SilenceLibraryMessages()
{
    // These handlers hold for the whole process.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    // Only fatal messages get through, since Qt ends the program after one.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtFatalMsg) std::fprintf(stderr, "ondelle-cli: %s\n", qPrintable(text));
    });
}

PictureDecoder PlatformPictureDecoder() { return DecodePictureFile; }

namespace {
// The one wording of a failed save, that of the workspace's saves.
std::runtime_error CannotSave(const std::string& fileName, const std::string& reason)
{
    return std::runtime_error("Cannot save \"" + fileName + "\": " + reason + ".");
}

// Display pixel x shows picture column int(x / zoom); at least one pixel.
int ZoomedExtent(int extent, double zoom) { return std::max(1, int(extent * zoom)); }

QImage Zoomed(const QImage& source, double zoom)
{
    const int sw = source.width();
    const int sh = source.height();
    const double bytes = double(int(sw * zoom)) * double(int(sh * zoom)) * 4.0;
    if (bytes > double(Picture::kAllocationLimitMiB) * 1024.0 * 1024.0)
        throw std::runtime_error("the zoomed picture would be too large; use a smaller zoom");
    const int w = ZoomedExtent(sw, zoom);
    const int h = ZoomedExtent(sh, zoom);
    QImage out(w, h, QImage::Format_RGB32);
    if (out.isNull()) throw std::bad_alloc();
    std::vector<int> column(std::size_t(w), 0);
    for (int x = 0; x < w; ++x) column[std::size_t(x)] = std::min(int(x / zoom), sw - 1);
    for (int y = 0; y < h; ++y) {
        const int sy = std::min(int(y / zoom), sh - 1);
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(sy));
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) row[x] = in[column[std::size_t(x)]];
    }
    return out;
}

// The picture's red, green and blue as three planes of 8-bit samples.
void SplitPlanes(const QImage& picture, Array2D<unsigned char> planes[3])
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int c = 0; c < 3; ++c) planes[c].Resize(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            planes[0][y][x] = static_cast<unsigned char>(qRed(in[x]));
            planes[1][y][x] = static_cast<unsigned char>(qGreen(in[x]));
            planes[2][y][x] = static_cast<unsigned char>(qBlue(in[x]));
        }
    }
}

void WritePictureTiff(const QImage& picture, const std::string& fileName)
{
    Array2D<unsigned char> planes[3];
    SplitPlanes(picture, planes);
    if (WriteTiffRgb8(planes[0], planes[1], planes[2], fileName.c_str()) != 0)
        throw CannotSave(fileName, LastFileError());
}
}  // namespace

QImage DisplayPicture(const Image& image, const DisplaySettings& settings)
{
    DisplayRenderer renderer;
    renderer.Render(image, true, settings.choice);
    Picture picture;
    BytesToPicture(renderer.planeR, renderer.planeG, renderer.planeB, picture);
    const QImage& shown = picture.Graphic();
    // The window's zoom is percent * 0.01 in double; 100 % draws the bitmap as it is.
    const double zoom = settings.zoomPercent * 0.01;
    // A null bitmap must leave here too, as Zoomed would index column -1.
    if (zoom == 1.0 || shown.isNull()) return shown.convertToFormat(QImage::Format_RGB32);
    return Zoomed(shown, zoom);
}

void RefuseUnwritablePicture(const Image& image, const DisplaySettings& settings,
                             const std::string& fileName)
{
    if (LowerCaseExtension(fileName) != ".bmp" || image.Width() <= 0 || image.Height() <= 0) return;
    const double zoom = settings.zoomPercent * 0.01;
    const int width = zoom == 1.0 ? image.Width() : ZoomedExtent(image.Width(), zoom);
    const int height = zoom == 1.0 ? image.Height() : ZoomedExtent(image.Height(), zoom);
    const std::string reason = BmpTooLargeReason(std::uint64_t(width), std::uint64_t(height), 32);
    if (!reason.empty()) throw CannotSave(fileName, reason + "; use a smaller zoom");
}

namespace {
// BMP goes through the same writer as an image window's save: streamed row
// by row, with no encoded copy of the whole file in memory.
void WriteBmpPicture(const QImage& picture, const std::string& fileName)
{
    const QImage rgb32 = picture.format() == QImage::Format_RGB32
                             ? picture
                             : picture.convertToFormat(QImage::Format_RGB32);
    if (WriteBmp32(fileName, rgb32.width(), rgb32.height(), rgb32.constBits(),
                   rgb32.bytesPerLine()) != 0)
        throw CannotSave(fileName, LastFileError());
}

// PNG is filtered and deflated in bands on all cores, straight from the
// picture's 32-bit pixels.
void WritePngPicture(const QImage& picture, const std::string& fileName, int level)
{
    const QImage rgb32 = picture.format() == QImage::Format_RGB32
                             ? picture
                             : picture.convertToFormat(QImage::Format_RGB32);
    PngPixels pixels;
    pixels.width = rgb32.width();
    pixels.height = rgb32.height();
    pixels.samples = PngSamples::Xrgb32;
    pixels.firstRow = rgb32.constBits();
    pixels.rowStride = rgb32.bytesPerLine();
    if (WritePng(fileName, pixels, level) != 0) throw CannotSave(fileName, LastFileError());
}
}  // namespace

void WritePicture(const QImage& picture, const std::string& fileName, int pngLevel)
{
    std::string ext = LowerCaseExtension(fileName);
    if (ext == ".tif" || ext == ".tiff") return WritePictureTiff(picture, fileName);
    if (ext == ".bmp") return WriteBmpPicture(picture, fileName);
    if (ext == ".png") return WritePngPicture(picture, fileName, pngLevel);
    if (ext == ".jpeg") ext = ".jpg";
    // Encoded in memory first, so that the file is written in one go by the
    // same atomic save every other output uses.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArray::fromStdString(ext.substr(1)));
    // JPEG is lossy anyway; the best quality keeps it as close to the
    // display as it can be.
    if (ext == ".jpg") writer.setQuality(100);
    if (!writer.write(picture))
        throw std::runtime_error("cannot encode \"" + fileName +
                                 "\": " + writer.errorString().toStdString());
    AtomicFile file;
    if (!file.Open(fileName)) throw CannotSave(fileName, LastFileError());
    const std::size_t size = std::size_t(bytes.size());
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size, file.Stream()) != size) {
        // A full disk or a file size limit stops the write: say which.
        SetLastFileErrorFromCode(errno);
        file.Abandon();
        throw CannotSave(fileName, LastFileError());
    }
    if (!file.Commit()) throw CannotSave(fileName, LastFileError());
}
