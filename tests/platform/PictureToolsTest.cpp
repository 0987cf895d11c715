// Conversions between channel arrays and bitmaps, and the frame painter.
#include "fileio/picturetools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace {

using Planes = Array2D<unsigned char>;

// Three planes whose values differ per channel and per position.
void MakePlanes(int width, int height, Planes& red, Planes& green, Planes& blue)
{
    red.Resize(width, height);
    green.Resize(width, height);
    blue.Resize(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // At the sizes used here, 5 x 3 and 6 x 5, no value leaves 0 .. 255: green runs from
            // 196 to 205, red and blue stay below 60. Swapped channels, or x swapped with y,
            // therefore show up as a wrong value.
            red[y][x] = static_cast<unsigned char>(10 * x + y);
            green[y][x] = static_cast<unsigned char>(200 + x - y);
            blue[y][x] = static_cast<unsigned char>(7 * y + 3 * x + 1);
        }
    }
}

// Three planes of one colour each.
void FlatPlanes(int width, int height, int r, int g, int b, Planes& red, Planes& green,
                Planes& blue)
{
    red.Resize(width, height);
    green.Resize(width, height);
    blue.Resize(width, height);
    // Assigning a single value fills the whole plane, so it has to follow Resize to cover the new
    // size.
    red = static_cast<unsigned char>(r);
    green = static_cast<unsigned char>(g);
    blue = static_cast<unsigned char>(b);
}

// Reads one pixel straight from the row's bytes, four to a pixel with blue first, and returns it
// in red, green, blue order. The position is not checked, so x and y must lie inside the bitmap.
std::tuple<int, int, int> RGBAt(const Bitmap& bitmap, int x, int y)
{
    const unsigned char* p = bitmap.ScanLine(y) + 4 * x;
    return {p[2], p[1], p[0]};
}

const std::tuple<int, int, int> kWhite{255, 255, 255};

}  // namespace

