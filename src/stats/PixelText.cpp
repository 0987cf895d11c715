#include "stats/PixelText.h"

#include "fileio/AtomicFile.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>

std::string IntSampleText(int value, int intFormat)
{
    char buffer[16];
    switch (intFormat) {
    case kIntHexadecimal:
        std::snprintf(buffer, sizeof buffer, "%4X", static_cast<unsigned>(value));
        return buffer;
    case kIntCharacter: {
        const unsigned code = static_cast<unsigned>(value) & 0xFFFFu;
        // Code 0 would end the text, so it writes nothing.
        if (code == 0) return {};
        // A lone surrogate is no character; write the usual stand-in as a
        // code page conversion would.
        if (code >= 0xD800u && code <= 0xDFFFu) return "?";
        std::string s;
        if (code < 0x80u) {
            s += char(code);
        } else if (code < 0x800u) {
            s += char(0xC0u | (code >> 6));
            s += char(0x80u | (code & 0x3Fu));
        } else {
            s += char(0xE0u | (code >> 12));
            s += char(0x80u | ((code >> 6) & 0x3Fu));
            s += char(0x80u | (code & 0x3Fu));
        }
        return s;
    }
    default:
        std::snprintf(buffer, sizeof buffer, "%3d", value);
        return buffer;
    }
}

namespace {
std::string GeneralText(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.5g", value);
    return buffer;
}
}  // namespace

std::string FloatSampleText(float value) { return GeneralText(double(value)); }

std::string ComplexSampleText(ComplexFlt value, int complexFormat)
{
    const double re = value.real();
    const double im = value.imag();
    switch (complexFormat) {
    case kComplexReal:
        return GeneralText(re);
    case kComplexImaginary:
        return GeneralText(im);
    case kComplexPhase:
        return GeneralText(std::atan2(im, re));
    default:
        // Squares of floats cannot overflow a double.
        return GeneralText(std::sqrt(re * re + im * im));
    }
}

namespace {
std::string SampleText(int v, const PixelTextOptions& o) { return IntSampleText(v, o.intFormat); }
std::string SampleText(float v, const PixelTextOptions&) { return FloatSampleText(v); }
std::string SampleText(ComplexFlt v, const PixelTextOptions& o)
{
    return ComplexSampleText(v, o.complexFormat);
}

// Text of channel k (1 or 2) at pixel (x, y), which may be smaller than the
// image: its sample is written only in the first pixel it covers.
template <class K>
std::string SubsampledText(const K& image, int k, int x, int y, const PixelTextOptions& o)
{
    const auto& layer = image.layer[k];
    if (layer.width <= 0 || layer.height <= 0) return {};
    // 64-bit products: x times a layer width can pass the int range.
    const std::int64_t w = image.Width(), h = image.Height();
    const std::int64_t xk = x * std::int64_t(layer.width) / w;
    const std::int64_t yk = y * std::int64_t(layer.height) / h;
    // The pixel before shares the sample: leave this cell empty. Testing the
    // pixel (not the sample index) against 0 keeps the first sample column
    // and row from repeating in every pixel they cover.
    const std::int64_t px = (x - 1) * std::int64_t(layer.width) / w;
    const std::int64_t py = (y - 1) * std::int64_t(layer.height) / h;
    if ((x != 0 && xk == px) || (y != 0 && yk == py)) return {};
    return SampleText(layer.rows[yk][xk], o);
}

template <class K>
void KindTexts(const K& image, int x, int y, const PixelTextOptions& o, std::string& s1,
               std::string& s2, std::string& s3)
{
    if (o.channelOn[0]) s1 = SampleText(image.layer[0].rows[y][x], o);
    if constexpr (K::kChannels == 3) {
        if (o.channelOn[1]) s2 = SubsampledText(image, 1, x, y, o);
        if (o.channelOn[2]) s3 = SubsampledText(image, 2, x, y, o);
    }
}
}  // namespace

void PixelTexts(const Image* image, int x, int y, const PixelTextOptions& options, std::string& s1,
                std::string& s2, std::string& s3)
{
    s1.clear();
    s2.clear();
    s3.clear();
    if (!image || y < 0 || y >= image->Height() || x < 0 || x >= image->Width()) return;
    VisitImage(image, [&](const auto& kind) { KindTexts(kind, x, y, options, s1, s2, s3); });
}

int SavePixelValueText(const std::string& path, const Image* image, const Rect& r,
                       const PixelTextOptions& options)
{
    // Written beside the target and renamed over it once complete: a failed
    // export leaves the file it was replacing as it was.
    AtomicFile target;
    if (!target.Open(path)) return -1;
    std::FILE* file = target.Stream();
    std::string line, s1, s2, s3;
    // A rectangle without area writes no lines at all, not a column of
    // empty ones.
    const bool empty = r.right <= r.left || r.bottom <= r.top;
    for (int y = r.top; !empty && y < r.bottom; ++y) {
        line.clear();
        for (int x = r.left; x < r.right; ++x) {
            PixelTexts(image, x, y, options, s1, s2, s3);
            line += s1;
            line += ' ';
            line += s2;
            line += ' ';
            line += s3;
            line += ", ";
        }
        line += '\n';
        if (std::fwrite(line.data(), 1, line.size(), file) != line.size()) {
            SetLastFileErrorFromCode(errno);
            return -1;
        }
    }
    return target.Commit() ? 0 : -1;
}
