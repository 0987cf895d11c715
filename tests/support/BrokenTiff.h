// TIFF files that look right to the probe but whose samples cannot be read.
#pragma once

#include "fileio/TempFolder.h"
#include "fileio/TiffIO.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

// A one-channel integer TIFF whose only strip lies beyond the end of the
// file: the tags are fine, the samples cannot be read.
inline void WriteStripLessIntTiff(const std::string& path)
{
    Array2D<int> samples(4, 2);
    ASSERT_EQ(WriteTiffInt(samples, path.c_str()), 0);
    std::vector<unsigned char> bytes = ReadFileBytes(path);
    const auto u16 = [&bytes](std::size_t at) { return unsigned(bytes[at] | bytes[at + 1] << 8); };
    std::size_t ifd = 0;
    for (int i = 3; i >= 0; --i) ifd = ifd << 8 | bytes[4 + i];
    for (unsigned e = 0; e < u16(ifd); ++e) {
        const std::size_t entry = ifd + 2 + 12 * e;
        if (u16(entry) != TIFFTAG_STRIPOFFSETS) continue;
        const std::uint32_t far = 100000;
        for (int i = 0; i < 4; ++i) bytes[entry + 8 + i] = (far >> (8 * i)) & 0xff;
    }
    WriteFileBytes(path, bytes);
}
