// Uncompressed BMP files of 32 bits per pixel, as the image windows save the
// picture they show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The header keeps a BMP file's size in 32 bits.
constexpr std::uint64_t kBmpMaxFileBytes = 0xffffffffu;

// Bytes of an uncompressed BMP file of width x height pixels of
// bitsPerPixel bits, rows padded to whole 4-byte words.
std::uint64_t BmpFileBytes(std::uint64_t width, std::uint64_t height, int bitsPerPixel);

// Empty when such a picture fits in a BMP file; otherwise why not, with the
// picture's size and the file's, so that the user can choose a smaller one.
std::string BmpTooLargeReason(std::uint64_t width, std::uint64_t height, int bitsPerPixel);

// Writes width x height pixels of 4 bytes each (blue, green, red, unused).
// Row y starts at firstRow + y * rowStride; the file holds the rows bottom-up.
// The file is written beside the target and renamed over it once complete.
// Returns 0, or -1 with the reason in LastFileError() (fileio/AtomicFile.h)
// when the picture is too large for the format or the file cannot be
// written; an existing file is then left as it was.
int WriteBmp32(const std::string& fileName, int width, int height, const unsigned char* firstRow,
               std::ptrdiff_t rowStride);
