#include "fileio/HdrWriter.h"

#include "fileio/AtomicFile.h"
#include "model/Image.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace {

constexpr int kWriteError = 1;
constexpr int kMinRleWidth = 8;
constexpr int kMaxRleWidth = 0x7fff;
constexpr int kMinRun = 4;
constexpr int kMaxRun = 127;
constexpr int kMaxLiteral = 128;

// "%g" without the locale: the GUI toolkit sets the user's locale at start-up,
// and a decimal comma would make the header unreadable to other programs.
std::string FormatG(double value)
{
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

static_assert(kMinRun == 4, "the run search looks at four bytes at a time");
bool FourEqual(const unsigned char* p)
{
    std::uint32_t four;
    std::memcpy(&four, p, sizeof four);
    return four == p[0] * 0x01010101u;
}

// Packets go through a small staging area so that a plane costs a few
// writes rather than one per packet.
class PacketWriter {
public:
    explicit PacketWriter(std::FILE* file) : file_(file) {}

    bool Run(int count, unsigned char value)
    {
        if (!Reserve(2)) return false;
        buffer_[used_++] = static_cast<unsigned char>(128 + count);
        buffer_[used_++] = value;
        return true;
    }
    bool Literal(const unsigned char* bytes, int count)
    {
        if (!Reserve(1 + count)) return false;
        buffer_[used_++] = static_cast<unsigned char>(count);
        std::memcpy(buffer_ + used_, bytes, std::size_t(count));
        used_ += std::size_t(count);
        return true;
    }
    bool Flush()
    {
        const bool ok = used_ == 0 || std::fwrite(buffer_, 1, used_, file_) == used_;
        used_ = 0;
        return ok;
    }

private:
    bool Reserve(int count) { return used_ + std::size_t(count) <= sizeof buffer_ || Flush(); }

    std::FILE* file_;
    std::size_t used_ = 0;
    unsigned char buffer_[8192];
};

// EncodeRgbe itself, inlined into the row loops.
inline void EncodePixel(unsigned char rgbe[4], float red, float green, float blue)
{
    float v = red;
    if (green > v) v = green;
    if (blue > v) v = blue;
    // Also black: a largest component that is not a finite number (the
    // format has neither infinities nor NaN).
    if (!(double(v) >= 1e-32) || !(v <= std::numeric_limits<float>::max())) {
        rgbe[0] = rgbe[1] = rgbe[2] = rgbe[3] = 0;
        return;
    }
    // v = m * 2^e with m in [0.5, 1). v is a normal float here, so e comes
    // straight from its exponent field, and the scale m * 256 / v is exactly
    // 2^(8 - e), which is a normal float for every e that can occur.
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int e = int((bits >> 23) & 0xff) - 126;
    const std::uint32_t scaleBits = std::uint32_t(8 - e + 127) << 23;
    float scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);

    const float components[3] = {red, green, blue};
    for (int k = 0; k < 3; ++k) {
        // Rounded half up, without branches: t + 0.5 clamped to [0, 255] and
        // truncated. The clamp at 255 is the one for t > 255; below zero, or
        // NaN (which std::max turns into the 0), there is no mantissa to store.
        const double t = double(components[k] * scale) + 0.5;
        rgbe[k] = static_cast<unsigned char>(int(std::min(std::max(0.0, t), 255.0)));
    }
    rgbe[3] = static_cast<unsigned char>(e + 128);
}

// Pixels with red, green and blue components `stride` floats apart, as plain
// 4-byte RGBE values.
int WriteFlat(std::FILE* file, const float* r, const float* g, const float* b, std::size_t stride,
              std::size_t count)
{
    unsigned char rgbe[4];
    for (std::size_t i = 0, at = 0; i < count; ++i, at += stride) {
        EncodePixel(rgbe, r[at], g[at], b[at]);
        if (std::fwrite(rgbe, sizeof rgbe, 1, file) != 1) return HdrError(kWriteError, nullptr);
    }
    return 0;
}

// Writes scanlines of one width in the form that width calls for. Rows come
// as three component pointers, so channels need not be copied into an
// interleaved buffer first.
class RowEncoder {
public:
    RowEncoder(std::FILE* file, int width) : file_(file), width_(std::size_t(width))
    {
        // Without the row buffer the flat form serves as well.
        if (width >= kMinRleWidth && width <= kMaxRleWidth)
            planes_.reset(new (std::nothrow) unsigned char[4 * width_]);
    }

