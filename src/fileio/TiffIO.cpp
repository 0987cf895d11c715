#include "fileio/TiffIO.h"

#include "fileio/AtomicFile.h"
#include "fileio/FileChecks.h"
#include "model/DecodedPicture.h"
#include "model/Image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

namespace {

// The white level of the picture a spectrum was made from, in a tag of our
// own (one double). Spectra of pictures of white level 255 do not carry it,
// so their files are what they always were.
constexpr ttag_t kSampleWhiteTag = 65001;
constexpr double kPlainSampleWhite = 255.0;

TIFFExtendProc previousTagExtender = nullptr;

void AddSampleWhiteTag(TIFF* tif)
{
    static const TIFFFieldInfo field[] = {
        {kSampleWhiteTag, 1, 1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 0,
         const_cast<char*>("OndelleSampleWhiteLevel")},
    };
    TIFFMergeFieldInfo(tif, field, 1);
    if (previousTagExtender) previousTagExtender(tif);
}

// libtiff must know the tag before a file is opened, for reading and writing.
void RegisterSampleWhiteTag()
{
    static std::once_flag once;
    std::call_once(once, [] { previousTagExtender = TIFFSetTagExtender(AddSampleWhiteTag); });
}

// 255 when the file does not say, or says something no white level can be.
double ReadSampleWhiteLevel(TIFF* tif)
{
    double white = 0.0;
    if (TIFFGetField(tif, kSampleWhiteTag, &white) != 1) return kPlainSampleWhite;
    return std::isfinite(white) && white > 0.0 ? white : kPlainSampleWhite;
}

bool WriteSampleWhiteLevel(TIFF* tif, double white)
{
    return white == kPlainSampleWhite || TIFFSetField(tif, kSampleWhiteTag, white) == 1;
}

// The size of a pixel as the file's resolution tags give it: pixels per inch
// (the tags' default unit) or per centimetre. A file without a resolution, or
// with one in no unit, says nothing of its pixels.
PixelSize ReadPixelSize(TIFF* tif)
{
    float xPerUnit = 0.0f, yPerUnit = 0.0f;
    std::uint16_t unit = RESUNIT_INCH;
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xPerUnit) != 1) return PixelSize();
    // libtiff keeps both resolutions under one flag: a file with XResolution
    // alone gives a YResolution of 0, taken as square pixels.
    if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yPerUnit) != 1 || yPerUnit == 0.0f)
        yPerUnit = xPerUnit;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    const double metres = unit == RESUNIT_INCH ? 0.0254 : unit == RESUNIT_CENTIMETER ? 0.01 : 0.0;
    if (metres == 0.0 || !(xPerUnit > 0.0f) || !(yPerUnit > 0.0f)) return PixelSize();
    return PixelSizeFromMetres(metres / xPerUnit, metres / yPerUnit);
}

// Pixels per centimetre, written only for a known size: a file of an image
// without one keeps exactly the bytes it always had.
bool WritePixelSize(TIFF* tif, const PixelSize& size)
{
    if (!size.IsKnown()) return true;
    const double cm = 0.01 / MetresPerUnit(size.unit);
    return TIFFSetField(tif, TIFFTAG_XRESOLUTION, cm / size.x) == 1 &&
           TIFFSetField(tif, TIFFTAG_YRESOLUTION, cm / size.y) == 1 &&
           TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER) == 1;
}

// Doubles beyond the range of float become infinities of their sign.
float NarrowedToFloat(double value)
{
    if (value > double(FLT_MAX)) return INFINITY;
    if (value < -double(FLT_MAX)) return -INFINITY;
    return float(value);
}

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
    RegisterSampleWhiteTag();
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
template <> struct SampleLayout<unsigned char> {
    static constexpr std::uint32_t format = SAMPLEFORMAT_UINT;
};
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
int WriteChannels(const ConstChannels<T, CH>& ch, const char* fileName,
                  const std::string& note = std::string(), double sampleWhite = kPlainSampleWhite,
                  const PixelSize& pixelSize = PixelSize())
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
    RegisterSampleWhiteTag();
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
    // Without a note the file has no description at all, as it always had.
    if (!note.empty() && TIFFSetField(tif.get(), TIFFTAG_IMAGEDESCRIPTION, note.c_str()) != 1)
        return WriteFailed();
    if (!WriteSampleWhiteLevel(tif.get(), sampleWhite)) return WriteFailed();
    if (!WritePixelSize(tif.get(), pixelSize)) return WriteFailed();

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

