/*
 * Keeps pixels in one RGB32 QImage whose rows can be filled late. While a maker is set, one flag
 * per 32-row band tells which bands hold real pixels; reads run the maker for unmade bands through
 * MakeRows, which drops it once none is left. Copying and SetSize finish pending rows first
 * because they keep the old pixels, while SetSizeForOverwrite, SetImage and a new maker discard
 * them unmade.
 */
#include "platform/Bitmap.h"

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <new>

namespace {
// Rows are made in bands of this many.
constexpr int kBandRows = 32;
}  // namespace

Bitmap::Bitmap(const Bitmap& other) : width_(other.width_), height_(other.height_)
{
    // Must come before image_ is taken: the copy gets no maker, so rows still pending would stay
    // unset in it for good.
    other.MakeAllRows();
    image_ = other.image_;
}

Bitmap& Bitmap::operator=(const Bitmap& other)
{
    if (this == &other) return *this;
    other.MakeAllRows();
    maker_ = nullptr;
    bandMade_.clear();
    image_ = other.image_;
    width_ = other.width_;
    height_ = other.height_;
    return *this;
}

void Bitmap::SetSizeWithRowMaker(int width, int height, RowMaker maker)
{
    if (width < 0 || height < 0) throw std::bad_alloc();
    // Every row is made anew: rows of an earlier maker still to be made are
    // dropped, and that maker is not called again.
    maker_ = nullptr;
    bandMade_.clear();
    if (width != width_ || height != height_ || image_.isNull()) SetSizeForOverwrite(width, height);
    if (width == 0 || height == 0 || !maker) return;
    maker_ = std::move(maker);
    // Rounds up so a short last band has a flag too: 70 rows give (70 + 31) / 32 = 3 bands, the
    // third holding rows 64 to 69.
    bandMade_.assign(std::size_t((height + kBandRows - 1) / kBandRows), 0);
}

const QImage& Bitmap::ImageRows(int top, int bottom) const
{
    if (maker_) MakeRows(top, bottom);
    return image_;
}

// Each run of bands not made yet in [top, bottom) goes to the maker at once.
void Bitmap::MakeRows(int top, int bottom) const
{
    top = std::max(top, 0);
    bottom = std::min(bottom, height_);
    // Requests widen to whole bands: rows 40 to 70 of 100, none made yet, start at band 1 and end
    // in one call for rows 32 to 96.
    int band = top / kBandRows;
    while (band * kBandRows < bottom) {
        if (bandMade_[std::size_t(band)]) {
            ++band;
            continue;
        }
        const int first = band;
        while (band * kBandRows < bottom && !bandMade_[std::size_t(band)])
            bandMade_[std::size_t(band++)] = 1;
        maker_(first * kBandRows, std::min(band * kBandRows, height_), image_);
    }
    if (std::find(bandMade_.begin(), bandMade_.end(), 0) == bandMade_.end()) {
        maker_ = nullptr;
        bandMade_.clear();
    }
}

void Bitmap::SetSize(int width, int height)
{
    MakeAllRows();
    if (width == width_ && height == height_) return;
    if (width < 0 || height < 0) throw std::bad_alloc();
    // Built aside, so a failed allocation throws before size or store change.
    QImage grown;
    if (width != 0 && height != 0) {
        // QImage reports a size it cannot hold (or allocate) as a null image.
        grown = QImage(width, height, QImage::Format_RGB32);
        if (grown.isNull()) throw std::bad_alloc();
        grown.fill(0xffffffffu);
        const int keepRows = std::min(height, image_.height());
        // Four bytes per pixel; widening from 3 to 5 copies 12 bytes a row and leaves the last two
        // pixels white.
        const std::size_t keepBytes = std::size_t(std::min(width, image_.width())) * 4;
        for (int y = 0; y < keepRows; ++y)
            std::memcpy(grown.scanLine(y), image_.constScanLine(y), keepBytes);
    }
    image_ = grown;
    width_ = width;
    height_ = height;
}

void Bitmap::SetSizeForOverwrite(int width, int height)
{
    if (width < 0 || height < 0) throw std::bad_alloc();
    maker_ = nullptr;
    bandMade_.clear();
    QImage store;
    if (width != 0 && height != 0) {
        store = QImage(width, height, QImage::Format_RGB32);
        if (store.isNull()) throw std::bad_alloc();
    }
    image_ = store;
    width_ = width;
    height_ = height;
}

void Bitmap::SetImage(const QImage& image)
{
    maker_ = nullptr;
    bandMade_.clear();
    if (image.isNull()) {
        image_ = QImage();
    } else if (image.format() == QImage::Format_RGB32) {
        image_ = image;
    } else if (!image.hasAlphaChannel()) {
        image_ = image.convertToFormat(QImage::Format_RGB32);
        if (image_.isNull()) throw std::bad_alloc();
    } else {
        QImage white(image.size(), QImage::Format_RGB32);
        if (white.isNull()) throw std::bad_alloc();
        white.fill(0xffffffffu);
        QPainter painter(&white);
        painter.drawImage(0, 0, image);
        painter.end();
        image_ = white;
    }
    // Read back from the stored image, so a null source gives 0 x 0.
    width_ = image_.width();
    height_ = image_.height();
}
