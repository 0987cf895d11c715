// Radiance HDR output: a header of text lines, then 32-bit RGBE pixels (three
// 8-bit mantissas sharing one 8-bit exponent), run-length encoded per
// scanline and component. Files are only written, never read.
// Functions returning int give 0 for success and -1 for failure.
#pragma once

#include "model/Array2D.h"

#include <cstdio>
#include <string>

class Image;

// Bits of HdrHeaderInfo::flags: which of the optional fields are set.
constexpr int kHdrProgramTypeSet = 1;
constexpr int kHdrGammaSet = 2;
constexpr int kHdrExposureSet = 4;

struct HdrHeaderInfo {
    int flags = 0;
    char programType[16] = {};  // NUL-terminated; written after "#?" when its flag is set
    float gamma = 1.0f;
    float exposure = 1.0f;
};

// Writes integer and float images (one channel as grey); integers are divided
// by the image's white level so that it becomes 1.0. Complex images and a
// null image give -1 and no file. The file is written beside the target and
// renamed over it once complete, so a failed save leaves an existing file as
// it was; LastFileError() (fileio/AtomicFile.h) then says why.
int SaveHdr(Image* image, const char* fileName);
inline int SaveHdr(Image* image, const std::string& fileName)
{
    return SaveHdr(image, fileName.c_str());
}

// A whole file from three channels as red, green and blue, at the red
// channel's extents (green and blue must be at least as large, otherwise -1
// and no file). The header carries the gamma.
int WriteHdrFloat3(const Array2D<float>& red, const Array2D<float>& green,
                   const Array2D<float>& blue, const char* fileName, double gamma);
// As above, each sample divided by the divisor (in double, stored as float).
int WriteHdrInt3(const Array2D<int>& red, const Array2D<int>& green, const Array2D<int>& blue,
                 const char* fileName, double gamma, double divisor);

// The header lines, from "#?" to the "-Y height +X width" line.
int WriteHdrHeader(std::FILE* file, int width, int height, const HdrHeaderInfo& info);
// Rows of width pixels, each pixel three floats red, green, blue. Run-length
// form for widths 8 to 32767, the flat form otherwise.
int WriteHdrPixelsRle(std::FILE* file, const float* buffer, int width, int rows);
// Pixels as plain 4-byte RGBE values.
int WriteHdrPixelsFlat(std::FILE* file, const float* buffer, int count);
// One component plane as run and literal packets.
int WriteHdrBytesRle(std::FILE* file, const unsigned char* bytes, int count);

// One pixel to RGBE. Components below zero or not numbers become 0; a pixel
// whose largest component is below 1e-32 or not finite is black (all 0).
void EncodeRgbe(unsigned char rgbe[4], float red, float green, float blue);

// Records why writing failed as LastFileError() (fileio/AtomicFile.h): for
// code 1, a failed write, the system's reason for errno; otherwise text.
// Nothing is printed. Always -1.
int HdrError(int code, const char* text);
