#include "fileio/picturetools.h"

#include "base/TextTools.h"
#include "base/ThreadPool.h"
#include "fileio/FileChecks.h"
#include "fileio/TiffIO.h"
#include "platform/PngDecoder.h"

#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// Rows [top, bottom) of the planes into the same rows of lines, side by side
// on several threads.
template <class T>
void PlanesToLines(const Array2D<T>& red, const Array2D<T>& green, const Array2D<T>& blue,
                   unsigned char* const* lines, int top, int bottom)
{
    const int width = red.width;
    ParallelRows(bottom - top, width, [&](int first, int last) {
        for (int y = top + first; y < top + last; ++y) {
            auto* line = reinterpret_cast<std::uint32_t*>(lines[std::size_t(y - top)]);
            const T* r = red[y];
            const T* g = green[y];
            const T* b = blue[y];
            // Whole pixels: blue, green, red and the unused byte, which this
            // format keeps at 255. For int the conversion keeps the low 8
            // bits (256 -> 0, -1 -> 255).
            for (int x = 0; x < width; ++x)
                line[x] = 0xff000000u | std::uint32_t(static_cast<unsigned char>(r[x])) << 16 |
                          std::uint32_t(static_cast<unsigned char>(g[x])) << 8 |
                          static_cast<unsigned char>(b[x]);
        }
    });
}

template <class T>
void RefuseSmallerPlanes(const Array2D<T>& red, const Array2D<T>& green, const Array2D<T>& blue)
{
    // Reading past a smaller plane would read foreign memory.
    for (const Array2D<T>* plane : {&green, &blue})
        if (plane->width < red.width || plane->height < red.height)
            throw std::invalid_argument(
                "the green and blue planes must be at least as large as the red one");
}

template <class T>
void PlanesToPicture(const Array2D<T>& red, const Array2D<T>& green, const Array2D<T>& blue,
                     Picture& picture)
{
    const int width = red.width;
    const int height = red.height;
    RefuseSmallerPlanes(red, green, blue);

    // Re-rendering a window gives a picture of the same size again and again:
    // writing into the picture's own bitmap then spares a fresh picture-sized
    // block (and its page faults) per call. Copies made from the picture
    // earlier keep their pixels, as the bitmap's storage is copy-on-write.
    Bitmap fresh;
    Bitmap* bitmap = &fresh;
    if (!picture.Empty() && picture.Width() == width && picture.Height() == height)
        bitmap = &picture.GetBitmap();
    else
        fresh.SetSizeForOverwrite(width, height);
    // The lines are looked up here, on one thread, since looking one up may
    // make the bitmap's storage its own; the rows are then filled side by side.
    std::vector<unsigned char*> lines(std::size_t(height > 0 ? height : 0));
    for (int y = 0; y < height; ++y) lines[std::size_t(y)] = bitmap->ScanLine(y);
    PlanesToLines(red, green, blue, lines.data(), 0, height);
    if (bitmap == &fresh) picture.Assign(fresh);
}

}  // namespace

void MakeBitmap32(Bitmap& bitmap, int width, int height)
{
    bitmap.SetWidth(width);
    bitmap.SetHeight(height);
}

void BytesToPicture(const Array2D<unsigned char>& red, const Array2D<unsigned char>& green,
                    const Array2D<unsigned char>& blue, Picture& picture)
{
    PlanesToPicture(red, green, blue, picture);
}

void BytesToPictureOnDemand(const Array2D<unsigned char>& red, const Array2D<unsigned char>& green,
                            const Array2D<unsigned char>& blue, Picture& picture,
                            const std::function<void(int top, int bottom)>& makePlaneRows)
{
    RefuseSmallerPlanes(red, green, blue);
    picture.GetBitmap().SetSizeWithRowMaker(
        red.width, red.height,
        [&red, &green, &blue, makePlaneRows](int top, int bottom, QImage& pixels) {
            makePlaneRows(top, bottom);
            std::vector<unsigned char*> lines(std::size_t(bottom - top));
            for (int y = top; y < bottom; ++y) lines[std::size_t(y - top)] = pixels.scanLine(y);
            PlanesToLines(red, green, blue, lines.data(), top, bottom);
        });
}

void IntsToPicture(const Array2D<int>& red, const Array2D<int>& green, const Array2D<int>& blue,
                   Picture& picture)
{
    PlanesToPicture(red, green, blue, picture);
}

namespace {

// Rows [top, top + rows) of the graphic as opaque 32-bit pixels, transparent
// areas over white. Only a band is converted at a time, so no second
// picture-sized copy is made, and the painter, whose coordinates end at
// 2^23, only ever sees a band's own.
QImage OpaqueRows(const QImage& graphic, int top, int rows)
{
    const QImage band = graphic.copy(0, top, graphic.width(), rows);
    if (!band.hasAlphaChannel()) return band.convertToFormat(QImage::Format_RGB32);
    QImage white(band.width(), rows, QImage::Format_RGB32);
    white.fill(Qt::white);
    QPainter(&white).drawImage(0, 0, band);
    return white;
}

void LinesToInts(const QImage& lines, int top, Array2D<int>& red, Array2D<int>& green,
                 Array2D<int>& blue)
{
    for (int y = 0; y < lines.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(lines.constScanLine(y));
        int* r = red[top + y];
        int* g = green[top + y];
        int* b = blue[top + y];
        for (int x = 0; x < lines.width(); ++x) {
            r[x] = qRed(line[x]);
            g[x] = qGreen(line[x]);
            b[x] = qBlue(line[x]);
        }
    }
}

}  // namespace

