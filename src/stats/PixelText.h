// The texts of a pixel's samples as the pixel viewer writes them: in its grid
// cells and, one selection row per line, in its text export. Both go through
// here so that the file holds exactly what the grid shows.
#pragma once

#include "model/Image.h"

#include <string>

// Item indexes of the viewer's format lists.
enum IntTextFormat { kIntDecimal = 0, kIntHexadecimal = 1, kIntCharacter = 2 };
enum ComplexTextFormat {
    kComplexAbsolute = 0,
    kComplexReal = 1,
    kComplexImaginary = 2,
    kComplexPhase = 3
};

struct PixelTextOptions {
    bool channelOn[3] = {true, true, true};
    int intFormat = kIntDecimal;           // integer kinds
    int complexFormat = kComplexAbsolute;  // complex kinds; float kinds have one format
};

// One value in the chosen format. Decimal is "%3d", hexadecimal "%4X" (of the
// value's 32 bits), character the one character whose UTF-16 code is the low
// 16 bits of the value, in UTF-8 (code 0 gives an empty text).
std::string IntSampleText(int value, int intFormat);
std::string FloatSampleText(float value);
std::string ComplexSampleText(ComplexFlt value, int complexFormat);

// The texts of the (up to) three channels of pixel (x, y). All three are empty
// for a null image or a pixel outside it; a channel that is switched off or
// that the kind lacks stays empty. A channel smaller than the image writes
// each of its samples once, in the cell of the first pixel that it covers.
void PixelTexts(const Image* image, int x, int y, const PixelTextOptions& options, std::string& s1,
                std::string& s2, std::string& s3);

// Writes the pixel texts of rectangle r, one line per row: "%s %s %s, " per
// pixel and "\n" after each row. A rectangle without area writes an empty
// file.
// Returns 0, or -1 when the file cannot be created or written; the file is
// written beside the target and renamed over it once complete, so a failure
// leaves an existing file as it was and LastFileError()
// (fileio/AtomicFile.h) says why.
int SavePixelValueText(const std::string& path, const Image* image, const Rect& r,
                       const PixelTextOptions& options);