TEST(Bitmap, NewAndGrownPixelsAreWhiteAndKeptOnResize)
{
    Bitmap bitmap;
    bitmap.SetWidth(3);  // a 3 x 0 bitmap still knows its width
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_TRUE(bitmap.Empty());
    bitmap.SetHeight(2);
    ASSERT_EQ(bitmap.Width(), 3);
    ASSERT_EQ(bitmap.Height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(RGBAt(bitmap, x, y), kWhite);

    // The marked pixel must survive growth from 3 x 2 to 4 x 3. The two white checks after it look
    // at the new column in an old row and at an old column in the new row.
    Canvas(bitmap).SetPixel(1, 1, MakeCanvasColor(1, 2, 3));
    bitmap.SetSize(4, 3);
    EXPECT_EQ(RGBAt(bitmap, 1, 1), std::make_tuple(1, 2, 3));
    EXPECT_EQ(RGBAt(bitmap, 3, 1), kWhite);
    EXPECT_EQ(RGBAt(bitmap, 1, 2), kWhite);
}

TEST(Bitmap, ImpossibleSizeThrowsAndKeepsTheBitmap)
{
    Bitmap bitmap(2, 2);
    EXPECT_THROW(bitmap.SetSize(-1, 5), std::bad_alloc);
    // Each side fits in an int, but 4e18 pixels of four bytes are 1.6e19 bytes, more than a signed
    // 64-bit count can hold. The size calculation has to notice this before anything is allocated.
    EXPECT_THROW(bitmap.SetSize(2000000000, 2000000000), std::bad_alloc);
    EXPECT_EQ(bitmap.Width(), 2);
    EXPECT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(RGBAt(bitmap, 1, 1), kWhite);
}

TEST(Bitmap, SetImageTurnsTransparencyWhite)
{
    QImage argb(2, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(0, 0, 255, 255));
    // The transparent pixel is black underneath, so merely dropping its alpha would give black.
    // Only laying it over white gives the expected colour.
    argb.setPixel(1, 0, qRgba(0, 0, 0, 0));
    Bitmap bitmap;
    bitmap.SetImage(argb);
    EXPECT_EQ(RGBAt(bitmap, 0, 0), std::make_tuple(0, 0, 255));
    EXPECT_EQ(RGBAt(bitmap, 1, 0), kWhite);
}

// Rows made on demand: a partial read makes only the bands it touches, a
// whole read or a copy makes the rest, each row exactly once, and a new maker
// replaces the old one without calling it.
TEST(Bitmap, RowsMadeOnDemandAreMadeOnceWhenFirstRead)
{
    std::vector<int> madeTimes(100, 0);
    // The maker fills rows top up to but not including bottom, and indexes them by their position
    // in the whole bitmap, not from the start of the band. It holds madeTimes by reference, so the
    // vector must outlive every bitmap that may still call it.
    auto maker = [&madeTimes](int top, int bottom, QImage& pixels) {
        for (int y = top; y < bottom; ++y) {
            ++madeTimes[std::size_t(y)];
            std::fill_n(reinterpret_cast<QRgb*>(pixels.scanLine(y)), pixels.width(), QRgb(y));
        }
    };
    Bitmap b;
    b.SetSizeWithRowMaker(7, 100, maker);
    EXPECT_EQ(b.Width(), 7);
    EXPECT_EQ(b.Height(), 100);
    EXPECT_EQ(std::count(madeTimes.begin(), madeTimes.end(), 0), 100);
    // Asks for row 40 alone. The size of a band is left open: the checks below accept any number
    // of rows above zero and below 100, as long as row 40 is among them.
    b.ImageRows(40, 41);
    const int madeFirst = 100 - int(std::count(madeTimes.begin(), madeTimes.end(), 0));
    EXPECT_GT(madeFirst, 0);
    EXPECT_LT(madeFirst, 100);
    EXPECT_EQ(madeTimes[40], 1);
    // Copying must make the rows still pending without repeating the band made above, which is why
    // every count is expected to be exactly 1 afterwards.
    const Bitmap copy = b;
    for (int y = 0; y < 100; ++y) {
        EXPECT_EQ(madeTimes[std::size_t(y)], 1) << y;
        // The maker writes the row number as the colour with a zero top byte. The mask leaves that
        // byte out of the comparison, so row 40 must read 0x000028 whatever its alpha.
        EXPECT_EQ(copy.Image().pixel(3, y) & 0xffffffu, QRgb(y)) << y;
    }
    EXPECT_FALSE(b.RowsPending());

    bool oldCalled = false;
    // No row is read between these two calls, so the first maker has no reason to run. The flag
    // would reveal a replacement that first finishes the old rows.
    b.SetSizeWithRowMaker(7, 100, [&oldCalled](int, int, QImage&) { oldCalled = true; });
    b.SetSizeWithRowMaker(7, 100, maker);
    // Reading the last row triggers the new maker. Byte 0 is blue, the low byte of QRgb(99), hence
    // 99.
    EXPECT_EQ(b.ScanLine(99)[0], 99);
    EXPECT_FALSE(oldCalled);
}

TEST(Canvas, ColorValueHasRedInTheLowByteAndOutsidePixelsAreIgnored)
{
    Bitmap bitmap(2, 2);
    Canvas canvas(bitmap);
    // The value is written out in hexadecimal, not built with MakeCanvasColor, to pin the byte
    // order itself. It is the reverse of QRgb, which keeps blue in the low byte.
    canvas.SetPixel(0, 1, 0x00030201u);  // red 1, green 2, blue 3
    EXPECT_EQ(RGBAt(bitmap, 0, 1), std::make_tuple(1, 2, 3));
    EXPECT_EQ(canvas.Pixel(0, 1), MakeCanvasColor(1, 2, 3));
    // One point just beyond each of the four sides of the 2 x 2 bitmap. Writing there must do
    // nothing, and reading there gives the special no-colour value.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}}) {
        canvas.SetPixel(x, y, 0);
        EXPECT_EQ(canvas.Pixel(x, y), kNoCanvasColor);
    }
    EXPECT_EQ(RGBAt(bitmap, 1, 1), kWhite);
}