void PictureToInts(const Picture& picture, Array2D<int>& red, Array2D<int>& green,
                   Array2D<int>& blue)
{
    const QImage& graphic = picture.Graphic();
    const int width = picture.Empty() ? 0 : graphic.width();
    const int height = picture.Empty() ? 0 : graphic.height();
    for (Array2D<int>* channel : {&red, &green, &blue}) channel->ResizeForOverwrite(width, height);
    if (graphic.format() == QImage::Format_RGB32) {
        LinesToInts(graphic, 0, red, green, blue);
        return;
    }
    constexpr int kBandRows = 256;
    for (int top = 0; top < height; top += kBandRows)
        LinesToInts(OpaqueRows(graphic, top, std::min(kBandRows, height - top)), top, red, green,
                    blue);
}

void BitmapToInts(const Bitmap& bitmap, Array2D<int>& red, Array2D<int>& green, Array2D<int>& blue)
{
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    red.Resize(width, height);
    green.Resize(width, height);
    blue.Resize(width, height);
    if (bitmap.Empty()) return;
    for (int y = 0; y < height; ++y) {
        const unsigned char* line = bitmap.ScanLine(y);
        int* r = red[y];
        int* g = green[y];
        int* b = blue[y];
        for (int x = 0; x < width; ++x, line += 4) {
            b[x] = line[0];
            g[x] = line[1];
            r[x] = line[2];
        }
    }
}

void DrawPlanesRect(const Array2D<unsigned char>& red, const Array2D<unsigned char>& green,
                    const Array2D<unsigned char>& blue, const Rect& rect, Canvas& canvas,
                    unsigned char offset)
{
    // A rectangle reaching past the planes would read foreign memory; the
    // canvas itself ignores pixels outside it.
    const int right = std::min({rect.right, red.width, green.width, blue.width});
    const int bottom = std::min({rect.bottom, red.height, green.height, blue.height});
    const int left = std::max(rect.left, 0);
    const int top = std::max(rect.top, 0);
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            canvas.SetPixel(x, y,
                            MakeCanvasColor((red[y][x] + offset) & 0xff,
                                            (green[y][x] + offset) & 0xff,
                                            (blue[y][x] + offset) & 0xff));
        }
    }
}

void DrawPlanesFrame(const Array2D<unsigned char>& red, const Array2D<unsigned char>& green,
                     const Array2D<unsigned char>& blue, const Rect& rect, Canvas& canvas,
                     int offset)
{
    const unsigned char byteOffset = static_cast<unsigned char>(offset);
    const Rect edges[4] = {
        {rect.left, rect.top, rect.right, rect.top + 1},
        {rect.left, rect.bottom - 1, rect.right, rect.bottom},
        {rect.left, rect.top, rect.left + 1, rect.bottom},
        {rect.right - 1, rect.top, rect.right, rect.bottom},
    };
    for (const Rect& edge : edges) DrawPlanesRect(red, green, blue, edge, canvas, byteOffset);
}

namespace {

bool IsTiffExtension(const std::string& fileName)
{
    const std::string ext = LowerCaseExtension(fileName);
    return ext == ".tif" || ext == ".tiff";
}

// TIFF pictures are decoded by libtiff, at their depth where it is 8 or 16
// bits; false for every other file, and for TIFF files of samples that are
// no picture's (signed or floating point).
bool DecodeTiffPicture(const std::string& fileName, DecodedPicture& picture)
{
    std::uint32_t width = 0, height = 0;
    if (!IsTiffExtension(fileName) || !IsRegularFile(fileName.c_str()) ||
        !ReadTiffPictureExtents(fileName.c_str(), width, height))
        return false;
    Picture::RefuseWhenTooLarge(fileName, width, height);
    if (ReadTiffPicture(fileName.c_str(), picture) != 0)
        throw PictureLoadError(PictureLoadError::Reason::Damaged, fileName,
                               "Cannot load the picture \"" + fileName +
                                   "\": the file is not a valid TIFF picture or it is damaged "
                                   "(its samples cannot all be read).");
    return true;
}

}  // namespace

void DecodePictureFile(const std::string& fileName, DecodedPicture& picture)
{
    // The common PNG and BMP files, every 16-bit PNG, every TIFF picture
    // libtiff can draw, JPEG and GIF skip the drawable picture; everything
    // else, and every PNG the direct path declines, takes the general
    // decoder, which shows 8 bits per sample.
    if (LowerCaseExtension(fileName) == ".png" && IsRegularFile(fileName.c_str()) &&
        DecodePngPicture(fileName, Picture::MaxOpenPixels(), picture))
        return;
    if (DecodeTiffPicture(fileName, picture)) return;
    if (Picture::DecodeToChannels(fileName, picture)) {
        picture.channels = 3;
        picture.bitsPerSample = 8;
        return;
    }
    Picture decoded;
    decoded.LoadFromFile(fileName);
    PictureToInts(decoded, picture.channel[0], picture.channel[1], picture.channel[2]);
    picture.channels = 3;
    picture.bitsPerSample = 8;
}
