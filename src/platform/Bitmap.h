// A 32-bit bitmap: one scan line per row, row 0 at the top; in each pixel byte
// 0 is blue, byte 1 green, byte 2 red and byte 3 unused (QImage's Format_RGB32
// on a little-endian host). A new bitmap, and every pixel a resize adds, is
// white.
#pragma once

#include <QImage>

class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height) { SetSize(width, height); }

    // Width and height are kept apart from the pixel store so that setting
    // the width of a 0 x 0 bitmap before its height is remembered.
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }

    // Changing the size keeps the pixels that stay inside; new ones are white.
    // A negative extent, or one whose byte count is too large, throws
    // std::bad_alloc and leaves the bitmap as it was.
    void SetWidth(int width) { SetSize(width, height_); }
    void SetHeight(int height) { SetSize(width_, height); }
    void SetSize(int width, int height);
    // A new pixel store of that size whose pixels are left unset, for a
    // caller that writes all four bytes of every pixel next; it spares
    // filling a picture-sized block only to overwrite it. Throws like SetSize.
    void SetSizeForOverwrite(int width, int height);

    // Raw bytes of row y (4 per pixel); y must lie in 0 .. Height() - 1.
    unsigned char* ScanLine(int y) { return image_.scanLine(y); }
    const unsigned char* ScanLine(int y) const { return image_.constScanLine(y); }

    // The pixel store, for drawing with Qt. It is a null QImage while the
    // bitmap is empty.
    QImage& Image() { return image_; }
    const QImage& Image() const { return image_; }
    // Takes a copy of any QImage; areas it leaves transparent become white.
    void SetImage(const QImage& image);

private:
    QImage image_;
    int width_ = 0;
    int height_ = 0;
};
