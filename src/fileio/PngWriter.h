// PNG files written on all cores. The rows are cut into bands of a fixed
// number of rows (set by the picture's size alone), each band is filtered
// and deflated on its own, and the bands' compressed streams, each ending on
// a flush to a byte boundary, are joined into one zlib stream. The file is
// therefore the same whatever the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How the samples to write lie in memory.
enum class PngSamples {
    Grey8,   // one byte per pixel
    Rgb8,    // red, green, blue bytes
    Grey16,  // one native std::uint16_t per pixel
    Rgb16,   // three native std::uint16_t per pixel
    Xrgb32,  // one native std::uint32_t 0xffRRGGBB per pixel, written as 8-bit RGB
};

struct PngPixels {
    int width = 0;
    int height = 0;
    PngSamples samples = PngSamples::Rgb8;
    const unsigned char* firstRow = nullptr;
    std::ptrdiff_t rowStride = 0;  // bytes from one row to the next
};

// Levels as zlib's, speed against size: 0 stores; 1 and 2 are the fastest
// (codes for single bytes, then for runs too), with files about as small as
// the common encoders' default ones on photographs and spectra; 3 … 9 search
// ever harder for repeats, which pays on drawings and repeated patterns. The
// default, 2, suits photographs and flat-toned renderings alike.
constexpr int kPngDefaultLevel = 2;

// The whole file in memory. threads as in ThreadPool::Run (0: all the
// calling thread may use); the bytes do not depend on it. Throws
// std::invalid_argument for an empty picture or a level outside 0 … 9, and
// std::runtime_error when zlib fails.
std::vector<unsigned char> EncodePng(const PngPixels& pixels, int level = kPngDefaultLevel,
                                     int threads = 0);

// Writes the file through an atomic save (fileio/AtomicFile.h). Returns 0,
// or -1 with the reason in LastFileError(); an existing file is then left as
// it was. Invalid pixels or level throw as in EncodePng.
int WritePng(const std::string& fileName, const PngPixels& pixels, int level = kPngDefaultLevel,
             int threads = 0);
