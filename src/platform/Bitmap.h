// A 32-bit bitmap: one scan line per row, row 0 at the top; in each pixel byte
// 0 is blue, byte 1 green, byte 2 red and byte 3 unused (QImage's Format_RGB32
// on a little-endian host). A new bitmap, and every pixel a resize adds, is
// white.
#pragma once

#include <QImage>
#include <functional>
#include <vector>

class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height) { SetSize(width, height); }
    // A copy has every row of the original made, and makes none itself.
    Bitmap(const Bitmap& other);
    Bitmap& operator=(const Bitmap& other);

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
    unsigned char* ScanLine(int y)
    {
        MakeAllRows();
        return image_.scanLine(y);
    }
    const unsigned char* ScanLine(int y) const
    {
        MakeAllRows();
        return image_.constScanLine(y);
    }

    // The pixel store, for drawing with Qt. It is a null QImage while the
    // bitmap is empty.
    QImage& Image()
    {
        MakeAllRows();
        return image_;
    }
    const QImage& Image() const
    {
        MakeAllRows();
        return image_;
    }
    // Takes a copy of any QImage; areas it leaves transparent become white.
    void SetImage(const QImage& image);

    // Rows made on demand, for a large picture of which a window shows a
    // part: the bitmap takes the size (keeping its pixel store when the
    // size is the same, else with a new one whose pixels are unset) and
    // maker(top, bottom, pixels) fills rows [top, bottom) of the store the
    // first time they are read. Reading the whole bitmap (Image, ScanLine,
    // a copy) makes every row; ImageRows only the rows asked. A new maker
    // replaces the old one without calling it again; any other change of
    // the bitmap first makes the rows still to be made. The maker must stay
    // valid while rows remain to be made.
    using RowMaker = std::function<void(int top, int bottom, QImage& pixels)>;
    void SetSizeWithRowMaker(int width, int height, RowMaker maker);
    // The pixel store with at least rows [top, bottom) made.
    const QImage& ImageRows(int top, int bottom) const;
    bool RowsPending() const { return bool(maker_); }

private:
    void MakeAllRows() const
    {
        if (maker_) MakeRows(0, height_);
    }
    void MakeRows(int top, int bottom) const;

    // The pixel store is filled lazily behind a const interface.
    mutable QImage image_;
    int width_ = 0;
    int height_ = 0;
    mutable RowMaker maker_;
    mutable std::vector<unsigned char> bandMade_;  // one flag per band of rows
};
