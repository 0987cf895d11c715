/*
 * Turns uncompressed BMP rows into separate red, green and blue integer channels. The first 54
 * bytes are read once; the check against the file's size runs on them first, then ReadLayout turns
 * them into a BmpLayout, with a palette for 8 bits per pixel or fewer. That layout drives the row
 * loop, which reads one padded row at a time and hands it to SplitRow. A false return passes the
 * file on to another decoder, while damage and excessive size leave as exceptions.
 */
#include "platform/BmpDecoder.h"

#include "platform/BmpChecks.h"
#include "platform/Picture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Assembles a little-endian number from its last byte down, so bytes 28 00 00 00 (hex) give 40. At
// most 4 bytes fit the result.
std::uint32_t Little(const unsigned char* at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

// What the header says of a file this decoder takes.
struct BmpLayout {
    int width = 0, height = 0;
    bool topDown = false;
    int bitsPerPixel = 0;
    std::uint32_t dataOffset = 0;
    std::size_t stride = 0;
    std::vector<std::uint32_t> palette;  // 0xRRGGBB
};

// Reads the palette of an indexed file: 4-byte entries (blue, green, red,
// unused), 3-byte ones after the oldest header.
bool ReadPalette(std::FILE* file, std::uint32_t infoSize, std::uint32_t used, BmpLayout& layout)
{
    // ReadLayout has already limited the depth to 1, 4 or 8 here, so this is 2, 16 or 256. A count
    // of 0 in the header means a full palette, and a larger count is cut to this.
    const std::uint32_t most = 1u << layout.bitsPerPixel;
    const std::uint32_t count = used == 0 || used > most ? most : used;
    const int entryBytes = infoSize == 12 ? 3 : 4;
    std::vector<unsigned char> entries(count * entryBytes);
    if (std::fseek(file, long(14 + infoSize), SEEK_SET) != 0 ||
        std::fread(entries.data(), 1, entries.size(), file) != entries.size())
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* e = &entries[i * entryBytes];
        layout.palette.push_back(std::uint32_t(e[2]) << 16 | std::uint32_t(e[1]) << 8 | e[0]);
    }
    return true;
}

// False for the kinds left to the general decoder.
bool ReadLayout(std::FILE* file, const unsigned char* header, BmpLayout& layout)
{
    const std::uint32_t infoSize = Little(header + 14, 4);
    // Version 4 and 5 headers may carry an alpha mask; the general decoder
    // knows them.
    if (infoSize != 12 && infoSize != 40) return false;
    std::int64_t height = 0;
    std::uint32_t compression = 0, used = 0;
    if (infoSize == 12) {
        layout.width = int(Little(header + 18, 2)), height = Little(header + 20, 2);
        layout.bitsPerPixel = int(Little(header + 24, 2));
    } else {
        layout.width = std::int32_t(Little(header + 18, 4));
        height = std::int32_t(Little(header + 22, 4));
        layout.bitsPerPixel = int(Little(header + 28, 2));
        compression = Little(header + 30, 4), used = Little(header + 46, 4);
    }
    const int bits = layout.bitsPerPixel;
    // The most negative 32-bit height is turned away because its absolute value does not fit the
    // int that holds the height.
    if (compression != 0 || layout.width <= 0 || height == 0 || height < -INT32_MAX ||
        !(bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32))
        return false;
    layout.topDown = height < 0;
    layout.height = int(std::llabs(height));
    layout.dataOffset = Little(header + 10, 4);
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so 12
    // bytes.
    layout.stride = (std::size_t(layout.width) * std::size_t(bits) + 31) / 32 * 4;
    return bits > 8 || ReadPalette(file, infoSize, used, layout);
}

void SplitRow(const unsigned char* in, const BmpLayout& layout, int* r, int* g, int* b)
{
    const int bits = layout.bitsPerPixel;
    if (bits >= 24) {
        // With 32 bits the step is 4, which skips each pixel's fourth byte.
        const int step = bits / 8;
        for (int x = 0; x < layout.width; ++x, in += step) b[x] = in[0], g[x] = in[1], r[x] = in[2];
        return;
    }
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (int x = 0; x < layout.width; ++x) {
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0.
        const int shift = 8 - bits * (x % perByte + 1);
        const unsigned index = unsigned(in[x / perByte]) >> shift & mask;
        // An index past the palette shows black.
        const std::uint32_t rgb = index < layout.palette.size() ? layout.palette[index] : 0;
        r[x] = int(rgb >> 16), g[x] = int(rgb >> 8 & 0xff), b[x] = int(rgb & 0xff);
    }
}

}  // namespace

bool DecodeBmpPicture(const std::string& fileName, DecodedPicture& picture)
{
    File file(std::fopen(fileName.c_str(), "rb"));
    if (!file) return false;
    struct stat status;
    if (fstat(fileno(file.get()), &status) != 0) return false;
    unsigned char header[54] = {};
    const std::size_t headerBytes = std::fread(header, 1, sizeof header, file.get());
    // Checked before the kind is looked at, so a cut-off file is reported as damaged even when its
    // kind would be left to the general decoder.
    const std::string missing = MissingBmpData(header, headerBytes, std::uint64_t(status.st_size));
    if (!missing.empty()) throw DamagedPictureError(fileName, missing);
    BmpLayout layout;
    // ReadLayout reads header fields up to byte 50, so it runs only once all 54 bytes have
    // arrived.
    if (headerBytes < sizeof header || header[0] != 'B' || header[1] != 'M' ||
        !ReadLayout(file.get(), header, layout))
        return false;
    Picture::RefuseWhenTooLarge(fileName, std::uint64_t(layout.width),
                                std::uint64_t(layout.height));
    // Reading the header and palette has moved the file position, so the rows need an absolute
    // seek.
    if (std::fseek(file.get(), long(layout.dataOffset), SEEK_SET) != 0) return false;
    DecodedPicture decoded;
    for (Array2D<int>& channel : decoded.channel)
        channel.ResizeForOverwrite(layout.width, layout.height);
    std::vector<unsigned char> row(layout.stride);
    for (int i = 0; i < layout.height; ++i) {
        // The file's size was checked; a read that still falls short means
        // the file changed under us.
        if (std::fread(row.data(), 1, row.size(), file.get()) != row.size())
            throw DamagedPictureError(fileName, "the file ends before its last row");
        // Bottom-up files store the last row first: with 3 rows, i = 0 fills y = 2.
        const int y = layout.topDown ? i : layout.height - 1 - i;
        SplitRow(row.data(), layout, decoded.channel[0][y], decoded.channel[1][y],
                 decoded.channel[2][y]);
    }
    // Swapped in only after every row has been read, so an exception above leaves the caller's
    // picture untouched.
    for (int c = 0; c < 3; ++c) picture.channel[c].Swap(decoded.channel[c]);
    picture.channels = 3;
    picture.bitsPerSample = 8;
    return true;
}
