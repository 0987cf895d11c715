/*
 * Turns image information, pixel readouts and time estimates into the text and JSON that the
 * commands print. Each JSON report is joined by hand from small builders, with all free text going
 * through JsonString and all floating-point values through JsonNumber, so escaping and the
 * handling of non-finite values live in one place. Utf8Length is the base of the string side:
 * IsUtf8 and JsonString both walk a text with it. Several builders extend a finished string by
 * inserting before its last character, so the closing brace or newline of that string is part of
 * the agreement between them.
 */
#include "cli/Reports.h"

#include "cli/Commands.h"
#include "fft/TimeModel.h"
#include "stats/ProfileTable.h"
#include "stats/Readout.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
// Room for 63 characters, beyond which snprintf cuts the text; "%.5g" and "%.15g", the formats
// used here, stay well below that.
std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The shortest text of up to 17 significant digits that reads back as the
// same double; JSON has no NaN or infinity, so those become null.
std::string JsonNumber(double value)
{
    return std::isfinite(value) ? ExactNumberText(value) : "null";
}

// The length of the well-formed UTF-8 sequence at text[at] (1 .. 4), or 0
// when the bytes there are none: stray continuation bytes, overlong forms,
// surrogates and code points beyond U+10FFFF.
std::size_t Utf8Length(const std::string& text, std::size_t at)
{
    // Positions past the end read as 0, which is not a continuation byte, so a sequence cut off by
    // the end of the text fails the range tests below without a separate length check.
    const auto byte = [&](std::size_t i) {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    const unsigned lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xbf;  // the range of the second byte
    // Lead bytes 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII
    // characters.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // After 0xe0 a second byte below 0xa0 would be an overlong form of a code point under
        // U+0800; after 0xed one above 0x9f would give a surrogate, from U+D800 on.
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        // After 0xf0 a second byte below 0x90 would be overlong for a code point under U+10000;
        // after 0xf4 one above 0x8f would pass U+10FFFF.
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    // Just the second byte has a narrowed range. The third and fourth, where there are any, may be
    // any continuation byte.
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
    return length;
}

// Steps from character to character and stops at the first bad byte. An empty text counts as
// UTF-8.
bool IsUtf8(const std::string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8Length(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// JSON text is UTF-8: a byte that is not part of a UTF-8 character becomes
// U+FFFD, the replacement character.
std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char ch = static_cast<unsigned char>(text[at]);
        const std::size_t length = Utf8Length(text, at);
        if (length == 0) {
            // These three bytes are U+FFFD in UTF-8. Moving on by a single byte lets the scan pick
            // up again at the next good character, so two stray bytes in a row give two
            // replacements.
            out += "\xef\xbf\xbd";
            ++at;
            continue;
        }
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += char(ch);
        } else if (ch < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", ch);
            out += escape;
        } else {
            // Copies the whole character at once, so a sequence of several bytes is not split.
            out.append(text, at, length);
        }
        at += length;
    }
    return out + "\"";
}

}  // namespace

// Returns a bare field without braces, for the caller to place in an object. The bytes 61 ff give
// "file" as "a" and U+FFFD, followed by "fileBytes":"61ff"; the hexadecimal form is needed because
// different bad bytes look alike once replaced.
std::string JsonFileNameField(const std::string& name)
{
    std::string out = "\"file\":" + JsonString(name);
    if (IsUtf8(name)) return out;
    out += ",\"fileBytes\":\"";
    for (unsigned char ch : name) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", ch);
        out += hex;
    }
    return out + "\"";
}

// The text must end with the closing brace, since OneInfoJson inserts further fields just before
// it.
std::string StatisticsJson(const ChannelStatistics& s)
{
    return "{\"min\":" + JsonNumber(s.minimum) + ",\"max\":" + JsonNumber(s.maximum) +
           ",\"mean\":" + JsonNumber(s.mean) + "}";
}

