// Drawing on a bitmap: whole graphics at a point, and single pixels.
#pragma once

#include "platform/Bitmap.h"

#include <cstdint>

class Picture;

// A colour value: red + green * 256 + blue * 65536 (red in the low byte).
using CanvasColor = std::uint32_t;
constexpr CanvasColor MakeCanvasColor(int red, int green, int blue)
{
    return CanvasColor(red & 0xff) | CanvasColor(green & 0xff) << 8 |
           CanvasColor(blue & 0xff) << 16;
}
// What Pixel() reports for a position outside the bitmap.
constexpr CanvasColor kNoCanvasColor = 0xffffffffu;

class Canvas {
public:
    // The canvas draws on the bitmap it is given, which must outlive it.
    explicit Canvas(Bitmap& target) : target_(&target) {}

    // Draws the graphic with its top-left corner at (x, y); parts outside the
    // bitmap are cut off and transparent areas leave the bitmap unchanged.
    void Draw(int x, int y, const Picture& graphic);
    void Draw(int x, int y, const Bitmap& graphic);
    void Draw(int x, int y, const QImage& graphic);

    // Setting a pixel outside the bitmap does nothing.
    void SetPixel(int x, int y, CanvasColor color);
    CanvasColor Pixel(int x, int y) const;

    int Width() const { return target_->Width(); }
    int Height() const { return target_->Height(); }

private:
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < Width() && y < Height(); }

    Bitmap* target_;  // not owned
};
