#include "fileio/PngWriter.h"

#include "base/ThreadPool.h"
#include "fileio/AtomicFile.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {
using Bytes = std::vector<unsigned char>;

// Raw bytes per band: large enough that a band's deflate barely misses the
// dictionary it starts without, small enough that a 12 MP picture gives
// every core many bands.
constexpr std::size_t kBandBytes = 256 * 1024;
constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

struct Layout {
    int bytesPerPixel;  // of the written samples, also the filters' distance
    int bitDepth;
    int colourType;  // 0 grey, 2 RGB
};

Layout LayoutOf(PngSamples samples)
{
    switch (samples) {
    case PngSamples::Grey8:
        return {1, 8, 0};
    case PngSamples::Rgb8:
    case PngSamples::Xrgb32:
        return {3, 8, 2};
    case PngSamples::Grey16:
        return {2, 16, 0};
    case PngSamples::Rgb16:
        return {6, 16, 2};
    }
    throw std::invalid_argument("unknown PNG sample layout");
}

void PutBigEndian32(unsigned char* out, std::uint32_t value)
{
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

// Appends a chunk of the given type around data already at out[start + 8 …]:
// fills in the length before it and adds the CRC after it.
void CloseChunk(Bytes& out, std::size_t start, const char type[4])
{
    const std::size_t length = out.size() - start - 8;
    PutBigEndian32(&out[start], std::uint32_t(length));
    std::memcpy(&out[start + 4], type, 4);
    const uLong crc = crc32_z(0, &out[start + 4], length + 4);
    out.resize(out.size() + 4);
    PutBigEndian32(&out[out.size() - 4], std::uint32_t(crc));
}

void OpenChunk(Bytes& out) { out.resize(out.size() + 8); }

// One row in the file's byte order (big-endian 16-bit samples, RGB).
void PackRow(const PngPixels& pixels, int y, unsigned char* out)
{
    const unsigned char* in = pixels.firstRow + std::ptrdiff_t(y) * pixels.rowStride;
    const std::size_t width = std::size_t(pixels.width);
    switch (pixels.samples) {
    case PngSamples::Grey8:
        std::memcpy(out, in, width);
        return;
    case PngSamples::Rgb8:
        std::memcpy(out, in, width * 3);
        return;
    case PngSamples::Grey16:
    case PngSamples::Rgb16: {
        const std::size_t count = width * (pixels.samples == PngSamples::Grey16 ? 1 : 3);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint16_t v;
            std::memcpy(&v, in + 2 * i, 2);
            out[2 * i] = static_cast<unsigned char>(v >> 8);
            out[2 * i + 1] = static_cast<unsigned char>(v);
        }
        return;
    }
    case PngSamples::Xrgb32:
        for (std::size_t x = 0; x < width; ++x) {
            std::uint32_t v;
            std::memcpy(&v, in + 4 * x, 4);
            out[3 * x] = static_cast<unsigned char>(v >> 16);
            out[3 * x + 1] = static_cast<unsigned char>(v >> 8);
            out[3 * x + 2] = static_cast<unsigned char>(v);
        }
        return;
    }
}

unsigned char Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<unsigned char>(a);
    return static_cast<unsigned char>(pb <= pc ? b : c);
}

// Row `row` filtered with each of the five filter types against `prior`
// (zeros above the first row).
void FilterAll(const unsigned char* row, const unsigned char* prior, std::size_t n, int bpp,
               std::array<unsigned char*, 5> out)
{
    const std::size_t d = std::size_t(bpp);
    for (std::size_t i = 0; i < n; ++i) {
        const int a = i >= d ? row[i - d] : 0;
        const int b = prior[i];
        const int c = i >= d ? prior[i - d] : 0;
        const int x = row[i];
        out[0][i] = static_cast<unsigned char>(x);
        out[1][i] = static_cast<unsigned char>(x - a);
        out[2][i] = static_cast<unsigned char>(x - b);
        out[3][i] = static_cast<unsigned char>(x - ((a + b) >> 1));
        out[4][i] = static_cast<unsigned char>(x - Paeth(a, b, c));
    }
}

// The usual choice: the filter whose output, read as signed bytes, has the
// smallest sum of magnitudes.
int BestFilter(const std::array<unsigned char*, 5>& filtered, std::size_t n)
{
    int best = 0;
    std::uint64_t bestSum = UINT64_MAX;
    for (int f = 0; f < 5; ++f) {
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < n; ++i)
            sum +=
                std::uint64_t(std::abs(int(static_cast<signed char>(filtered[std::size_t(f)][i]))));
        if (sum < bestSum) bestSum = sum, best = f;
    }
    return best;
}

