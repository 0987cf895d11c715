#include "fileio/TiffIO.h"

#include "model/Image.h"

#include <sys/mman.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace
{

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

TiffHandle OpenTiff(const char* fileName, const char* mode)
{
    return TiffHandle(TIFFOpen(fileName ? fileName : "", mode));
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
class TransferBuffer
{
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

template <class T, std::size_t CH>
int WriteChannels(const ConstChannels<T, CH>& ch, const char* fileName)
{
    const int width = ch[0]->width;
    const int height = ch[0]->height;
    // A TIFF image has at least one pixel; libtiff would write an empty one
    // without complaint, and no reader could open it.
    if (width <= 0 || height <= 0) return -1;
    for (const Array2D<T>* c : ch)
        if (c->width < width || c->height < height) return -1;

    TiffHandle tif = OpenTiff(fileName, "w");
    if (!tif) return -1;

    // One interleaved copy of the whole image, written as a single strip.
    const std::size_t pixelBytes = CH * sizeof(T);
    const std::size_t rowBytes = std::size_t(width) * pixelBytes;
    const std::size_t bytes =
        CheckedByteCount(std::size_t(width) * std::size_t(height), pixelBytes);
    TransferBuffer buffer(bytes);
    for (int y = 0; y < height; ++y) {
        unsigned char* out = buffer.get() + std::size_t(y) * rowBytes;
        if constexpr (CH == 1) {
            std::memcpy(out, ch[0]->rows[y], rowBytes);
        } else {
            const T* in[CH];
            for (std::size_t c = 0; c < CH; ++c)
                in[c] = ch[c]->rows[y];
            for (int x = 0; x < width; ++x)
                for (std::size_t c = 0; c < CH; ++c, out += sizeof(T))
                    std::memcpy(out, &in[c][x], sizeof(T));
        }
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
        if (TIFFSetField(tif.get(), tag[0], tag[1]) != 1) return -1;

    if (TIFFWriteEncodedStrip(tif.get(), 0, buffer.get(), tmsize_t(bytes)) < 0) return -1;
    // The directory is written when the file is flushed; closing alone would
    // swallow a failure there (a full disk) and report a broken file as saved.
    if (TIFFFlush(tif.get()) != 1) return -1;
    return 0;
}

// The readers refuse images whose channels would take more than this, so a
// file cannot make the program try an allocation the machine cannot hold.
std::uint64_t ReaderByteLimit()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
    return std::uint64_t(pages) * std::uint64_t(pageSize) / 2;
}

template <class T, std::size_t CH> int ReadChannels(const Channels<T, CH>& ch, const char* fileName)
{
    TiffHandle tif = OpenTiff(fileName, "r");
    if (!tif) return -1;

    std::uint32_t width = 0, height = 0;
    std::uint16_t photometric = 0, bits = 0, planar = 0;
    if (TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height) != 1 ||
        TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric) != 1 ||
        TIFFGetField(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits) != 1 ||
        TIFFGetField(tif.get(), TIFFTAG_PLANARCONFIG, &planar) != 1)
        return -1;
    if (planar != PLANARCONFIG_CONTIG || bits != kBitsPerSample<T> ||
        photometric != (CH == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK))
        return -1;

    // Everything below is sized from the file's claims: check them before
    // anything is allocated. All sizes are 64-bit; none of the products can
    // overflow once each factor is bounded.
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) return -1;
    const std::uint64_t samples = std::uint64_t(width) * height;
    if (samples > kTiffMaxSamplesPerChannel) return -1;
    if (samples * CH * sizeof(T) > ReaderByteLimit()) return -1;
    // A row of the file must be exactly a row of our pixels; other sample
    // counts would make libtiff decode more (or less) than the rows hold.
    const std::uint64_t rowBytes = std::uint64_t(width) * CH * sizeof(T);
    if (TIFFScanlineSize64(tif.get()) != rowBytes) return -1;

    // The strip layout libtiff itself uses to find rows (a file without
    // RowsPerStrip keeps all rows in one strip).
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0) return -1;
    if (rowsPerStrip > height) rowsPerStrip = height;

    for (Array2D<T>* c : ch)
        c->Resize(int(width), int(height));

    // One channel: strips decode straight into the channel, whose rows lie
    // back to back. Three channels: a strip at a time through a buffer.
    TransferBuffer stripBuffer(CH > 1 ? std::size_t(rowsPerStrip * rowBytes) : 0);

    for (std::uint32_t row = 0; row < height;) {
        const std::uint32_t n = std::min(rowsPerStrip, height - row);
        const tmsize_t size = TIFFVStripSize(tif.get(), n);
        // Never let a strip decode past the rows that are left.
        if (size <= 0 || std::uint64_t(size) != n * rowBytes) return -1;
        const std::uint32_t strip = TIFFComputeStrip(tif.get(), row, 0);
        void* dest = CH == 1 ? static_cast<void*>(ch[0]->rows[row]) : stripBuffer.get();
        if (TIFFReadEncodedStrip(tif.get(), strip, dest, size) == -1) return -1;
        if constexpr (CH > 1) {
            const unsigned char* in = stripBuffer.get();
            for (std::uint32_t y = row; y < row + n; ++y) {
                T* out[CH];
                for (std::size_t c = 0; c < CH; ++c)
                    out[c] = ch[c]->rows[y];
                for (std::uint32_t x = 0; x < width; ++x)
                    for (std::size_t c = 0; c < CH; ++c, in += sizeof(T))
                        std::memcpy(&out[c][x], in, sizeof(T));
            }
        }
        row += n;
    }
    return 0;
}

} // namespace

int ReadTiffSampleInfo(const char* fileName, std::uint16_t& samplesPerPixel,
                       std::uint16_t& sampleFormat)
{
    TiffHandle tif = OpenTiff(fileName, "r");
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
