#include "platform/BmpChecks.h"

#include <cstdlib>

namespace {

std::uint32_t Little(const unsigned char* at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

// Compression codes whose rows are stored as they are.
bool Uncompressed(std::uint32_t compression)
{
    return compression == 0 || compression == 3 || compression == 6;  // plain, bit fields
}

// The sizes of the information headers there are: the oldest, the common
// one, its extensions by bit fields and alpha, the later OS/2 one, and
// versions 4 and 5. A decoder takes another size for the oldest layout and
// reads the wrong fields as extents.
bool KnownHeaderSize(std::uint32_t size)
{
    for (std::uint32_t known : {12u, 40u, 52u, 56u, 64u, 108u, 124u})
        if (size == known) return true;
    return false;
}

}  // namespace

std::string MissingBmpData(const unsigned char* header, std::size_t headerBytes,
                           std::uint64_t fileBytes)
{
    if (headerBytes < 2 || header[0] != 'B' || header[1] != 'M') return "";
    // Every kind of BMP holds its whole information header; a decoder given
    // less reads whatever follows as extents.
    const std::uint32_t infoSize = headerBytes >= 18 ? Little(header + 14, 4) : 0;
    if (headerBytes < 26 || fileBytes < 14 + std::uint64_t(infoSize) ||
        (infoSize >= 40 && headerBytes < 34))
        return "the file ends inside its BMP header";
    if (!KnownHeaderSize(infoSize))
        return "its BMP header gives its own size as " + std::to_string(infoSize) + " bytes";
    const std::uint64_t dataOffset = Little(header + 10, 4);
    std::int64_t width = 0, height = 0;
    std::uint32_t bitsPerPixel = 0, compression = 0;
    if (infoSize == 12) {  // 16-bit extents, never compressed
        width = Little(header + 18, 2), height = Little(header + 20, 2);
        bitsPerPixel = Little(header + 24, 2);
    } else {
        width = std::int32_t(Little(header + 18, 4)), height = std::int32_t(Little(header + 22, 4));
        bitsPerPixel = Little(header + 28, 2), compression = Little(header + 30, 4);
    }
    if (!Uncompressed(compression) || width <= 0 || bitsPerPixel == 0) return "";
    // Rows are padded to whole 32-bit words; a negative height means the
    // rows are stored top-down.
    const std::uint64_t stride = (std::uint64_t(width) * bitsPerPixel + 31) / 32 * 4;
    const std::uint64_t rows = std::uint64_t(std::llabs(height));
    if (rows == 0 || (fileBytes > dataOffset && (fileBytes - dataOffset) / stride >= rows))
        return "";
    return "the BMP header promises " + std::to_string(rows) + " rows of " +
           std::to_string(stride) + " bytes from byte " + std::to_string(dataOffset) +
           ", but the file ends after " + std::to_string(fileBytes) + " bytes";
}
