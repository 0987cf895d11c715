#include "platform/Bitmap.h"

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <new>

void Bitmap::SetSize(int width, int height)
{
    if (width == width_ && height == height_) return;
    if (width < 0 || height < 0) throw std::bad_alloc();
    QImage grown;
    if (width != 0 && height != 0) {
        // QImage reports a size it cannot hold (or allocate) as a null image.
        grown = QImage(width, height, QImage::Format_RGB32);
        if (grown.isNull()) throw std::bad_alloc();
        grown.fill(0xffffffffu);
        const int keepRows = std::min(height, image_.height());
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
    width_ = image_.width();
    height_ = image_.height();
}
