#include "fileio/TiffIO.h"

#include "fileio/AtomicFile.h"
#include "fileio/FileChecks.h"
#include "model/Image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace {

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Opens a file for reading only when it is a regular file: a pipe or device
// named like a picture would block the open (or never end). The descriptor is
// opened without blocking and checked again, so a file swapped for a pipe in
// between cannot hang it either. fileBytes gets the file's size.
TiffHandle OpenTiffForReading(const char* fileName, std::uint64_t& fileBytes)
{
    const char* name = fileName ? fileName : "";
    if (!IsRegularFile(name)) return nullptr;
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    fileBytes = std::uint64_t(st.st_size);
    TIFF* tif = TIFFFdOpen(fd, name, "r");
    if (!tif) close(fd);
    return TiffHandle(tif);
}

// A failed write keeps the system's reason for the caller's message.
int WriteFailed()
{
    SetLastFileErrorFromCode(errno);
    return -1;
}

// SampleFormat and BitsPerSample of each element type.
template <class T> struct SampleLayout;
template <> struct SampleLayout<int> {
    static constexpr std::uint32_t format = SAMPLEFORMAT_INT;
};
template <> struct SampleLayout<float> {
    static constexpr std::uint32_t format = SAMPLEFORMAT_IEEEFP;
};
template <> struct SampleLayout<ComplexFlt> {
    static constexpr std::uint32_t format = SAMPLEFORMAT_COMPLEXIEEEFP;
};
template <class T> constexpr std::uint32_t kBitsPerSample = 8 * sizeof(T);

// A transfer buffer of a whole image. Such buffers are large and live for
// one call, so every page of them is a fresh page fault; huge pages make that
// a few hundred faults instead of tens of thousands, which otherwise cost more
// than the file transfer itself.
class TransferBuffer {
public:
    explicit TransferBuffer(std::size_t bytes)
    {
        if (bytes > std::size_t(PTRDIFF_MAX)) throw std::bad_alloc();
        const bool huge = bytes >= kHugePage;
        data_ = static_cast<unsigned char*>(::operator new[](bytes ? bytes : 1, Alignment(huge)));
        size_ = bytes;
        // Only a hint: where huge pages are not available nothing changes.
        if (huge) madvise(data_, bytes & ~(kHugePage - 1), MADV_HUGEPAGE);
    }
    ~TransferBuffer() { ::operator delete[](data_, Alignment(size_ >= kHugePage)); }
    TransferBuffer(const TransferBuffer&) = delete;
    TransferBuffer& operator=(const TransferBuffer&) = delete;

    unsigned char* get() const { return data_; }

private:
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;
    static std::align_val_t Alignment(bool huge) { return std::align_val_t(huge ? kHugePage : 64); }

    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

template <class T, std::size_t CH> using ConstChannels = std::array<const Array2D<T>*, CH>;
template <class T, std::size_t CH> using Channels = std::array<Array2D<T>*, CH>;

std::size_t CheckedByteCount(std::size_t pixels, std::size_t bytesPerPixel)
{
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(pixels, bytesPerPixel, &bytes) || bytes > std::size_t(PTRDIFF_MAX))
        throw std::bad_alloc();
    return bytes;
}

// About this much of the file is interleaved at a time while writing.
constexpr std::size_t kBandBytes = std::size_t(1) << 20;

// Row y of the channels, pixel by pixel, as the file stores it.
template <class T, std::size_t CH>
void InterleaveRow(const ConstChannels<T, CH>& ch, int y, int width, unsigned char* out)
{
    if constexpr (CH == 1) {
        std::memcpy(out, ch[0]->rows[y], std::size_t(width) * sizeof(T));
    } else {
        const T* in[CH];
        for (std::size_t c = 0; c < CH; ++c) in[c] = ch[c]->rows[y];
        for (int x = 0; x < width; ++x)
            for (std::size_t c = 0; c < CH; ++c, out += sizeof(T))
                std::memcpy(out, &in[c][x], sizeof(T));
    }
}