TEST(Canvas, DrawPlacesTheGraphicAtThePoint)
{
    Bitmap target(3, 3);
    Bitmap graphic(2, 2);
    // A temporary Canvas is enough, because it paints into the bitmap it was made for and the
    // change stays after the canvas is gone.
    Canvas(graphic).SetPixel(0, 0, MakeCanvasColor(9, 8, 7));
    Canvas(target).Draw(1, 1, graphic);
    EXPECT_EQ(RGBAt(target, 1, 1), std::make_tuple(9, 8, 7));
    EXPECT_EQ(RGBAt(target, 0, 0), kWhite);
}

TEST(Picture, KeepsItsOwnCopyOfAnAssignedBitmap)
{
    Bitmap bitmap(2, 1);
    Picture picture;
    EXPECT_TRUE(picture.Empty());
    picture.Assign(bitmap);
    Canvas(bitmap).SetPixel(0, 0, 0);
    // The bitmap is changed in two ways after the assignment, by SetPixel and by Draw. Either one
    // could write into pixels shared with the picture if it did not separate them first.
    Bitmap black(1, 1);
    Canvas(black).SetPixel(0, 0, 0);
    Canvas(bitmap).Draw(1, 0, black);
    EXPECT_EQ(picture.Width(), 2);
    EXPECT_EQ(picture.Height(), 1);
    EXPECT_EQ(RGBAt(picture.GetBitmap(), 0, 0), kWhite);
    EXPECT_EQ(RGBAt(picture.GetBitmap(), 1, 0), kWhite);
    // Shows that Draw really reached the source bitmap; otherwise the white pixels found in the
    // picture would prove nothing.
    EXPECT_EQ(RGBAt(bitmap, 1, 0), std::make_tuple(0, 0, 0));
}

TEST(PictureTools, BytesRoundTripThroughAPicture)
{
    Planes red, green, blue;
    MakePlanes(5, 3, red, green, blue);
    Picture picture;
    BytesToPicture(red, green, blue, picture);
    ASSERT_EQ(picture.Width(), 5);
    ASSERT_EQ(picture.Height(), 3);

    Array2D<int> r, g, b;
    BitmapToInts(picture.GetBitmap(), r, g, b);
    Array2D<int> r2, g2, b2;
    PictureToInts(picture, r2, g2, b2);
    // The sizes of all six arrays are asserted first, since the loops below index them without
    // further checks.
    for (const Array2D<int>* out : {&r, &g, &b, &r2, &g2, &b2}) {
        ASSERT_EQ(out->width, 5);
        ASSERT_EQ(out->height, 3);
    }
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(r[y][x], red[y][x]);
            EXPECT_EQ(g[y][x], green[y][x]);
            EXPECT_EQ(b[y][x], blue[y][x]);
            EXPECT_EQ(std::tie(r2[y][x], g2[y][x], b2[y][x]), std::tie(r[y][x], g[y][x], b[y][x]));
            // The unused fourth byte is set too, as the pixel format asks.
            EXPECT_EQ(picture.GetBitmap().ScanLine(y)[4 * x + 3], 255);
        }
    }
}