// What a file claims, once its tags have been accepted. The samples come in
// segments: strips of whole rows or rectangular tiles. A segment holds every
// sample of its pixels, or one sample each when the file keeps one plane per
// sample (planar-separate).
struct Claim {
    std::uint32_t width = 0, height = 0;
    std::uint32_t segmentWidth = 0, segmentHeight = 0;  // a tile, or the width x RowsPerStrip
    std::uint16_t planes = 1;                           // segments covering one pixel
    std::uint64_t pixelBytes = 0;                       // of one pixel within a segment
    std::uint64_t segmentRowBytes = 0;                  // of one row of a segment
    bool tiled = false;
    bool compressed = false;
};

// One segment: its number in the file, its plane, and the part of the image
// it covers (tiles at the right and bottom edges reach beyond the image).
struct Segment {
    std::uint32_t index = 0;
    std::uint16_t plane = 0;
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

// Compressed segments are refused when the file would have to expand more
// than this to fill the image it claims: far beyond what the codecs reach on
// real data, but it keeps a tiny file from claiming gigabytes.
constexpr std::uint64_t kMaxExpansion = 1 << 16;

// A tile may be larger than its image (a small picture in one standard-sized
// tile), but not larger than this unless the image is: a tiny file must not
// make us allocate a huge tile buffer.
constexpr std::uint64_t kMaxTileBytes = std::uint64_t(16) << 20;
constexpr std::uint32_t kMaxTileExtent = std::uint32_t(1) << 24;

// The channels (and their row tables) together may take at most half of
// what the machine can give right now: the image being replaced is still
// held while the new one is read.
template <class T, std::size_t CH> bool FitsInMemory(const Claim& c)
{
    const std::uint64_t samples = std::uint64_t(c.width) * c.height;
    const std::uint64_t bytes = CH * (samples * sizeof(T) + std::uint64_t(c.height) * sizeof(T*));
    // Images read side by side share one budget as well.
    return bytes <= AvailableMemoryBytes() / 2 && ReserveJobMemory(bytes);
}

// Bytes one segment decodes to: a whole tile, or the rows of a strip.
std::uint64_t DecodedBytes(const Claim& c, const Segment& s)
{
    return std::uint64_t(c.tiled ? c.segmentHeight : s.height) * c.segmentRowBytes;
}

// Calls visit(segment) for every segment, plane by plane, in rows of
// segments; stops at the first false.
template <class Visit> bool ForEachSegment(TIFF* tif, const Claim& c, Visit visit)
{
    for (std::uint16_t plane = 0; plane < c.planes; ++plane)
        for (std::uint32_t y = 0; y < c.height; y += c.segmentHeight)
            for (std::uint32_t x = 0; x < c.width; x += c.segmentWidth) {
                Segment s;
                s.plane = plane;
                s.x = x;
                s.y = y;
                s.width = std::min(c.segmentWidth, c.width - x);
                s.height = std::min(c.segmentHeight, c.height - y);
                s.index = c.tiled ? TIFFComputeTile(tif, x, y, 0, plane)
                                  : TIFFComputeStrip(tif, y, plane);
                if (!visit(s)) return false;
            }
    return true;
}

bool ReadTileLayout(TIFF* tif, Claim& c)
{
    c.tiled = true;
    if (TIFFGetField(tif, TIFFTAG_TILEWIDTH, &c.segmentWidth) != 1 ||
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &c.segmentHeight) != 1)
        return false;
    if (c.segmentWidth == 0 || c.segmentHeight == 0 || c.segmentWidth > kMaxTileExtent ||
        c.segmentHeight > kMaxTileExtent)
        return false;
    c.segmentRowBytes = c.segmentWidth * c.pixelBytes;
    const std::uint64_t tileBytes = c.segmentRowBytes * c.segmentHeight;
    if (TIFFTileRowSize64(tif) != c.segmentRowBytes || TIFFTileSize64(tif) != tileBytes)
        return false;
    const std::uint64_t planeBytes = std::uint64_t(c.width) * c.height * c.pixelBytes;
    return tileBytes <= std::max(kMaxTileBytes, planeBytes);
}

// The strip layout libtiff itself uses to find rows (a file without
// RowsPerStrip keeps all rows in one strip).
bool ReadStripLayout(TIFF* tif, Claim& c)
{
    c.tiled = false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &c.segmentHeight);
    if (c.segmentHeight == 0) return false;
    c.segmentHeight = std::min(c.segmentHeight, c.height);
    c.segmentWidth = c.width;
    c.segmentRowBytes = c.width * c.pixelBytes;
    return true;
}