template <class T, std::size_t CH>
int WriteChannels(const ConstChannels<T, CH>& ch, const char* fileName)
{
    const int width = ch[0]->width;
    const int height = ch[0]->height;
    // A TIFF image has at least one pixel; libtiff would write an empty one
    // without complaint, and no reader could open it.
    if (width <= 0 || height <= 0) {
        SetLastFileError("the image is empty");
        return -1;
    }
    for (const Array2D<T>* c : ch)
        if (c->width < width || c->height < height) {
            SetLastFileError("the image's channels differ in size");
            return -1;
        }

    // libtiff writes through its own descriptor (a duplicate, which it
    // closes); the file becomes the target only once everything is on disk.
    AtomicFile file;
    if (!file.Open(fileName ? fileName : "")) return -1;
    const int fd = dup(file.Descriptor());
    if (fd < 0) return WriteFailed();
    TiffHandle tif(TIFFFdOpen(fd, fileName ? fileName : "", "w"));
    if (!tif) {
        close(fd);
        return WriteFailed();
    }

    // Each tag by its own call, in this order; no RowsPerStrip, so the file
    // holds one strip with every row.
    const std::uint32_t tags[][2] = {
        {TIFFTAG_IMAGEWIDTH, std::uint32_t(width)},
        {TIFFTAG_IMAGELENGTH, std::uint32_t(height)},
        {TIFFTAG_COMPRESSION, COMPRESSION_NONE},
        {TIFFTAG_PHOTOMETRIC, CH == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK},
        {TIFFTAG_SAMPLESPERPIXEL, std::uint32_t(CH)},
        {TIFFTAG_BITSPERSAMPLE, kBitsPerSample<T>},
        {TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG},
        {TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT},
        {TIFFTAG_SAMPLEFORMAT, SampleLayout<T>::format},
    };
    for (const auto& tag : tags)
        if (TIFFSetField(tif.get(), tag[0], tag[1]) != 1) return WriteFailed();

    // The file holds one strip with every row; it is filled a band of rows
    // at a time, each appended to the strip, so a large image needs no
    // interleaved copy of its own size.
    const std::size_t rowBytes = std::size_t(width) * CH * sizeof(T);
    CheckedByteCount(std::size_t(width) * std::size_t(height), CH * sizeof(T));
    const int bandRows =
        int(std::clamp<std::size_t>(kBandBytes / rowBytes, 1, std::size_t(height)));
    TransferBuffer buffer(std::size_t(bandRows) * rowBytes);
    errno = 0;
    for (int top = 0; top < height; top += bandRows) {
        const int bottom = std::min(height, top + bandRows);
        for (int y = top; y < bottom; ++y)
            InterleaveRow(ch, y, width, buffer.get() + std::size_t(y - top) * rowBytes);
        const tmsize_t bandBytes = tmsize_t(std::size_t(bottom - top) * rowBytes);
        if (TIFFWriteRawStrip(tif.get(), 0, buffer.get(), bandBytes) != bandBytes)
            return WriteFailed();
    }
    // The directory is written when the file is flushed; closing alone would
    // swallow a failure there (a full disk) and report a broken file as saved.
    if (TIFFFlush(tif.get()) != 1) return WriteFailed();
    tif.reset();
    return file.Commit() ? 0 : -1;
}

// What a file claims, once its tags have been accepted.
struct Claim {
    std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
    std::uint64_t rowBytes = 0;
    bool compressed = false;
};

// Compressed strips are refused when the file would have to expand more than
// this to fill the rows it claims: far beyond what the codecs reach on real
// data, but it keeps a tiny file from claiming gigabytes.
constexpr std::uint64_t kMaxExpansion = 1 << 16;

// The channels (and their row tables) together may take at most half of
// what the machine can give right now: the image being replaced is still
// held while the new one is read.
template <class T, std::size_t CH> bool FitsInMemory(const Claim& c)
{
    const std::uint64_t samples = std::uint64_t(c.width) * c.height;
    const std::uint64_t bytes = CH * (samples * sizeof(T) + std::uint64_t(c.height) * sizeof(T*));
    return bytes <= AvailableMemoryBytes() / 2;
}