TEST(PictureTools, RepaintingASameSizedPictureLeavesEarlierCopiesAlone)
{
    Planes red, green, blue;
    FlatPlanes(4, 2, 10, 20, 30, red, green, blue);
    Picture picture;
    BytesToPicture(red, green, blue, picture);
    // This copy is what makes the next repaint delicate: the size is unchanged, so painting over
    // the existing pixels would also alter the copy if both shared them.
    const Bitmap earlier = picture.GetBitmap();

    FlatPlanes(4, 2, 40, 50, 60, red, green, blue);
    BytesToPicture(red, green, blue, picture);
    EXPECT_EQ(RGBAt(picture.GetBitmap(), 3, 1), std::make_tuple(40, 50, 60));
    EXPECT_EQ(RGBAt(earlier, 3, 1), std::make_tuple(10, 20, 30));

    // Without a copy outstanding the picture's own pixels are reused.
    BytesToPicture(red, green, blue, picture);
    // Compares addresses, not contents: the same pointer after another conversion of the same size
    // means that no new pixel buffer was used.
    const unsigned char* again = picture.GetBitmap().ScanLine(0);
    BytesToPicture(red, green, blue, picture);
    EXPECT_EQ(picture.GetBitmap().ScanLine(0), again);

    FlatPlanes(2, 2, 1, 2, 3, red, green, blue);
    BytesToPicture(red, green, blue, picture);
    EXPECT_EQ(picture.Width(), 2);
    EXPECT_EQ(RGBAt(picture.GetBitmap(), 1, 1), std::make_tuple(1, 2, 3));
}

TEST(PictureTools, IntsToPictureKeepsTheLowEightBits)
{
    const int values[] = {0, 255, 256, 300, -1, -256, 1 << 20};
    // Each entry is the value modulo 256: 300 - 256 = 44, -1 becomes 255, and -256 and 1 << 20
    // become 0. Clamping would give 255 for 300 and 0 for -1 instead.
    const int shown[] = {0, 255, 0, 44, 255, 0, 0};
    const int n = int(std::size(values));
    Array2D<int> red(n, 1), green(n, 1), blue(n, 1);
    for (int x = 0; x < n; ++x) {
        red[0][x] = values[x];
        // Different amounts per channel keep the channels apart and move the wrap: for 255, green
        // becomes 256 and shows 0, blue becomes 257 and shows 1.
        green[0][x] = values[x] + 1;
        blue[0][x] = values[x] + 2;
    }
    Picture picture;
    IntsToPicture(red, green, blue, picture);
    for (int x = 0; x < n; ++x) {
        SCOPED_TRACE(values[x]);
        EXPECT_EQ(RGBAt(picture.GetBitmap(), x, 0),
                  std::make_tuple(shown[x], (shown[x] + 1) & 0xff, (shown[x] + 2) & 0xff));
    }
}

TEST(PictureTools, PlanesSizes)
{
    // The red plane sets the picture's size. The small plane has the right width but one row too
    // few, and it is refused in either the green or the blue place.
    Planes red(3, 2), big(4, 3), small(3, 1);
    red = 1;
    big = 2;
    Picture picture;
    BytesToPicture(red, big, big, picture);  // larger green and blue are fine
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Height(), 2);
    EXPECT_THROW(BytesToPicture(red, big, small, picture), std::invalid_argument);
    EXPECT_THROW(BytesToPicture(red, small, big, picture), std::invalid_argument);
    EXPECT_EQ(picture.Width(), 3);  // a refused conversion leaves the picture alone
}

TEST(PictureTools, EmptyPictureGivesEmptyArrays)
{
    // The arrays start at 4 x 4 so that a conversion which simply returned early would leave a
    // visible size behind.
    Array2D<int> r(4, 4), g(4, 4), b(4, 4);
    PictureToInts(Picture(), r, g, b);
    for (const Array2D<int>* out : {&r, &g, &b}) {
        EXPECT_EQ(out->width, 0);
        EXPECT_EQ(out->height, 0);
    }
}