// The file must hold N samples of type S per pixel with this photometric
// interpretation; they are read into channels of T.
template <class S, class T, std::size_t N>
bool ReadClaim(TIFF* tif, std::uint16_t wantedPhotometric, Claim& c)
{
    std::uint16_t photometric = 0, bits = 0, samples = 0;
    std::uint16_t planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &c.width) != 1 ||
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &c.height) != 1 ||
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1 ||
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits) != 1)
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (samples != N || bits != 8 * sizeof(S) || photometric != wantedPhotometric) return false;
    if (planar != PLANARCONFIG_CONTIG && planar != PLANARCONFIG_SEPARATE) return false;
    c.compressed = compression != COMPRESSION_NONE;

    // Everything below is sized from the file's claims: check them before
    // anything is allocated. All sizes are 64-bit; none of the products can
    // overflow once each factor is bounded.
    if (c.width == 0 || c.height == 0 || c.width > INT_MAX || c.height > INT_MAX) return false;
    if (std::uint64_t(c.width) * c.height > kTiffMaxSamplesPerChannel) return false;
    if (!FitsInMemory<T, N>(c)) return false;
    c.planes = planar == PLANARCONFIG_SEPARATE ? std::uint16_t(N) : 1;
    c.pixelBytes = N / c.planes * sizeof(S);
    // A row of the file must be exactly a row of our pixels; other sample
    // counts would make libtiff decode more (or less) than the rows hold.
    if (TIFFScanlineSize64(tif) != c.width * c.pixelBytes) return false;
    return TIFFIsTiled(tif) ? ReadTileLayout(tif, c) : ReadStripLayout(tif, c);
}

// Every segment must lie within the file, and uncompressed segments must
// hold all the bytes they decode to: a file of a few hundred bytes cannot
// make us allocate gigabytes for samples it does not have.
bool SegmentsLieInTheFile(TIFF* tif, const Claim& c, std::uint64_t fileBytes)
{
    const std::uint64_t imageBytes = std::uint64_t(c.width) * c.height * c.planes * c.pixelBytes;
    if (!c.compressed && imageBytes > fileBytes) return false;
    if (c.compressed && imageBytes / kMaxExpansion > fileBytes) return false;
    return ForEachSegment(tif, c, [&](const Segment& s) {
        const std::uint64_t offset = TIFFGetStrileOffset(tif, s.index);
        const std::uint64_t count = TIFFGetStrileByteCount(tif, s.index);
        if (count == 0 || offset > fileBytes || count > fileBytes - offset) return false;
        return c.compressed || count >= DecodedBytes(c, s);
    });
}

// A sample of the file as an element of the channels. Wider samples are
// narrowed: `changed` is set when a value does not survive that (a double
// rounded to float, an unsigned value beyond the largest int).
template <class S, class T> T ElementOf(S sample, bool& changed)
{
    if constexpr (std::is_same_v<S, T>) {
        return sample;
    } else if constexpr (std::is_same_v<S, double>) {
        const float narrowed = NarrowedToFloat(sample);
        changed |= double(narrowed) != sample && !std::isnan(sample);
        return narrowed;
    } else if constexpr (std::is_same_v<S, std::complex<double>>) {
        return ComplexFlt(ElementOf<double, float>(sample.real(), changed),
                          ElementOf<double, float>(sample.imag(), changed));
    } else if constexpr (std::is_same_v<S, std::uint32_t>) {
        changed |= sample > std::uint32_t(INT_MAX);
        return T(sample & std::uint32_t(INT_MAX));
    } else {
        return T(sample);
    }
}

// Pixels [x0, x0 + width) of row y, as a segment holds them, into the channels.
template <class S, class T, std::size_t N>
void CopyPixels(const Channels<T, N>& ch, std::uint32_t y, std::uint32_t x0, std::uint32_t width,
                const unsigned char* in, bool& changed)
{
    if constexpr (N == 1 && std::is_same_v<S, T>) {
        std::memcpy(ch[0]->rows[y] + x0, in, std::size_t(width) * sizeof(T));
    } else {
        T* out[N];
        for (std::size_t c = 0; c < N; ++c) out[c] = ch[c]->rows[y] + x0;
        for (std::uint32_t x = 0; x < width; ++x)
            for (std::size_t c = 0; c < N; ++c, in += sizeof(S)) {
                S sample;
                std::memcpy(&sample, in, sizeof(S));
                out[c][x] = ElementOf<S, T>(sample, changed);
            }
    }
}

