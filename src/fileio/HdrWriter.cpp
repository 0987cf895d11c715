#include "fileio/HdrWriter.h"

#include "model/Image.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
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
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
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

// Closes the file; a failure there (buffered data that cannot be written)
// is a write error like any other.
int CloseFile(std::FILE* file, int result)
{
    if (std::fclose(file) != 0 && result == 0) return HdrError(kWriteError, nullptr);
    return result;
}

// Gathers the channels into red, green, blue floats a band of rows at a
// time: the encoder works row by row, so a band that stays in cache gives
// the same bytes as a buffer of the whole image.
template <class T, class ToFloat>
int WriteHdr3(const Array2D<T>& red, const Array2D<T>& green, const Array2D<T>& blue,
              const char* fileName, double gamma, ToFloat toFloat)
{
    const int width = red.width;
    const int height = red.height;
    if (green.width < width || green.height < height || blue.width < width || blue.height < height)
        return -1;

    std::FILE* file = std::fopen(fileName ? fileName : "", "wb");
    if (!file) return -1;
    // The default buffer is one disk block: tens of thousands of system calls
    // for a large picture.
    std::setvbuf(file, nullptr, _IOFBF, std::size_t(1) << 20);

    HdrHeaderInfo info;
    info.flags = kHdrGammaSet;
    info.gamma = float(gamma);
    info.exposure = 1.0f;
    int result = WriteHdrHeader(file, width, height, info);
    if (result != 0) return CloseFile(file, result);

    const int bandRows = std::max(1, std::min(height, 65536 / std::max(width, 1)));
    std::vector<float> band;
    try {
        band.resize(std::size_t(bandRows) * std::size_t(width) * 3);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    for (int y0 = 0; y0 < height && result == 0; y0 += bandRows) {
        const int rows = std::min(bandRows, height - y0);
        float* out = band.data();
        for (int y = y0; y < y0 + rows; ++y) {
            const T* r = red.rows[y];
            const T* g = green.rows[y];
            const T* b = blue.rows[y];
            for (int x = 0; x < width; ++x) {
                *out++ = toFloat(r[x]);
                *out++ = toFloat(g[x]);
                *out++ = toFloat(b[x]);
            }
        }
        result = WriteHdrPixelsRle(file, band.data(), width, rows);
    }
    return CloseFile(file, result);
}

}  // namespace

int SaveHdr(Image* image, const char* fileName)
{
    if (auto* f3 = ImageCast<Flt3chImage>(image))
        return WriteHdrFloat3(f3->layer[0], f3->layer[1], f3->layer[2], fileName, f3->gamma);
    if (auto* i3 = ImageCast<Int3chImage>(image))
        return WriteHdrInt3(i3->layer[0], i3->layer[1], i3->layer[2], fileName, i3->gamma,
                            i3->whiteLevel);
    if (auto* f = ImageCast<FltImage>(image))
        return WriteHdrFloat3(f->layer[0], f->layer[0], f->layer[0], fileName, f->gamma);
    if (auto* i = ImageCast<IntImage>(image))
        return WriteHdrInt3(i->layer[0], i->layer[0], i->layer[0], fileName, i->gamma,
                            i->whiteLevel);
    return -1;
}

int WriteHdrFloat3(const Array2D<float>& red, const Array2D<float>& green,
                   const Array2D<float>& blue, const char* fileName, double gamma)
{
    return WriteHdr3(red, green, blue, fileName, gamma, [](float v) { return v; });
}

int WriteHdrInt3(const Array2D<int>& red, const Array2D<int>& green, const Array2D<int>& blue,
                 const char* fileName, double gamma, double divisor)
{
    return WriteHdr3(red, green, blue, fileName, gamma,
                     [divisor](int v) { return float(double(v) / divisor); });
}

int WriteHdrHeader(std::FILE* file, int width, int height, const HdrHeaderInfo& info)
{
    const std::string programType =
        (info.flags & kHdrProgramTypeSet)
            ? std::string(info.programType, strnlen(info.programType, sizeof info.programType))
            : std::string("RGBE");
    if (std::fprintf(file, "#?%s\n", programType.c_str()) < 0) return HdrError(kWriteError, nullptr);
    if ((info.flags & kHdrGammaSet) &&
        std::fprintf(file, "GAMMA=%s\n", FormatG(info.gamma).c_str()) < 0)
        return HdrError(kWriteError, nullptr);
    if ((info.flags & kHdrExposureSet) &&
        std::fprintf(file, "EXPOSURE=%s\n", FormatG(info.exposure).c_str()) < 0)
        return HdrError(kWriteError, nullptr);
    if (std::fprintf(file, "FORMAT=32-bit_rle_rgbe\n\n") < 0) return HdrError(kWriteError, nullptr);
    if (std::fprintf(file, "-Y %d +X %d\n", height, width) < 0) return HdrError(kWriteError, nullptr);
    return 0;
}