// The band's rows, each behind its filter type byte: the data the zlib
// stream holds for them.
Bytes FilterBand(const PngPixels& pixels, int begin, int end, int level)
{
    const Layout layout = LayoutOf(pixels.samples);
    const std::size_t n = std::size_t(pixels.width) * std::size_t(layout.bytesPerPixel);
    Bytes prior(n, 0), row(n), scratch(5 * n);
    // The band's first row is filtered against the previous band's last, as
    // one encoder working down the picture would: any filter stays valid.
    if (begin > 0) PackRow(pixels, begin - 1, prior.data());
    const std::array<unsigned char*, 5> filtered = {&scratch[0], &scratch[n], &scratch[2 * n],
                                                    &scratch[3 * n], &scratch[4 * n]};
    Bytes out;
    out.reserve(std::size_t(end - begin) * (n + 1));
    for (int y = begin; y < end; ++y) {
        PackRow(pixels, y, row.data());
        // Stored data gains nothing from filtering.
        int type = 0;
        if (level > 0) {
            FilterAll(row.data(), prior.data(), n, layout.bytesPerPixel, filtered);
            type = BestFilter(filtered, n);
        }
        out.push_back(static_cast<unsigned char>(type));
        const unsigned char* chosen = level > 0 ? filtered[std::size_t(type)] : row.data();
        out.insert(out.end(), chosen, chosen + n);
        std::swap(prior, row);
    }
    return out;
}

// After the filters, most of what deflate finds in a picture are short runs
// and skewed byte counts: levels 1 and 2 code only those (Huffman codes
// alone, then runs too), at a fraction of the cost of searching for matches;
// 3 … 9 are zlib's levels, tuned for filtered data.
int StrategyOf(int level)
{
    if (level == 1) return Z_HUFFMAN_ONLY;
    if (level == 2) return Z_RLE;
    return level == 0 ? Z_DEFAULT_STRATEGY : Z_FILTERED;
}

// Deflates `data` as raw deflate blocks appended to `out`: a band in the
// middle ends on a sync flush (byte-aligned, not final) so that the next
// band's blocks can follow it; the last band ends the stream.
void DeflateBand(const Bytes& data, bool last, int level, Bytes& out)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, StrategyOf(level)) != Z_OK)
        throw std::runtime_error("cannot start the PNG compression");
    const unsigned char* next = data.data();
    std::size_t left = data.size();
    int result = Z_OK;
    do {
        const uInt in = uInt(std::min<std::size_t>(left, 1u << 30));
        stream.next_in = const_cast<unsigned char*>(next);
        stream.avail_in = in;
        const int flush = left > in ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
        do {
            const std::size_t room = deflateBound(&stream, stream.avail_in) + 64;
            const std::size_t had = out.size();
            out.resize(had + room);
            stream.next_out = &out[had];
            stream.avail_out = uInt(room);
            result = deflate(&stream, flush);
            out.resize(out.size() - stream.avail_out);
        } while (result == Z_OK && stream.avail_out == 0);
        // Nothing left to flush after a buffer that was filled exactly.
        if (result == Z_BUF_ERROR && !last) result = Z_OK;
        next += in;
        left -= in;
    } while (left > 0 && result == Z_OK);
    deflateEnd(&stream);
    if (result != (last ? Z_STREAM_END : Z_OK))
        throw std::runtime_error("the PNG compression failed");
}

// The zlib stream's two header bytes: deflate with a 32 KiB window and the
// level class decoders may show.
void ZlibHeader(int level, Bytes& out)
{
    const int levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    const int cmf = 0x78;
    int flg = levelClass << 6;
    flg += 31 - (cmf * 256 + flg) % 31;
    out.push_back(static_cast<unsigned char>(cmf));
    out.push_back(static_cast<unsigned char>(flg));
}

struct Band {
    Bytes chunk;  // a whole IDAT chunk
    uLong adler = 1;
    std::size_t rawBytes = 0;
};