// Decodes every segment of the file into channels of T; without channels it
// only proves that every segment decodes.
template <class S, class T, std::size_t N> class SegmentReader {
public:
    SegmentReader(TIFF* tif, const Claim& c, const Channels<T, N>* ch)
        : tif_(tif), c_(c), ch_(ch), buffer_(BufferBytes(c, ch))
    {
    }

    // Whether a sample did not survive narrowing to T.
    bool Changed() const { return changed_; }

    bool ReadAll()
    {
        return ForEachSegment(tif_, c_, [this](const Segment& s) {
            if (c_.tiled) return ReadTile(s);
            return c_.compressed ? DecodeStripRows(s) : ReadStrip(s);
        });
    }

private:
    // Uncompressed strips of one sample per pixel land straight in their
    // channel, whose rows lie back to back.
    static bool LandsDirectly(const Claim& c, const Channels<T, N>* ch)
    {
        return ch && !c.tiled && !c.compressed && c.pixelBytes == sizeof(T) && std::is_same_v<S, T>;
    }
    static std::size_t BufferBytes(const Claim& c, const Channels<T, N>* ch)
    {
        if (c.tiled) return std::size_t(c.segmentHeight * c.segmentRowBytes);
        if (c.compressed) return std::size_t(c.segmentRowBytes);
        return LandsDirectly(c, ch) ? 0 : std::size_t(c.segmentHeight * c.segmentRowBytes);
    }

    // Rows [firstRow, firstRow + rows) of the image, as the segment holds them.
    void Place(const Segment& s, std::uint32_t firstRow, std::uint32_t rows,
               const unsigned char* in)
    {
        if (!ch_) return;
        for (std::uint32_t y = firstRow; y < firstRow + rows; ++y, in += c_.segmentRowBytes) {
            if (c_.planes == 1)
                CopyPixels<S, T, N>(*ch_, y, s.x, s.width, in, changed_);
            else
                CopyPixels<S, T, 1>({(*ch_)[s.plane]}, y, s.x, s.width, in, changed_);
        }
    }

    bool ReadTile(const Segment& s)
    {
        const tmsize_t size = tmsize_t(DecodedBytes(c_, s));
        if (TIFFReadEncodedTile(tif_, s.index, buffer_.get(), size) != size) return false;
        Place(s, s.y, s.height, buffer_.get());
        return true;
    }

    // Compressed strips are decoded a row at a time, so a strip that runs
    // short is noticed at its first missing row rather than after a whole
    // strip has been allocated (and zero-filled by the decoder).
    bool DecodeStripRows(const Segment& s)
    {
        for (std::uint32_t y = s.y; y < s.y + s.height; ++y) {
            if (TIFFReadScanline(tif_, buffer_.get(), y, s.plane) != 1) return false;
            Place(s, y, 1, buffer_.get());
        }
        return true;
    }

    // Uncompressed strips, whose bytes are known to be in the file, are read whole.
    bool ReadStrip(const Segment& s)
    {
        const tmsize_t size = TIFFVStripSize(tif_, s.height);
        // Never let a strip decode past the rows that are left.
        if (size <= 0 || std::uint64_t(size) != DecodedBytes(c_, s)) return false;
        unsigned char* dest = buffer_.get();
        if (LandsDirectly(c_, ch_))
            dest = reinterpret_cast<unsigned char*>((*ch_)[s.plane]->data) +
                   std::uint64_t(s.y) * c_.segmentRowBytes;
        if (TIFFReadEncodedStrip(tif_, s.index, dest, size) != size) return false;
        if (dest == buffer_.get()) Place(s, s.y, s.height, dest);
        return true;
    }

    TIFF* tif_;
    const Claim& c_;
    const Channels<T, N>* ch_;
    TransferBuffer buffer_;
    bool changed_ = false;
};

// The file is read into scratch channels, which replace the caller's only
// when every sample has arrived: a failed read changes nothing.
template <class S, class T, std::size_t N>
int ReadChannelsFrom(TIFF* tif, std::uint64_t fileBytes, std::uint16_t photometric,
                     const Channels<T, N>& ch, bool* changed = nullptr)
{
    Claim claim;
    if (!ReadClaim<S, T, N>(tif, photometric, claim)) return -1;
    if (!SegmentsLieInTheFile(tif, claim, fileBytes)) return -1;
    // Compressed data proves that it decodes completely before the channels
    // are allocated; a short segment then costs no memory.
    if (claim.compressed && !SegmentReader<S, T, N>(tif, claim, nullptr).ReadAll()) return -1;

    std::array<Array2D<T>, N> scratch;
    Channels<T, N> targets;
    for (std::size_t c = 0; c < N; ++c) {
        scratch[c].Resize(int(claim.width), int(claim.height));
        targets[c] = &scratch[c];
    }
    SegmentReader<S, T, N> reader(tif, claim, &targets);
    if (!reader.ReadAll()) return -1;
    if (changed) *changed = reader.Changed();
    for (std::size_t c = 0; c < N; ++c) ch[c]->Swap(scratch[c]);
    return 0;
}