namespace {
std::string OneInfoJson(const ImageInfo& info)
{
    std::string out = "{" + JsonFileNameField(info.file) + ",\"kind\":" + JsonString(info.kind) +
                      ",\"width\":" + std::to_string(info.width) +
                      ",\"height\":" + std::to_string(info.height) +
                      ",\"bits\":" + std::to_string(info.bitsPerSample) +
                      ",\"whiteLevel\":" + JsonNumber(info.whiteLevel) + ",\"channels\":[";
    // Non-empty real parts are what mark a spectrum here. Both part lists must then be at least as
    // long as the channel list, because they are indexed with the same number.
    const bool spectrum = !info.realParts.empty();
    for (std::size_t c = 0; c < info.channels.size(); ++c) {
        std::string entry = StatisticsJson(info.channels[c]);
        // A spectrum's channel: its magnitudes, then its parts labelled.
        if (spectrum)
            entry.insert(entry.size() - 1,
                         ",\"of\":\"magnitude\",\"real\":" + StatisticsJson(info.realParts[c]) +
                             ",\"imaginary\":" + StatisticsJson(info.imaginaryParts[c]));
        out += (c ? "," : "") + entry;
    }
    out += "]";
    if (spectrum) out += ",\"pictureWhiteLevel\":" + JsonNumber(info.pictureWhiteLevel);
    // Only a known size is told: scripts see the same record as before without one.
    if (info.pixelSize.IsKnown())
        out += ",\"unit\":" + JsonString(LengthUnitName(info.pixelSize.unit)) + ",\"pixelSize\":[" +
               JsonNumber(info.pixelSize.x) + "," + JsonNumber(info.pixelSize.y) + "]";
    if (!info.note.empty()) out += ",\"note\":" + JsonString(info.note);
    return out + "}";
}

// A picture's channel carries one value; for a spectrum the same `value` member is written as the
// magnitude, beside the phase.
std::string ChannelJson(const ChannelReadout& c, bool spectrum)
{
    const std::string label = "{\"label\":" + JsonString(c.label);
    if (!spectrum) return label + ",\"value\":" + JsonNumber(c.value) + "}";
    return label + ",\"magnitude\":" + JsonNumber(c.value) + ",\"phase\":" + JsonNumber(c.phase) +
           "}";
}

std::string OneReadoutJson(const Readout& r)
{
    std::string out = "{\"x\":" + std::to_string(r.x) + ",\"y\":" + std::to_string(r.y);
    if (r.spectrum) {
        const SpatialFrequency& f = r.frequency;
        // Zero frequency has no direction, so null is written by an explicit test instead of
        // relying on the stored number. A period that is not finite becomes null through
        // JsonNumber.
        out += ",\"fx\":" + JsonNumber(f.fx) + ",\"fy\":" + JsonNumber(f.fy) +
               ",\"radial\":" + JsonNumber(f.radial) + ",\"period\":" + JsonNumber(f.periodDots) +
               ",\"direction\":" + (f.IsZero() ? "null" : JsonNumber(f.directionDegrees));
    }
    if (r.spectrum && r.pixelSize.IsKnown()) {
        // The converted copy keeps the same type, so its `periodDots` member now holds a length in
        // units and is written as "periodInUnits".
        const SpatialFrequency u = PerUnit(r.frequency, r.pixelSize);
        out += ",\"unit\":" + JsonString(LengthUnitName(r.pixelSize.unit)) +
               ",\"fxPerUnit\":" + JsonNumber(u.fx) + ",\"fyPerUnit\":" + JsonNumber(u.fy) +
               ",\"radialPerUnit\":" + JsonNumber(u.radial) +
               ",\"periodInUnits\":" + JsonNumber(u.periodDots);
    }
    out += ",\"channels\":[";
    for (std::size_t c = 0; c < r.channels.size(); ++c)
        out += (c ? "," : "") + ChannelJson(r.channels[c], r.spectrum);
    return out + "]}";
}

// An empty list still prints its title line.
std::string SizeList(const char* title, const SizeChoiceList& list)
{
    std::string out = std::string(title) + ":\n";
    for (const SizeChoice& choice : list.entries) out += "  " + SizeChoiceText(choice) + "\n";
    return out;
}
}  // namespace