Band EncodeBand(const PngPixels& pixels, int begin, int end, int level, bool first, bool last)
{
    const Bytes filtered = FilterBand(pixels, begin, end, level);
    Band band;
    band.adler = adler32_z(1, filtered.data(), filtered.size());
    band.rawBytes = filtered.size();
    OpenChunk(band.chunk);
    if (first) ZlibHeader(level, band.chunk);
    DeflateBand(filtered, last, level, band.chunk);
    CloseChunk(band.chunk, 0, "IDAT");
    return band;
}

Bytes HeaderChunks(const PngPixels& pixels)
{
    const Layout layout = LayoutOf(pixels.samples);
    Bytes out(std::begin(kSignature), std::end(kSignature));
    const std::size_t start = out.size();
    OpenChunk(out);
    out.resize(out.size() + 13);
    unsigned char* ihdr = &out[start + 8];
    PutBigEndian32(ihdr, std::uint32_t(pixels.width));
    PutBigEndian32(ihdr + 4, std::uint32_t(pixels.height));
    ihdr[8] = static_cast<unsigned char>(layout.bitDepth);
    ihdr[9] = static_cast<unsigned char>(layout.colourType);
    ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filters, not interlaced
    CloseChunk(out, start, "IHDR");
    return out;
}

// The last IDAT holds the Adler-32 of all the bands' data, then IEND.
Bytes TrailerChunks(const std::vector<Band>& bands)
{
    uLong adler = 1;
    for (const Band& band : bands)
        adler = adler32_combine(adler, band.adler, z_off_t(band.rawBytes));
    Bytes out;
    OpenChunk(out);
    out.resize(out.size() + 4);
    PutBigEndian32(&out[8], std::uint32_t(adler));
    CloseChunk(out, 0, "IDAT");
    const std::size_t end = out.size();
    OpenChunk(out);
    CloseChunk(out, end, "IEND");
    return out;
}

void CheckArguments(const PngPixels& pixels, int level)
{
    if (pixels.width <= 0 || pixels.height <= 0 || !pixels.firstRow)
        throw std::invalid_argument("a PNG file needs a picture of at least 1 x 1 pixels");
    if (level < 0 || level > 9) throw std::invalid_argument("the PNG level must lie in 0 .. 9");
    LayoutOf(pixels.samples);
}

// Every band's IDAT chunk, encoded in parallel; the bands are cut by the
// picture's size only.
std::vector<Band> EncodeBands(const PngPixels& pixels, int level, int threads)
{
    const std::size_t rowBytes =
        std::size_t(pixels.width) * std::size_t(LayoutOf(pixels.samples).bytesPerPixel) + 1;
    const int bandRows = int(std::clamp<std::size_t>(kBandBytes / rowBytes, 1, INT_MAX));
    const int count = (pixels.height - 1) / bandRows + 1;
    std::vector<Band> bands(static_cast<std::size_t>(count));
    ThreadPool::Shared().Run(count, threads, [&](int b) {
        const int begin = b * bandRows;
        const int end = std::min(pixels.height, begin + bandRows);
        bands[std::size_t(b)] = EncodeBand(pixels, begin, end, level, b == 0, b == count - 1);
    });
    return bands;
}
}  // namespace

std::vector<unsigned char> EncodePng(const PngPixels& pixels, int level, int threads)
{
    CheckArguments(pixels, level);
    const std::vector<Band> bands = EncodeBands(pixels, level, threads);
    Bytes out = HeaderChunks(pixels);
    for (const Band& band : bands) out.insert(out.end(), band.chunk.begin(), band.chunk.end());
    const Bytes trailer = TrailerChunks(bands);
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

namespace {
bool WriteAll(std::FILE* stream, const Bytes& bytes)
{
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size()) return true;
    // A full disk or a file size limit stops the write: say which.
    SetLastFileErrorFromCode(errno);
    return false;
}
}  // namespace

int WritePng(const std::string& fileName, const PngPixels& pixels, int level, int threads)
{
    CheckArguments(pixels, level);
    // Encoded before the file is made, so a failed encoding creates nothing;
    // the bands go to the file one by one, never joined in memory.
    const std::vector<Band> bands = EncodeBands(pixels, level, threads);
    AtomicFile file;
    if (!file.Open(fileName)) return -1;
    bool written = WriteAll(file.Stream(), HeaderChunks(pixels));
    for (std::size_t b = 0; written && b < bands.size(); ++b)
        written = WriteAll(file.Stream(), bands[b].chunk);
    written = written && WriteAll(file.Stream(), TrailerChunks(bands));
    if (!written) {
        file.Abandon();
        return -1;
    }
    return file.Commit() ? 0 : -1;
}