// The sample format and depth of the file's first image (unsigned when the
// file does not say).
TiffSampleLayout LayoutOf(TIFF* tif)
{
    TiffSampleLayout layout;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &layout.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample);
    return layout;
}

// Reads samples of type S (the file's) into channels of T, noting in `fit`
// whether they arrived exactly. An integer sample beyond what T holds is
// refused; a float sample rounded to T is taken, and so noted.
template <class S, class T, std::size_t CH>
int ReadNarrowed(TIFF* tif, std::uint64_t fileBytes, const Channels<T, CH>& ch, TiffSampleFit& fit)
{
    const std::uint16_t photometric = CH == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    std::array<Array2D<T>, CH> scratch;
    Channels<T, CH> targets;
    for (std::size_t c = 0; c < CH; ++c) targets[c] = &scratch[c];
    bool changed = false;
    if (ReadChannelsFrom<S, T, CH>(tif, fileBytes, photometric, targets, &changed) != 0) return -1;
    if (changed && std::is_same_v<T, int>) {
        fit = TiffSampleFit::OutOfRange;
        return -1;
    }
    fit = changed ? TiffSampleFit::Rounded : TiffSampleFit::Exact;
    for (std::size_t c = 0; c < CH; ++c) ch[c]->Swap(scratch[c]);
    return 0;
}

// Every sample format and depth that fits channels of T: integers of 8 to 32
// bits (unsigned ones of 32 bits only: narrower ones are pictures), single
// and double precision floats, and complex numbers of either.
template <class T, std::size_t CH>
int ReadAnyDepth(TIFF* tif, std::uint64_t fileBytes, const Channels<T, CH>& ch, TiffSampleFit& fit)
{
    const TiffSampleLayout layout = LayoutOf(tif);
    const std::uint16_t format = layout.sampleFormat, bits = layout.bitsPerSample;
    if constexpr (std::is_same_v<T, int>) {
        if (format == SAMPLEFORMAT_INT && bits == 8)
            return ReadNarrowed<std::int8_t, T, CH>(tif, fileBytes, ch, fit);
        if (format == SAMPLEFORMAT_INT && bits == 16)
            return ReadNarrowed<std::int16_t, T, CH>(tif, fileBytes, ch, fit);
        if (format == SAMPLEFORMAT_INT && bits == 32)
            return ReadNarrowed<std::int32_t, T, CH>(tif, fileBytes, ch, fit);
        if (format == SAMPLEFORMAT_UINT && bits == 32)
            return ReadNarrowed<std::uint32_t, T, CH>(tif, fileBytes, ch, fit);
    } else if constexpr (std::is_same_v<T, float>) {
        if (format == SAMPLEFORMAT_IEEEFP && bits == 32)
            return ReadNarrowed<float, T, CH>(tif, fileBytes, ch, fit);
        if (format == SAMPLEFORMAT_IEEEFP && bits == 64)
            return ReadNarrowed<double, T, CH>(tif, fileBytes, ch, fit);
    } else if constexpr (std::is_same_v<T, ComplexFlt>) {
        if (format == SAMPLEFORMAT_COMPLEXIEEEFP && bits == 64)
            return ReadNarrowed<ComplexFlt, T, CH>(tif, fileBytes, ch, fit);
        if (format == SAMPLEFORMAT_COMPLEXIEEEFP && bits == 128)
            return ReadNarrowed<std::complex<double>, T, CH>(tif, fileBytes, ch, fit);
    }
    return -1;
}