template <class T, std::size_t CH> bool ReadClaim(TIFF* tif, Claim& c)
{
    std::uint16_t photometric = 0, bits = 0, planar = 0, compression = COMPRESSION_NONE;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &c.width) != 1 ||
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &c.height) != 1 ||
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1 ||
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits) != 1 ||
        TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar) != 1)
        return false;
    if (planar != PLANARCONFIG_CONTIG || bits != kBitsPerSample<T> ||
        photometric != (CH == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK))
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    c.compressed = compression != COMPRESSION_NONE;

    // Everything below is sized from the file's claims: check them before
    // anything is allocated. All sizes are 64-bit; none of the products can
    // overflow once each factor is bounded.
    if (c.width == 0 || c.height == 0 || c.width > INT_MAX || c.height > INT_MAX) return false;
    if (std::uint64_t(c.width) * c.height > kTiffMaxSamplesPerChannel) return false;
    if (!FitsInMemory<T, CH>(c)) return false;
    // A row of the file must be exactly a row of our pixels; other sample
    // counts would make libtiff decode more (or less) than the rows hold.
    c.rowBytes = std::uint64_t(c.width) * CH * sizeof(T);
    if (TIFFScanlineSize64(tif) != c.rowBytes) return false;

    // The strip layout libtiff itself uses to find rows (a file without
    // RowsPerStrip keeps all rows in one strip).
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &c.rowsPerStrip);
    if (c.rowsPerStrip == 0) return false;
    c.rowsPerStrip = std::min(c.rowsPerStrip, c.height);
    return true;
}

// Every strip must lie within the file, and uncompressed strips must hold
// all the bytes of their rows: a file of a few hundred bytes cannot make us
// allocate gigabytes for samples it does not have.
bool StripsLieInTheFile(TIFF* tif, const Claim& c, std::uint64_t fileBytes)
{
    const std::uint64_t imageBytes = c.rowBytes * c.height;
    if (!c.compressed && imageBytes > fileBytes) return false;
    if (c.compressed && imageBytes / kMaxExpansion > fileBytes) return false;
    for (std::uint32_t row = 0; row < c.height; row += c.rowsPerStrip) {
        const std::uint32_t n = std::min(c.rowsPerStrip, c.height - row);
        const std::uint32_t strip = TIFFComputeStrip(tif, row, 0);
        const std::uint64_t offset = TIFFGetStrileOffset(tif, strip);
        const std::uint64_t count = TIFFGetStrileByteCount(tif, strip);
        if (count == 0 || offset > fileBytes || count > fileBytes - offset) return false;
        if (!c.compressed && count < n * c.rowBytes) return false;
    }
    return true;
}

// Compressed rows are decoded one at a time, so a strip that runs short is
// noticed at its first missing row rather than after a whole image has been
// allocated (and zero-filled by the decoder). sink(y, row) takes each row.
template <class Sink> bool DecodeRows(TIFF* tif, const Claim& c, Sink sink)
{
    TransferBuffer row(std::size_t(c.rowBytes));
    for (std::uint32_t y = 0; y < c.height; ++y) {
        if (TIFFReadScanline(tif, row.get(), y, 0) != 1) return false;
        sink(y, row.get());
    }
    return true;
}

// Uncompressed strips, whose bytes are known to be in the file, are read
// whole. sink(row, n, bytes) takes n rows at a time.
template <class Sink> bool ReadStrips(TIFF* tif, const Claim& c, unsigned char* direct, Sink sink)
{
    TransferBuffer buffer(direct ? 0 : std::size_t(c.rowsPerStrip * c.rowBytes));
    for (std::uint32_t row = 0; row < c.height; row += c.rowsPerStrip) {
        const std::uint32_t n = std::min(c.rowsPerStrip, c.height - row);
        const tmsize_t size = TIFFVStripSize(tif, n);
        // Never let a strip decode past the rows that are left.
        if (size <= 0 || std::uint64_t(size) != n * c.rowBytes) return false;
        const std::uint32_t strip = TIFFComputeStrip(tif, row, 0);
        unsigned char* dest = direct ? direct + row * c.rowBytes : buffer.get();
        if (TIFFReadEncodedStrip(tif, strip, dest, size) != size) return false;
        if (!direct) sink(row, n, dest);
    }
    return true;
}