namespace {
std::string StatisticsText(const ChannelStatistics& s)
{
    return "min " + Format("%.5g", s.minimum) + ", max " + Format("%.5g", s.maximum) + ", mean " +
           Format("%.5g", s.mean);
}
}  // namespace

// The first line is completed with its newline at once, and the optional remarks are inserted
// before that newline. They must therefore come before the channel lines are added, or they would
// land at the end of the last channel.
std::string InfoText(const ImageInfo& info)
{
    std::string out = info.file + ": " + info.kind + ", " + std::to_string(info.width) + " x " +
                      std::to_string(info.height) + ", " + std::to_string(info.bitsPerSample) +
                      " bits, white level " + Format("%.15g", info.whiteLevel) + "\n";
    // The same test as in the JSON record: real parts are present for a spectrum, and each channel
    // then needs its entry in all three lists.
    const bool spectrum = !info.realParts.empty();
    // A spectrum of a deeper picture says so: its inverse shows at that depth.
    if (spectrum && info.pictureWhiteLevel != 255.0)
        out.insert(out.size() - 1,
                   ", of a picture of white level " + Format("%.15g", info.pictureWhiteLevel));
    if (info.pixelSize.IsKnown())
        out.insert(out.size() - 1, ", pixels of " + PixelSizeText(info.pixelSize));
    for (std::size_t c = 0; c < info.channels.size(); ++c) {
        const std::string channel = "  channel " + std::to_string(c + 1);
        if (!spectrum) {
            out += channel + ": " + StatisticsText(info.channels[c]) + "\n";
            continue;
        }
        out += channel + " magnitude: " + StatisticsText(info.channels[c]) + "\n";
        out += channel + " real part: " + StatisticsText(info.realParts[c]) + "\n";
        out += channel + " imaginary part: " + StatisticsText(info.imaginaryParts[c]) + "\n";
    }
    if (!info.note.empty()) out += "  " + info.note + "\n";
    return out;
}

// Without `asList` the first record alone is written, and no records give an empty text. As a
// list, no records give "[]", which is still valid JSON.
std::string InfoJson(const std::vector<ImageInfo>& infos, bool asList)
{
    if (!asList) return infos.empty() ? "" : OneInfoJson(infos.front()) + "\n";
    std::string out = "[";
    for (std::size_t i = 0; i < infos.size(); ++i) out += (i ? "," : "") + OneInfoJson(infos[i]);
    return out + "]\n";
}

std::string ReadoutReport(const std::vector<Readout>& readouts)
{
    std::string out;
    for (const Readout& r : readouts) out += ReadoutText(r) + "\n";
    return out;
}

// The result is a list even for a single readout, so a script can read one point and many in the
// same way.
std::string ReadoutJson(const std::vector<Readout>& readouts)
{
    std::string out = "[";
    for (std::size_t i = 0; i < readouts.size(); ++i)
        out += (i ? "," : "") + OneReadoutJson(readouts[i]);
    return out + "]\n";
}

// The second call swaps the extents: the side being improved comes first as both current size and
// limit, and the other side stays fixed. For 1000 x 700 the calls receive (1000, 1000, 700) and
// (700, 700, 1000).
std::string EstimateReport(int width, int height)
{
    // The main window offers sizes up to the image's own, so for a whole
    // image the limits are its extents.
    return "Estimated time: " + EstimateText(EstimateSeconds(width, height)) + " sec\n" +
           SizeList("Better width", ComputeSizeChoices(width, width, height)) +
           SizeList("Better height", ComputeSizeChoices(height, height, width));
}

// These two give the other commands' reports the number and string rules kept in the unnamed
// namespace above.
std::string JsonNumberText(double value) { return JsonNumber(value); }
std::string JsonStringText(const std::string& text) { return JsonString(text); }