    int Write(const float* r, const float* g, const float* b, std::size_t stride)
    {
        if (!planes_) return WriteFlat(file_, r, g, b, stride, width_);
        const unsigned char header[4] = {2, 2, static_cast<unsigned char>(width_ >> 8),
                                         static_cast<unsigned char>(width_ & 0xff)};
        if (std::fwrite(header, sizeof header, 1, file_) != 1)
            return HdrError(kWriteError, nullptr);
        unsigned char* planes = planes_.get();
        const std::size_t w = width_;
        unsigned char rgbe[4];
        for (std::size_t i = 0, at = 0; i < w; ++i, at += stride) {
            EncodePixel(rgbe, r[at], g[at], b[at]);
            planes[i] = rgbe[0];
            planes[w + i] = rgbe[1];
            planes[2 * w + i] = rgbe[2];
            planes[3 * w + i] = rgbe[3];
        }
        for (std::size_t k = 0; k < 4; ++k) {
            const int result = WriteHdrBytesRle(file_, planes + k * w, int(w));
            if (result != 0) return result;
        }
        return 0;
    }

private:
    std::FILE* file_;
    std::size_t width_;
    std::unique_ptr<unsigned char[]> planes_;
};

// A whole file, row by row: writeRow(encoder, y) hands row y to the encoder.
template <class T, class WriteRow>
int WriteHdr3(const Array2D<T>& red, const Array2D<T>& green, const Array2D<T>& blue,
              const char* fileName, double gamma, WriteRow writeRow)
{
    const int width = red.width;
    const int height = red.height;
    if (green.width < width || green.height < height || blue.width < width ||
        blue.height < height) {
        SetLastFileError("the image's channels differ in size");
        return -1;
    }

    // Written beside the target and renamed over it once complete: a
    // failed save leaves the file it was replacing as it was.
    AtomicFile target;
    if (!target.Open(fileName ? fileName : "")) return -1;
    std::FILE* file = target.Stream();
    // The default buffer is one disk block: tens of thousands of system calls
    // for a large picture.
    std::setvbuf(file, nullptr, _IOFBF, std::size_t(1) << 20);

    HdrHeaderInfo info;
    info.flags = kHdrGammaSet;
    info.gamma = float(gamma);
    info.exposure = 1.0f;
    int result = WriteHdrHeader(file, width, height, info);
    RowEncoder encoder(file, width);
    for (int y = 0; y < height && result == 0; ++y) result = writeRow(encoder, y);
    if (result != 0) return result;
    // Buffered pixels reach the disk here: a failure is a write error too.
    return target.Commit() ? 0 : HdrError(kWriteError, nullptr);
}

}  // namespace

int SaveHdr(Image* image, const char* fileName)
{
    int result = -1;
    SetLastFileError(image ? "a complex image cannot be saved as HDR" : "there is no image");
    VisitImage(static_cast<const Image*>(image), [&](const auto& kind) {
        using K = std::remove_cv_t<std::remove_reference_t<decltype(kind)>>;
        using Element = typename K::Element;
        // One channel is written as grey: the same plane three times.
        const auto& red = kind.layer[0];
        const auto& green = kind.layer[K::kChannels == 3 ? 1 : 0];
        const auto& blue = kind.layer[K::kChannels == 3 ? 2 : 0];
        if constexpr (std::is_same_v<Element, float>)
            result = WriteHdrFloat3(red, green, blue, fileName, kind.gamma);
        else if constexpr (std::is_same_v<Element, int>)
            result = WriteHdrInt3(red, green, blue, fileName, kind.gamma, kind.whiteLevel);
        // Complex samples have no place in the file.
    });
    return result;
}

int WriteHdrFloat3(const Array2D<float>& red, const Array2D<float>& green,
                   const Array2D<float>& blue, const char* fileName, double gamma)
{
    return WriteHdr3(red, green, blue, fileName, gamma, [&](RowEncoder& encoder, int y) {
        return encoder.Write(red.rows[y], green.rows[y], blue.rows[y], 1);
    });
}