TEST(PictureTools, DrawPlanesRectAddsTheOffsetModulo256FromThePlanes)
{
    Planes red, green, blue;
    FlatPlanes(3, 3, 200, 0, 128, red, green, blue);
    Bitmap bitmap(3, 3);
    Canvas canvas(bitmap);
    // Right and bottom are exclusive, so this covers columns 1 and 2 of rows 0 and 1.
    const Rect rect{1, 0, 3, 2};
    DrawPlanesRect(red, green, blue, rect, canvas, 128);
    DrawPlanesRect(red, green, blue, rect, canvas,
                   128);  // twice: the planes are read, not the canvas
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            const bool inside = x >= 1 && y < 2;
            // 200 + 128 = 328 wraps to 72, 0 becomes 128, and 128 + 128 = 256 wraps to 0. Had the
            // second call added to the canvas, red would be back at 200.
            EXPECT_EQ(RGBAt(bitmap, x, y), inside ? std::make_tuple(72, 128, 0) : kWhite)
                << x << "," << y;
        }
    }
    DrawPlanesRect(red, green, blue, rect, canvas, 0);
    EXPECT_EQ(RGBAt(bitmap, 2, 1), std::make_tuple(200, 0, 128));
}

TEST(PictureTools, DrawPlanesFramePaintsOnlyTheEdges)
{
    Planes red, green, blue;
    MakePlanes(6, 5, red, green, blue);
    // The expected edge colour, worked out from the planes. Green is the channel that wraps here:
    // 200 at the corner becomes 328 and shows as 72.
    const auto marked = [&](int x, int y) {
        return std::make_tuple((red[y][x] + 128) & 0xff, (green[y][x] + 128) & 0xff,
                               (blue[y][x] + 128) & 0xff);
    };
    struct Case {
        Rect rect;
        int offset;
    };
    // A one-row rectangle (top and bottom edges coincide), a box, and an
    // offset that is 128 modulo 256.
    for (const Case& c :
         {Case{{1, 2, 5, 3}, 128}, Case{{1, 1, 5, 5}, 128}, Case{{0, 0, 6, 5}, 384}}) {
        Bitmap bitmap(6, 5);
        Canvas canvas(bitmap);
        DrawPlanesFrame(red, green, blue, c.rect, canvas, c.offset);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 6; ++x) {
                const bool inside =
                    x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
                // Right and bottom are exclusive, hence the - 1. The box from 1 to 5 has 16
                // pixels, of which 12 are edge and 4 must stay white; the one-row rectangle is all
                // edge.
                const bool edge = inside && (x == c.rect.left || x == c.rect.right - 1 ||
                                             y == c.rect.top || y == c.rect.bottom - 1);
                EXPECT_EQ(RGBAt(bitmap, x, y), edge ? marked(x, y) : kWhite)
                    << "rect " << c.rect.left << "," << c.rect.top << " pixel " << x << "," << y;
            }
        }
        // Offset 0 restores what the planes show.
        DrawPlanesFrame(red, green, blue, c.rect, canvas, 0);
        EXPECT_EQ(RGBAt(bitmap, c.rect.left, c.rect.top),
                  std::make_tuple(int(red[c.rect.top][c.rect.left]),
                                  int(green[c.rect.top][c.rect.left]),
                                  int(blue[c.rect.top][c.rect.left])));
    }
}

TEST(PictureTools, DrawPlanesSkipsPartsOutsideThePlanes)
{
    Planes red, green, blue;
    FlatPlanes(2, 2, 10, 20, 30, red, green, blue);
    Bitmap bitmap(4, 4);
    Canvas canvas(bitmap);
    // The four edges of this frame lie at -3 and 9, outside both planes and bitmap, so nothing may
    // be painted.
    DrawPlanesFrame(red, green, blue, Rect{-3, -3, 10, 10}, canvas, 0);
    // This rectangle spans -1 to 2 in both directions, but the planes only have 0 and 1. Pixel (2,
    // 2) is inside the bitmap and the rectangle, yet has no plane value and stays white.
    DrawPlanesRect(red, green, blue, Rect{-1, -1, 3, 3}, canvas, 0);
    EXPECT_EQ(RGBAt(bitmap, 1, 1), std::make_tuple(10, 20, 30));
    EXPECT_EQ(RGBAt(bitmap, 2, 2), kWhite);
}