void EncodeRgbe(unsigned char rgbe[4], float red, float green, float blue)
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
        const float t = components[k] * scale;
        // Below zero (or NaN, which fails every comparison) there is no
        // mantissa to store.
        rgbe[k] = t > 255.0f ? 255 : t >= 0.0f ? static_cast<unsigned char>(int(double(t) + 0.5)) : 0;
    }
    rgbe[3] = static_cast<unsigned char>(e + 128);
}

int WriteHdrPixelsFlat(std::FILE* file, const float* buffer, int count)
{
    unsigned char rgbe[4];
    for (int i = 0; i < count; ++i, buffer += 3) {
        EncodeRgbe(rgbe, buffer[0], buffer[1], buffer[2]);
        if (std::fwrite(rgbe, sizeof rgbe, 1, file) != 1) return HdrError(kWriteError, nullptr);
    }
    return 0;
}

int WriteHdrPixelsRle(std::FILE* file, const float* buffer, int width, int rows)
{
    const auto flat = [&]() {
        // Row by row, so that width * rows needs not fit an int.
        for (int y = 0; y < rows; ++y) {
            const int result =
                WriteHdrPixelsFlat(file, buffer + std::size_t(y) * std::size_t(width) * 3, width);
            if (result != 0) return result;
        }
        return 0;
    };
    if (width < kMinRleWidth || width > kMaxRleWidth) return flat();
    std::unique_ptr<unsigned char[]> planes(new (std::nothrow) unsigned char[4 * std::size_t(width)]);
    if (!planes) return flat();

    const std::size_t w = std::size_t(width);
    for (int y = 0; y < rows; ++y) {
        const unsigned char header[4] = {2, 2, static_cast<unsigned char>(width >> 8),
                                         static_cast<unsigned char>(width & 0xff)};
        if (std::fwrite(header, sizeof header, 1, file) != 1) return HdrError(kWriteError, nullptr);
        unsigned char rgbe[4];
        for (std::size_t i = 0; i < w; ++i, buffer += 3) {
            EncodeRgbe(rgbe, buffer[0], buffer[1], buffer[2]);
            planes[i] = rgbe[0];
            planes[w + i] = rgbe[1];
            planes[2 * w + i] = rgbe[2];
            planes[3 * w + i] = rgbe[3];
        }
        for (std::size_t k = 0; k < 4; ++k) {
            const int result = WriteHdrBytesRle(file, planes.get() + k * w, width);
            if (result != 0) return result;
        }
    }
    return 0;
}

int WriteHdrBytesRle(std::FILE* file, const unsigned char* data, int count)
{
    PacketWriter out(file);
    int cur = 0;
    while (cur < count) {
        // Find the next run of at least kMinRun equal bytes.
        int beg = cur;
        int run = 0;
        int old = 0;
        while (run < kMinRun && beg < count) {
            beg += run;
            old = run;
            run = 1;
            while (beg + run < count && run < kMaxRun && data[beg + run] == data[beg]) ++run;
        }
        // The bytes before it are exactly one short run: write it as a run.
        if (old > 1 && old == beg - cur) {
            if (!out.Run(old, data[cur])) return HdrError(kWriteError, nullptr);
            cur = beg;
        }
        while (cur < beg) {
            const int k = std::min(beg - cur, kMaxLiteral);
            if (!out.Literal(data + cur, k)) return HdrError(kWriteError, nullptr);
            cur += k;
        }
        if (run >= kMinRun) {
            if (!out.Run(run, data[beg])) return HdrError(kWriteError, nullptr);
            cur += run;
        }
    }
    if (!out.Flush()) return HdrError(kWriteError, nullptr);
    return 0;
}

int HdrError(int code, const char* text)
{
    if (code == kWriteError)
        std::perror("RGBE write error");
    else
        std::fprintf(stderr, "RGBE error: %s\n", text ? text : "");
    return -1;
}