template <class T, std::size_t CH>
int ReadChannels(const Channels<T, CH>& ch, const char* fileName, std::string* note = nullptr,
                 TiffSampleFit* fit = nullptr, double* sampleWhite = nullptr,
                 PixelSize* pixelSize = nullptr)
{
    std::uint64_t fileBytes = 0;
    TiffHandle tif = OpenTiffForReading(fileName, fileBytes);
    if (!tif) return -1;
    TiffSampleFit got = TiffSampleFit::Exact;
    const int result = ReadAnyDepth<T, CH>(tif.get(), fileBytes, ch, got);
    if (fit) *fit = got;
    if (result != 0) return result;
    if (sampleWhite) *sampleWhite = ReadSampleWhiteLevel(tif.get());
    if (pixelSize) *pixelSize = ReadPixelSize(tif.get());
    if (note) {
        const char* description = nullptr;
        *note = TIFFGetField(tif.get(), TIFFTAG_IMAGEDESCRIPTION, &description) == 1 && description
                    ? std::string(description)
                    : std::string();
    }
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

int ReadTiffLayout(const char* fileName, TiffSampleLayout& layout)
{
    std::uint64_t fileBytes = 0;
    TiffHandle tif = OpenTiffForReading(fileName, fileBytes);
    if (!tif) return -1;
    layout = LayoutOf(tif.get());
    return 0;
}

int TiffKind(const TiffSampleLayout& layout)
{
    const std::uint16_t spp = layout.samplesPerPixel, bits = layout.bitsPerSample;
    const int channelBase = spp == 1 ? 0 : spp == 3 ? 3 : -1;
    if (channelBase < 0) return 0;
    switch (layout.sampleFormat) {
    case SAMPLEFORMAT_INT:
        return bits == 8 || bits == 16 || bits == 32 ? channelBase + 1 : 0;
    case SAMPLEFORMAT_UINT:
        // Narrower unsigned samples are pictures.
        return bits == 32 ? channelBase + 1 : 0;
    case SAMPLEFORMAT_IEEEFP:
        return bits == 32 || bits == 64 ? channelBase + 2 : 0;
    case SAMPLEFORMAT_COMPLEXIEEEFP:
        return bits == 64 || bits == 128 ? channelBase + 3 : 0;
    default:
        return 0;
    }
}

int TiffKind(const char* fileName)
{
    TiffSampleLayout layout;
    return ReadTiffLayout(fileName, layout) == 0 ? TiffKind(layout) : 0;
}

bool IsPictureLayout(const TiffSampleLayout& layout)
{
    return layout.sampleFormat == SAMPLEFORMAT_UINT && layout.bitsPerSample <= 16;
}

std::string TiffLayoutText(const TiffSampleLayout& layout)
{
    const char* format = "unsigned";
    switch (layout.sampleFormat) {
    case SAMPLEFORMAT_INT:
        format = "signed";
        break;
    case SAMPLEFORMAT_IEEEFP:
        format = "floating-point";
        break;
    case SAMPLEFORMAT_COMPLEXIEEEFP:
        format = "complex";
        break;
    case SAMPLEFORMAT_UINT:
        break;
    default:
        format = "untyped";
    }
    const unsigned channels = layout.samplesPerPixel;
    return std::to_string(layout.bitsPerSample) + "-bit " + format + " samples in " +
           std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

namespace {

// An unsigned picture of 8 or 16 bits per sample: one grey or three colour
// samples per pixel, each possibly followed by an extra one. The sample
// format may be absent (unsigned is the default).
bool IsPlainPicture(TIFF* tif, std::uint16_t& bits, std::uint16_t& samples,
                    std::uint16_t& photometric)
{
    std::uint16_t format = SAMPLEFORMAT_UINT;
    if (TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits) != 1 || (bits != 8 && bits != 16) ||
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1)
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (format != SAMPLEFORMAT_UINT) return false;
    if (samples == 1 || samples == 2) return photometric == PHOTOMETRIC_MINISBLACK;
    if (samples == 3 || samples == 4) return photometric == PHOTOMETRIC_RGB;
    return false;
}

// Signed and floating-point samples are no picture's, whatever their depth.
bool HasUnsignedSamples(TIFF* tif)
{
    std::uint16_t format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    return format == SAMPLEFORMAT_UINT;
}

// Every other picture libtiff can draw (palettes, bilevel, min-is-white,
// YCbCr, CMYK, other depths) goes through its RGBA interface, at 8 bits.
bool IsRgbaPicture(TIFF* tif)
{
    char message[1024];
    return HasUnsignedSamples(tif) && TIFFRGBAImageOK(tif, message) == 1;
}

enum class ExtraSample { Ignored, StraightAlpha, PremultipliedAlpha };

ExtraSample ExtraSampleOf(TIFF* tif)
{
    std::uint16_t count = 0;
    std::uint16_t* types = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &types) != 1 || count == 0 || !types)
        return ExtraSample::Ignored;
    if (types[0] == EXTRASAMPLE_UNASSALPHA) return ExtraSample::StraightAlpha;
    if (types[0] == EXTRASAMPLE_ASSOCALPHA) return ExtraSample::PremultipliedAlpha;
    return ExtraSample::Ignored;
}

// A sample with its alpha shown over white (`top` is white), as pictures
// with transparency are shown everywhere.
int OverWhite(int sample, int alpha, int top, ExtraSample extra)
{
    if (extra == ExtraSample::PremultipliedAlpha) return std::clamp(sample + top - alpha, 0, top);
    const std::int64_t t = top;
    return int((std::int64_t(sample) * alpha + t * (t - alpha) + t / 2) / t);
}