// Pixel-interleaved samples of rows [row, row + n) into the channels.
template <class T, std::size_t CH>
void Deinterleave(const Channels<T, CH>& ch, std::uint32_t row, std::uint32_t n,
                  std::uint32_t width, const unsigned char* in)
{
    for (std::uint32_t y = row; y < row + n; ++y) {
        T* out[CH];
        for (std::size_t c = 0; c < CH; ++c) out[c] = ch[c]->rows[y];
        for (std::uint32_t x = 0; x < width; ++x)
            for (std::size_t c = 0; c < CH; ++c, in += sizeof(T))
                std::memcpy(&out[c][x], in, sizeof(T));
    }
}

template <class T, std::size_t CH>
bool ReadSamples(TIFF* tif, const Claim& c, const Channels<T, CH>& ch)
{
    if (c.compressed) {
        return DecodeRows(tif, c, [&](std::uint32_t y, const unsigned char* in) {
            Deinterleave<T, CH>(ch, y, 1, c.width, in);
        });
    }
    // One channel: strips land straight in the channel, whose rows lie back
    // to back.
    unsigned char* direct = CH == 1 ? reinterpret_cast<unsigned char*>(ch[0]->data) : nullptr;
    return ReadStrips(tif, c, direct,
                      [&](std::uint32_t row, std::uint32_t n, const unsigned char* in) {
                          Deinterleave<T, CH>(ch, row, n, c.width, in);
                      });
}

// The file is read into scratch channels, which replace the caller's only
// when every row has arrived: a failed read changes nothing.
template <class T, std::size_t CH> int ReadChannels(const Channels<T, CH>& ch, const char* fileName)
{
    std::uint64_t fileBytes = 0;
    TiffHandle tif = OpenTiffForReading(fileName, fileBytes);
    if (!tif) return -1;
    Claim claim;
    if (!ReadClaim<T, CH>(tif.get(), claim)) return -1;
    if (!StripsLieInTheFile(tif.get(), claim, fileBytes)) return -1;
    // Compressed data proves that it decodes to every row before the
    // channels are allocated; a short strip then costs no memory.
    if (claim.compressed && !DecodeRows(tif.get(), claim, [](std::uint32_t, const void*) {}))
        return -1;

    std::array<Array2D<T>, CH> scratch;
    Channels<T, CH> targets;
    for (std::size_t c = 0; c < CH; ++c) {
        scratch[c].Resize(int(claim.width), int(claim.height));
        targets[c] = &scratch[c];
    }
    if (!ReadSamples<T, CH>(tif.get(), claim, targets)) return -1;
    for (std::size_t c = 0; c < CH; ++c) ch[c]->Swap(scratch[c]);
    return 0;
}

}  // namespace

int ReadTiffSampleInfo(const char* fileName, std::uint16_t& samplesPerPixel,
                       std::uint16_t& sampleFormat)
{
    std::uint64_t fileBytes = 0;
    TiffHandle tif = OpenTiffForReading(fileName, fileBytes);
    if (!tif) return -1;
    if (TIFFGetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel) != 1) return -1;
    if (TIFFGetField(tif.get(), TIFFTAG_SAMPLEFORMAT, &sampleFormat) != 1) return -1;
    return 0;
}

int TiffKind(const char* fileName)
{
    std::uint16_t spp = 0, format = 0;
    if (ReadTiffSampleInfo(fileName, spp, format) != 0) return 0;
    const int channelBase = spp == 1 ? 0 : spp == 3 ? 3 : -1;
    if (channelBase < 0) return 0;
    switch (format) {
    case SAMPLEFORMAT_INT:
        return channelBase + 1;
    case SAMPLEFORMAT_IEEEFP:
        return channelBase + 2;
    case SAMPLEFORMAT_COMPLEXIEEEFP:
        return channelBase + 3;
    default:
        return 0;
    }
}

