/*
 * Turns numbers, byte counts and file names into text, and checks typed numbers on the way back.
 * GeneralFloatText and SizesInWords work alike: they format with ever more digits until the text
 * reads back as the same value, or tells the two sizes apart, and stop at a fixed bound.
 * ExactNumberText leaves that search to the standard library.
 */
#include "base/TextTools.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
std::string FormatGeneral(double value, int digits)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    return buffer;
}

bool IsSpace(char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; }
}  // namespace

std::string GeneralFloatText(double value)
{
    if (std::isfinite(value)) {
        // Whole numbers keep all their digits ("200", not "2e+02"), as far
        // as 15 digits reach.
        const double magnitude = std::fabs(value);
        // With fewer digits than stand before the point, %g would switch to an exponent. For 200
        // the logarithm is about 2.3, so the search starts at 3 digits; 0.03125 starts at 1 and
        // succeeds at 4.
        const int wholeDigits =
            magnitude >= 1 && magnitude < 1e15 ? int(std::floor(std::log10(magnitude))) + 1 : 1;
        for (int digits = wholeDigits; digits < 15; ++digits) {
            const std::string text = FormatGeneral(value, digits);
            if (std::strtod(text.c_str(), nullptr) == value) return text;
        }
    }
    return FormatGeneral(value, 15);
}

bool ParseFloatText(const std::string& text, double& value)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    // A plus sign is a sign to the user; the parser below takes only minus.
    if (begin < end && text[begin] == '+' && begin + 1 < end && text[begin + 1] != '-') ++begin;
    if (begin == end) return false;
    // Only digits, one point, an exponent and signs: no "inf", "nan" or hex.
    for (std::size_t i = begin; i < end; ++i) {
        const char ch = text[i];
        if (!std::isdigit(static_cast<unsigned char>(ch)) && ch != '.' && ch != '-' && ch != '+' &&
            ch != 'e' && ch != 'E')
            return false;
    }
    double v = 0.0;
    const auto [last, error] =
        std::from_chars(text.data() + begin, text.data() + end, v, std::chars_format::general);
    // The parser may stop early, as at the second point of "1.2.3", so it must have reached the
    // end. The caller's value is assigned only after every check has passed.
    if (error != std::errc() || last != text.data() + end || !std::isfinite(v)) return false;
    value = v;
    return true;
}

std::string ChangeFileExt(const std::string& fileName, const std::string& extension)
{
    // A dot before the last slash belongs to a folder: "a.b/c" has the extension appended, while
    // "a.b/c.tif" loses ".tif" first.
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return fileName.substr(0, dot) + extension;
    return fileName + extension;
}

std::string LowerCaseExtension(const std::string& fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = fileName.substr(dot);
    for (char& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return ext;
}

namespace {
std::string SizeInWords(std::uint64_t bytes, int moreDecimals)
{
    // The unit is picked before rounding, so 999999999 bytes read "1000 MB" and one byte more
    // reads "1.0 GB".
    const bool gigabytes = bytes >= 1000000000;
    char text[48];
    std::snprintf(text, sizeof text, "%.*f %s", (gigabytes ? 1 : 0) + moreDecimals,
                  double(bytes) / (gigabytes ? 1e9 : 1e6), gigabytes ? "GB" : "MB");
    return text;
}
}  // namespace

std::pair<std::string, std::string> SizesInWords(std::uint64_t first, std::uint64_t second)
{
    // Ten more decimals tell any two byte counts below 10 GB apart.
    for (int more = 0;; ++more) {
        std::pair<std::string, std::string> texts{SizeInWords(first, more),
                                                  SizeInWords(second, more)};
        if (first == second || texts.first != texts.second || more == 12) return texts;
    }
}

std::string ExactNumberText(double value)
{
    if (!std::isfinite(value)) return std::string();
    char text[64];
    // Without a precision, to_chars picks the shortest text that round-trips, which always fits in
    // this buffer. It writes no terminating zero, so the string's end comes from the returned
    // pointer.
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}