using SampleArrays = std::array<Array2D<int>, 4>;

template <class S, std::size_t N>
int ReadPlainSamples(TIFF* tif, std::uint64_t fileBytes, std::uint16_t photometric,
                     SampleArrays& samples)
{
    Channels<int, N> targets;
    for (std::size_t c = 0; c < N; ++c) targets[c] = &samples[c];
    return ReadChannelsFrom<S, int, N>(tif, fileBytes, photometric, targets);
}

template <class S>
int ReadPlainSamples(TIFF* tif, std::uint64_t fileBytes, std::uint16_t samples,
                     std::uint16_t photometric, SampleArrays& read)
{
    switch (samples) {
    case 1:
        return ReadPlainSamples<S, 1>(tif, fileBytes, photometric, read);
    case 2:
        return ReadPlainSamples<S, 2>(tif, fileBytes, photometric, read);
    case 3:
        return ReadPlainSamples<S, 3>(tif, fileBytes, photometric, read);
    default:
        return ReadPlainSamples<S, 4>(tif, fileBytes, photometric, read);
    }
}

// The colour samples of pixels with an alpha sample, shown over white.
void ShowOverWhite(SampleArrays& samples, int colours, int top, ExtraSample extra)
{
    const Array2D<int>& alpha = samples[std::size_t(colours)];
    for (int c = 0; c < colours; ++c)
        for (int y = 0; y < alpha.height; ++y)
            for (int x = 0; x < alpha.width; ++x) {
                int& v = samples[std::size_t(c)][y][x];
                v = OverWhite(v, alpha[y][x], top, extra);
            }
}

// Grey or colour samples of 8 or 16 bits, read by the readers' own paths at
// the file's depth. 8-bit grey is shown in three channels, as every 8-bit
// picture is; 16-bit grey keeps its one channel.
int ReadPlainPicture(TIFF* tif, std::uint64_t fileBytes, DecodedPicture& picture)
{
    std::uint16_t bits = 0, samples = 0, photometric = 0;
    if (!IsPlainPicture(tif, bits, samples, photometric)) return -1;
    SampleArrays read;
    const int result =
        bits == 8 ? ReadPlainSamples<std::uint8_t>(tif, fileBytes, samples, photometric, read)
                  : ReadPlainSamples<std::uint16_t>(tif, fileBytes, samples, photometric, read);
    if (result != 0) return -1;
    const int colours = samples >= 3 ? 3 : 1;
    const ExtraSample extra = ExtraSampleOf(tif);
    if (samples > colours && extra != ExtraSample::Ignored)
        ShowOverWhite(read, colours, (1 << bits) - 1, extra);
    if (bits == 8 && colours == 1) {
        read[1] = read[0];
        read[2] = read[0];
    }
    const int channels = bits == 8 ? 3 : colours;
    for (int c = 0; c < channels; ++c) picture.channel[c].Swap(read[std::size_t(c)]);
    picture.channels = channels;
    picture.bitsPerSample = bits;
    return 0;
}

// The bounds of the readers for a file drawn through the RGBA interface,
// which decodes into one raster of the whole picture: the extents, the
// memory of the raster and the channels, and every strip or tile within the
// file, holding all of its bytes when uncompressed and expanding at most
// kMaxExpansion times when compressed.
bool RgbaClaimAllowed(TIFF* tif, std::uint64_t fileBytes, std::uint32_t width, std::uint32_t height)
{
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) return false;
    const std::uint64_t pixels = std::uint64_t(width) * height;
    if (pixels > kTiffMaxSamplesPerChannel) return false;
    if (pixels * (4 + 3 * sizeof(int)) > AvailableMemoryBytes() / 2) return false;
    std::uint16_t planar = PLANARCONFIG_CONTIG, samples = 1, compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const std::uint64_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    const std::uint64_t imageBytes = TIFFScanlineSize64(tif) * height * planes;
    if (imageBytes == 0) return false;
    if (compression == COMPRESSION_NONE ? imageBytes > fileBytes
                                        : imageBytes / kMaxExpansion > fileBytes)
        return false;
    if (TIFFIsTiled(tif) && TIFFTileSize64(tif) > std::max(kMaxTileBytes, imageBytes)) return false;
    // Each strip or tile takes an entry in the file's tables.
    const std::uint32_t striles =
        TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (striles == 0 || striles > fileBytes) return false;
    for (std::uint32_t i = 0; i < striles; ++i) {
        const std::uint64_t offset = TIFFGetStrileOffset(tif, i);
        const std::uint64_t count = TIFFGetStrileByteCount(tif, i);
        if (count == 0 || offset > fileBytes || count > fileBytes - offset) return false;
    }
    return true;
}