namespace {
// The channel pointers of an image of kind K, as the readers and writers take them.
template <class K> auto ChannelsOf(K& image)
{
    using Element = typename K::Element;
    std::array<std::conditional_t<std::is_const_v<K>, const Array2D<Element>*, Array2D<Element>*>,
               K::kChannels>
        channels{};
    for (int c = 0; c < K::kChannels; ++c) channels[c] = &image.layer[c];
    return channels;
}
}  // namespace

int LoadTiff(Image* image, const char* fileName)
{
    if (!image) return -1;
    int result = -1;
    VisitImage(image, [&](auto& kind) {
        using K = std::remove_reference_t<decltype(kind)>;
        result = ReadChannels<typename K::Element, K::kChannels>(ChannelsOf(kind), fileName);
    });
    image->SelectAll();
    return result;
}

int SaveTiff(Image* image, const char* fileName)
{
    int result = -1;
    VisitImage(static_cast<const Image*>(image), [&](auto& kind) {
        using K = std::remove_reference_t<decltype(kind)>;
        result = WriteChannels<typename K::Element, K::kChannels>(ChannelsOf(kind), fileName);
    });
    return result;
}

int WriteTiffInt(const Array2D<int>& c0, const char* fileName)
{
    return WriteChannels<int, 1>({&c0}, fileName);
}
int WriteTiffFlt(const Array2D<float>& c0, const char* fileName)
{
    return WriteChannels<float, 1>({&c0}, fileName);
}
int WriteTiffCmplx(const Array2D<ComplexFlt>& c0, const char* fileName)
{
    return WriteChannels<ComplexFlt, 1>({&c0}, fileName);
}
int WriteTiffInt3ch(const Array2D<int>& c0, const Array2D<int>& c1, const Array2D<int>& c2,
                    const char* fileName)
{
    return WriteChannels<int, 3>({&c0, &c1, &c2}, fileName);
}
int WriteTiffFlt3ch(const Array2D<float>& c0, const Array2D<float>& c1, const Array2D<float>& c2,
                    const char* fileName)
{
    return WriteChannels<float, 3>({&c0, &c1, &c2}, fileName);
}
int WriteTiffCmplx3ch(const Array2D<ComplexFlt>& c0, const Array2D<ComplexFlt>& c1,
                      const Array2D<ComplexFlt>& c2, const char* fileName)
{
    return WriteChannels<ComplexFlt, 3>({&c0, &c1, &c2}, fileName);
}

int ReadTiffInt(Array2D<int>& c0, const char* fileName)
{
    return ReadChannels<int, 1>({&c0}, fileName);
}
int ReadTiffFlt(Array2D<float>& c0, const char* fileName)
{
    return ReadChannels<float, 1>({&c0}, fileName);
}
int ReadTiffCmplx(Array2D<ComplexFlt>& c0, const char* fileName)
{
    return ReadChannels<ComplexFlt, 1>({&c0}, fileName);
}
int ReadTiffInt3ch(Array2D<int>& c0, Array2D<int>& c1, Array2D<int>& c2, const char* fileName)
{
    return ReadChannels<int, 3>({&c0, &c1, &c2}, fileName);
}
int ReadTiffFlt3ch(Array2D<float>& c0, Array2D<float>& c1, Array2D<float>& c2, const char* fileName)
{
    return ReadChannels<float, 3>({&c0, &c1, &c2}, fileName);
}
int ReadTiffCmplx3ch(Array2D<ComplexFlt>& c0, Array2D<ComplexFlt>& c1, Array2D<ComplexFlt>& c2,
                     const char* fileName)
{
    return ReadChannels<ComplexFlt, 3>({&c0, &c1, &c2}, fileName);
}
