// A 32-bit bitmap: one scan line per row, row 0 at the top; in each pixel byte
// 0 is blue, byte 1 green, byte 2 red and byte 3 unused. A new bitmap is white.
#pragma once

#include <QImage>

class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height) { SetSize(width, height); }

    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    bool Empty() const { return image_.isNull(); }

    // Changing the size keeps the pixels that stay inside; new ones are white.
    void SetWidth(int width) { SetSize(width, Height()); }
    void SetHeight(int height) { SetSize(Width(), height); }
    void SetSize(int width, int height);

    unsigned char* ScanLine(int y) { return image_.scanLine(y); }
    const unsigned char* ScanLine(int y) const { return image_.constScanLine(y); }

    QImage& Image() { return image_; }
    const QImage& Image() const { return image_; }
    void SetImage(const QImage& image);

private:
    QImage image_;
};