int WriteHdrInt3(const Array2D<int>& red, const Array2D<int>& green, const Array2D<int>& blue,
                 const char* fileName, double gamma, double divisor)
{
    const std::size_t width = std::size_t(red.width);
    std::vector<float> row(3 * width);
    return WriteHdr3(red, green, blue, fileName, gamma, [&](RowEncoder& encoder, int y) {
        const int* in[3] = {red.rows[y], green.rows[y], blue.rows[y]};
        for (std::size_t c = 0; c < 3; ++c) {
            float* out = row.data() + c * width;
            for (std::size_t x = 0; x < width; ++x) out[x] = float(double(in[c][x]) / divisor);
        }
        return encoder.Write(row.data(), row.data() + width, row.data() + 2 * width, 1);
    });
}

int WriteHdrHeader(std::FILE* file, int width, int height, const HdrHeaderInfo& info)
{
    const std::string programType =
        (info.flags & kHdrProgramTypeSet)
            ? std::string(info.programType, strnlen(info.programType, sizeof info.programType))
            : std::string("RGBE");
    if (std::fprintf(file, "#?%s\n", programType.c_str()) < 0)
        return HdrError(kWriteError, nullptr);
    if ((info.flags & kHdrGammaSet) &&
        std::fprintf(file, "GAMMA=%s\n", FormatG(info.gamma).c_str()) < 0)
        return HdrError(kWriteError, nullptr);
    if ((info.flags & kHdrExposureSet) &&
        std::fprintf(file, "EXPOSURE=%s\n", FormatG(info.exposure).c_str()) < 0)
        return HdrError(kWriteError, nullptr);
    if (std::fprintf(file, "FORMAT=32-bit_rle_rgbe\n\n") < 0) return HdrError(kWriteError, nullptr);
    if (std::fprintf(file, "-Y %d +X %d\n", height, width) < 0)
        return HdrError(kWriteError, nullptr);
    return 0;
}

void EncodeRgbe(unsigned char rgbe[4], float red, float green, float blue)
{
    EncodePixel(rgbe, red, green, blue);
}

int WriteHdrPixelsFlat(std::FILE* file, const float* buffer, int count)
{
    return WriteFlat(file, buffer, buffer + 1, buffer + 2, 3, count > 0 ? std::size_t(count) : 0);
}

int WriteHdrPixelsRle(std::FILE* file, const float* buffer, int width, int rows)
{
    RowEncoder encoder(file, width);
    const std::size_t rowFloats = std::size_t(width > 0 ? width : 0) * 3;
    for (int y = 0; y < rows; ++y, buffer += rowFloats) {
        const int result = encoder.Write(buffer, buffer + 1, buffer + 2, 3);
        if (result != 0) return result;
    }
    return 0;
}

int WriteHdrBytesRle(std::FILE* file, const unsigned char* data, int count)
{
    PacketWriter out(file);
    int cur = 0;
    while (cur < count) {
        // The next run of at least kMinRun equal bytes starts where four equal
        // bytes first begin: a run that started earlier would itself begin
        // four equal bytes.
        int beg = cur;
        while (beg + kMinRun <= count && !FourEqual(data + beg)) ++beg;
        if (beg + kMinRun > count) beg = count;
        // Bytes before it that are all one short run go out as a run packet.
        const int gap = beg - cur;
        if (gap >= 2 && gap < kMinRun && data[cur + 1] == data[cur] && data[beg - 1] == data[cur]) {
            if (!out.Run(gap, data[cur])) return HdrError(kWriteError, nullptr);
            cur = beg;
        }
        while (cur < beg) {
            const int k = std::min(beg - cur, kMaxLiteral);
            if (!out.Literal(data + cur, k)) return HdrError(kWriteError, nullptr);
            cur += k;
        }
        if (beg < count) {
            int run = kMinRun;
            while (run < kMaxRun && beg + run < count && data[beg + run] == data[beg]) ++run;
            if (!out.Run(run, data[beg])) return HdrError(kWriteError, nullptr);
            cur += run;
        }
    }
    if (!out.Flush()) return HdrError(kWriteError, nullptr);
    return 0;
}

int HdrError(int code, const char* text)
{
    // Said once, by whoever reports the failed save, not on stderr here.
    if (code == kWriteError)
        SetLastFileErrorFromCode(errno);
    else
        SetLastFileError(text ? text : "the HDR file cannot be written");
    return -1;
}
