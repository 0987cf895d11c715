#include "platform/Bitmap.h"

#include <QPainter>
#include <new>

void Bitmap::SetSize(int width, int height)
{
    if (width == Width() && height == Height()) return;
    if (width < 0 || height < 0) throw std::bad_alloc();
    if (width == 0 || height == 0) {
        image_ = QImage();
        return;
    }
    QImage grown(width, height, QImage::Format_RGB32);
    if (grown.isNull()) throw std::bad_alloc();
    grown.fill(Qt::white);
    if (!image_.isNull()) {
        QPainter p(&grown);
        p.drawImage(0, 0, image_);
    }
    image_ = grown;
}

void Bitmap::SetImage(const QImage& image)
{
    image_ = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
}