// The raster holds each pixel as red, green, blue and alpha bytes, the
// colours premultiplied by the alpha.
int ReadRgbaPicture(TIFF* tif, std::uint64_t fileBytes, DecodedPicture& picture)
{
    std::uint32_t width = 0, height = 0;
    if (!IsRgbaPicture(tif) || TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) != 1 ||
        !RgbaClaimAllowed(tif, fileBytes, width, height))
        return -1;
    const std::size_t pixels = std::size_t(width) * height;
    TransferBuffer raster(CheckedByteCount(pixels, sizeof(std::uint32_t)));
    auto* abgr = reinterpret_cast<std::uint32_t*>(raster.get());
    if (TIFFReadRGBAImageOriented(tif, width, height, abgr, ORIENTATION_TOPLEFT, 1) != 1) return -1;
    std::array<Array2D<int>, 3> rgb;
    for (auto& channel : rgb) channel.Resize(int(width), int(height));
    for (int y = 0; y < int(height); ++y)
        for (int x = 0; x < int(width); ++x) {
            const std::uint32_t p = abgr[std::size_t(y) * width + std::size_t(x)];
            const int alpha = int(TIFFGetA(p));
            rgb[0][y][x] = OverWhite(int(TIFFGetR(p)), alpha, 255, ExtraSample::PremultipliedAlpha);
            rgb[1][y][x] = OverWhite(int(TIFFGetG(p)), alpha, 255, ExtraSample::PremultipliedAlpha);
            rgb[2][y][x] = OverWhite(int(TIFFGetB(p)), alpha, 255, ExtraSample::PremultipliedAlpha);
        }
    for (int c = 0; c < 3; ++c) picture.channel[c].Swap(rgb[std::size_t(c)]);
    picture.channels = 3;
    picture.bitsPerSample = 8;
    return 0;
}

}  // namespace

bool ReadTiffPictureExtents(const char* fileName, std::uint32_t& width, std::uint32_t& height)
{
    std::uint64_t fileBytes = 0;
    TiffHandle tif = OpenTiffForReading(fileName, fileBytes);
    std::uint16_t bits = 0, samples = 0, photometric = 0;
    return tif &&
           (IsPlainPicture(tif.get(), bits, samples, photometric) || IsRgbaPicture(tif.get())) &&
           TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) == 1 &&
           TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height) == 1;
}

int ReadTiffPicture(const char* fileName, DecodedPicture& picture)
{
    std::uint64_t fileBytes = 0;
    TiffHandle tif = OpenTiffForReading(fileName, fileBytes);
    if (!tif) return -1;
    std::uint16_t bits = 0, samples = 0, photometric = 0;
    picture.pixelSize = ReadPixelSize(tif.get());
    if (IsPlainPicture(tif.get(), bits, samples, photometric))
        return ReadPlainPicture(tif.get(), fileBytes, picture);
    return ReadRgbaPicture(tif.get(), fileBytes, picture);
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

int LoadTiff(Image* image, const char* fileName) { return LoadTiff(image, fileName, nullptr); }

int LoadTiff(Image* image, const char* fileName, TiffSampleFit* fit)
{
    if (!image) return -1;
    int result = -1;
    double sampleWhite = kPlainSampleWhite;
    PixelSize pixelSize;
    VisitImage(image, [&](auto& kind) {
        using K = std::remove_reference_t<decltype(kind)>;
        result = ReadChannels<typename K::Element, K::kChannels>(
            ChannelsOf(kind), fileName, &image->fileNote, fit, &sampleWhite, &pixelSize);
    });
    if (result == 0) {
        image->sourceWhiteLevel = sampleWhite;
        image->pixelSize = pixelSize;
    }
    image->SelectAll();
    return result;
}

int SaveTiff(Image* image, const char* fileName)
{
    int result = -1;
    VisitImage(static_cast<const Image*>(image), [&](auto& kind) {
        using K = std::remove_reference_t<decltype(kind)>;
        // Only a spectrum needs its picture's depth to come back.
        const bool spectrum = std::is_same_v<typename K::Element, ComplexFlt>;
        result = WriteChannels<typename K::Element, K::kChannels>(
            ChannelsOf(kind), fileName, image->fileNote,
            spectrum ? kind.sourceWhiteLevel : kPlainSampleWhite, image->pixelSize);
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

int WriteTiffRgb8(const Array2D<unsigned char>& r, const Array2D<unsigned char>& g,
                  const Array2D<unsigned char>& b, const char* fileName)
{
    return WriteChannels<unsigned char, 3>({&r, &g, &b}, fileName);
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
