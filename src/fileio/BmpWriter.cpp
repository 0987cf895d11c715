/*
 * Saves a 32-bit picture as an uncompressed BMP file and works out beforehand whether it fits the
 * format. WriteBmp32 checks the size first, because the header arithmetic is done in 32 bits and
 * holds only for pictures that passed. Header and rows then go through the stream of an
 * AtomicFile, and only the final Commit puts them under the target name.
 */
#include "fileio/BmpWriter.h"

#include "fileio/AtomicFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::uint32_t kHeaderBytes = 54;

// Stores the low byte first whatever the machine's byte order: 0x1234 becomes 0x34, 0x12.
void Put16(unsigned char* at, std::uint32_t v)
{
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* at, std::uint32_t v)
{
    Put16(at, v & 0xffff);
    Put16(at + 2, v >> 16);
}

// The file header and a 40-byte info header of an uncompressed 32-bit picture.
void MakeHeader(unsigned char (&header)[kHeaderBytes], std::uint32_t width, std::uint32_t height)
{
    // Cannot wrap after WriteBmp32's size check, which keeps header and pixels together within 32
    // bits.
    const std::uint32_t imageBytes = width * height * 4;
    for (unsigned char& byte : header) byte = 0;
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, kHeaderBytes + imageBytes);
    Put32(header + 10, kHeaderBytes);  // offset of the pixels
    Put32(header + 14, 40);            // size of the info header
    Put32(header + 18, width);
    Put32(header + 22, height);  // positive: bottom-up rows
    Put16(header + 26, 1);       // planes
    Put16(header + 28, 32);      // bits per pixel
    Put32(header + 30, 0);       // no compression
    Put32(header + 34, imageBytes);
}

}  // namespace

std::uint64_t BmpFileBytes(std::uint64_t width, std::uint64_t height, int bitsPerPixel)
{
    // Rounds the row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
    // 4 words, so 16 bytes.
    const std::uint64_t rowBytes = (width * std::uint64_t(bitsPerPixel) + 31) / 32 * 4;
    std::uint64_t pixels = 0;
    // An overflowing product becomes the largest value, which BmpTooLargeReason then refuses like
    // any other oversized file.
    if (__builtin_mul_overflow(rowBytes, height, &pixels)) return UINT64_MAX;
    return pixels + kHeaderBytes;
}

std::string BmpTooLargeReason(std::uint64_t width, std::uint64_t height, int bitsPerPixel)
{
    const std::uint64_t bytes = BmpFileBytes(width, height, bitsPerPixel);
    if (bytes <= kBmpMaxFileBytes) return std::string();
    return "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels: its BMP file would take " + std::to_string(bytes) +
           " bytes, and a BMP file holds at most " + std::to_string(kBmpMaxFileBytes) + " (4 GiB)";
}

int WriteBmp32(const std::string& fileName, int width, int height, const unsigned char* firstRow,
               std::ptrdiff_t rowStride)
{
    if (width < 0 || height < 0) {
        SetLastFileError("the picture has no valid size");
        return -1;
    }
    const std::string tooLarge = BmpTooLargeReason(std::uint64_t(width), std::uint64_t(height), 32);
    if (!tooLarge.empty()) {
        SetLastFileError(tooLarge);
        return -1;
    }
    unsigned char header[kHeaderBytes];
    MakeHeader(header, std::uint32_t(width), std::uint32_t(height));

    AtomicFile file;
    if (!file.Open(fileName)) return -1;
    std::FILE* out = file.Stream();
    // Has to come before the first write to the stream.
    std::setvbuf(out, nullptr, _IOFBF, std::size_t(1) << 20);
    bool ok = std::fwrite(header, 1, kHeaderBytes, out) == kHeaderBytes;
    const std::size_t rowBytes = std::size_t(width) * 4;
    // Starts at the last row because a positive height in the header means bottom-up.
    for (int y = height - 1; ok && y >= 0; --y)
        ok = std::fwrite(firstRow + y * rowStride, 1, rowBytes, out) == rowBytes;
    if (!ok) {
        SetLastFileErrorFromCode(errno);
        return -1;
    }
    return file.Commit() ? 0 : -1;
}
