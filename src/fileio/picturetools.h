// Moving pixels between pictures, bitmaps and canvases and the program's
// channel arrays. Channel arrays always come as red, green, blue; every pixel
// passes through 32-bit bitmaps (byte 0 blue, byte 1 green, byte 2 red).
#pragma once

#include "model/Array2D.h"
#include "model/DecodedPicture.h"
#include "model/recttools.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Picture.h"

#include <functional>
#include <string>

// Gives the bitmap the width, then the height (it is always 32 bits per pixel).
void MakeBitmap32(Bitmap& bitmap, int width, int height);

// The picture then holds a 32-bit bitmap of the red array's size with these
// pixels. Green and blue must be at least as large as red (std::invalid_argument
// otherwise). IntsToPicture keeps the low 8 bits of each value, without
// clamping: callers clamp to 0 .. 255 first when they need to.
void BytesToPicture(const Array2D<unsigned char>& red, const Array2D<unsigned char>& green,
                    const Array2D<unsigned char>& blue, Picture& picture);
void IntsToPicture(const Array2D<int>& red, const Array2D<int>& green, const Array2D<int>& blue,
                   Picture& picture);
// As BytesToPicture, but the picture's rows are made when first read (see
// Bitmap::SetSizeWithRowMaker): makePlaneRows(top, bottom) is called first
// to make those rows of the planes. The planes must keep their extents and
// stay alive while rows remain to be made.
void BytesToPictureOnDemand(const Array2D<unsigned char>& red, const Array2D<unsigned char>& green,
                            const Array2D<unsigned char>& blue, Picture& picture,
                            const std::function<void(int top, int bottom)>& makePlaneRows);

// The arrays take the picture's size and its pixel values 0 .. 255; areas
// the picture leaves transparent read as white. An empty picture gives three
// 0 x 0 arrays.
void PictureToInts(const Picture& picture, Array2D<int>& red, Array2D<int>& green,
                   Array2D<int>& blue);
void BitmapToInts(const Bitmap& bitmap, Array2D<int>& red, Array2D<int>& green, Array2D<int>& blue);

// Loads a picture file (GIF, PNG, JPEG, BMP, TIFF), or throws the picture
// loader's exception naming the file; the picture is untouched then. 16-bit
// PNG and TIFF pictures keep their depth and, when grey, their one channel;
// every other picture gives red, green and blue of 0 .. 255. This is the
// picture decoder the workspace is given.
void DecodePictureFile(const std::string& fileName, DecodedPicture& picture);

// Paints each pixel of rect from the display planes, every value plus offset
// modulo 256. The planes are read, never the canvas, so painting twice gives
// the same colours. Parts of rect outside the planes are skipped, and so are
// parts outside the canvas.
void DrawPlanesRect(const Array2D<unsigned char>& red, const Array2D<unsigned char>& green,
                    const Array2D<unsigned char>& blue, const Rect& rect, Canvas& canvas,
                    unsigned char offset);

// Paints the one-pixel frame of rect: top edge, bottom edge, left edge, right
// edge, each through DrawPlanesRect with the same offset (taken modulo 256).
// Offset 128 marks a frame; 0 restores what the planes show.
void DrawPlanesFrame(const Array2D<unsigned char>& red, const Array2D<unsigned char>& green,
                     const Array2D<unsigned char>& blue, const Rect& rect, Canvas& canvas,
                     int offset);
