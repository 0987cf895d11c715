/*
 * Draws graphics and single pixels on a borrowed Bitmap; the Draw overloads all end in the QImage
 * one.
 */
#include "platform/Canvas.h"

#include "platform/Picture.h"

#include <QPainter>

void Canvas::Draw(int x, int y, const Picture& graphic) { Draw(x, y, graphic.Graphic()); }

void Canvas::Draw(int x, int y, const Bitmap& graphic) { Draw(x, y, graphic.Image()); }

void Canvas::Draw(int x, int y, const QImage& graphic)
{
    if (graphic.isNull() || target_->Empty()) return;
    QPainter painter(&target_->Image());
    painter.drawImage(x, y, graphic);
}

void Canvas::SetPixel(int x, int y, CanvasColor color)
{
    if (!Inside(x, y)) return;
    unsigned char* pixel = target_->ScanLine(y) + std::size_t(x) * 4;
    // Blue is stored first, so colour 0x0000ff (red) puts 255 in byte 2.
    pixel[0] = (color >> 16) & 0xff;
    pixel[1] = (color >> 8) & 0xff;
    pixel[2] = color & 0xff;
}

CanvasColor Canvas::Pixel(int x, int y) const
{
    if (!Inside(x, y)) return kNoCanvasColor;
    // The cast picks the const ScanLine; the other would detach a shared store just to read it.
    const unsigned char* pixel =
        static_cast<const Bitmap*>(target_)->ScanLine(y) + std::size_t(x) * 4;
    return MakeCanvasColor(pixel[2], pixel[1], pixel[0]);
}
