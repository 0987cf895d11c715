/*
 * Checks HDR writing from the smallest piece up: header text, single RGBE pixels, run-length
 * packets, rows, then whole images saved to disk. The stream-level writers run against an
 * in-memory stream through Written, so their output is compared byte for byte, while whole images
 * go through files in a TempFolder. ReferenceRgbe and ReferencePackets restate the two algorithms
 * plainly and are compared with the writer on random input from fixed seeds, so a failure repeats
 * on the next run. DecodeHdr closes the loop by turning a saved file back into floats, and it
 * throws on bytes that break the layout.
 */
#include "fileio/HdrWriter.h"

#include "fileio/AtomicFile.h"

#include "FileSizeLimit.h"
#include "TempFolder.h"
#include "model/Image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>

namespace {

using Bytes = std::vector<unsigned char>;

// What a writer puts into a stream, and its result.
Bytes Written(const std::function<int(std::FILE*)>& write, int* result = nullptr)
{
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&data, &size);
    if (!file) throw std::runtime_error("open_memstream failed");
    const int r = write(file);
    // The stream sets data and size when it is flushed or closed, so the close must come before
    // the copy. The buffer then belongs to the caller and is released with free.
    std::fclose(file);
    Bytes bytes(data, data + size);
    std::free(data);
    if (result) *result = r;
    return bytes;
}

// Returns the four bytes as a value, so that a failed comparison prints them.
Bytes Rgbe(float r, float g, float b)
{
    Bytes out(4);
    EncodeRgbe(out.data(), r, g, b);
    return out;
}

// The header ends with the size line, which follows the first blank line. The result includes that
// line's newline, so its length is also the offset of the first pixel byte. Text without a
// complete header comes back whole.
std::string HeaderOf(const Bytes& file)
{
    const std::string text(file.begin(), file.end());
    const std::size_t blank = text.find("\n\n");
    // blank + 2 is the first character of the size line. A missing blank line passes npos on,
    // because blank + 2 would wrap round and search from the start.
    const std::size_t end = blank == std::string::npos ? blank : text.find('\n', blank + 2);
    return end == std::string::npos ? text : text.substr(0, end + 1);
}

// Empty when the header is incomplete, since HeaderOf then returns the whole file.
Bytes PixelsOf(const Bytes& file)
{
    return Bytes(file.begin() + long(HeaderOf(file).size()), file.end());
}

// A small reader of what the writer makes, to check the pixels come back.
struct Decoded {
    int width = 0, height = 0;
    // Rows in file order, three floats to a pixel: channel c of (x, y) is at (y * width + x) * 3 +
    // c.
    std::vector<float> rgb;
};

Decoded DecodeHdr(const Bytes& file)
{
    const std::string header = HeaderOf(file);
    // Height comes first in this line: "-Y 480 +X 640" is an image 640 wide and 480 high.
    const std::size_t sizeLine = header.rfind("-Y ");
    Decoded d;
    if (sizeLine == std::string::npos ||
        std::sscanf(header.c_str() + sizeLine, "-Y %d +X %d", &d.height, &d.width) != 2)
        throw std::runtime_error("no size line");
    std::size_t pos = header.size();
    // Pixel bytes are read through this check, so a file that is too short throws instead of being
    // read past its end.
    const auto next = [&]() -> unsigned char {
        if (pos >= file.size()) throw std::runtime_error("pixels cut short");
        return file[pos++];
    };
    // Rows of 8 to 32767 pixels are packed; other widths are stored as plain four-byte pixels. The
    // writer has to switch at the same widths, or the bytes are read in the wrong form.
    const bool rle = d.width >= 8 && d.width <= 0x7fff;
    // One row of interleaved pixels, reused for each row. Both branches below overwrite it
    // completely.
    std::vector<unsigned char> rgbe(std::size_t(d.width) * 4);
    for (int y = 0; y < d.height; ++y) {
        if (rle) {
            // The elements of a braced list are evaluated from left to right, so the four calls
            // take the bytes in file order. Function arguments would not give that guarantee.
            const Bytes rowHeader = {next(), next(), next(), next()};
            if (rowHeader != Bytes{2, 2, static_cast<unsigned char>(d.width >> 8),
                                   static_cast<unsigned char>(d.width & 0xff)})
                throw std::runtime_error("bad row header");
            // A packed row holds four planes, one for each byte of the pixel, with the exponents
            // last. Packets may not cross from one plane into the next, so each plane has to end
            // exactly at the row's width.
            for (int k = 0; k < 4; ++k)
                for (int x = 0; x < d.width;) {
                    // Codes above 128 are runs: 133, 3 stands for five 3s. Codes up to 128 count
                    // literal bytes: 3, 1, 2, 2 stands for 1, 2, 2.
                    const int code = next();
                    const int count = code > 128 ? code - 128 : code;
                    // A zero count would leave x where it is and the loop might not end. A packet
                    // longer than the rest of the plane would write into the wrong pixels or past
                    // the row.
                    if (count == 0 || x + count > d.width) throw std::runtime_error("bad packet");
                    // A run has its value once, read here; literals are read one at a time in the
                    // loop below.
                    const unsigned char value = code > 128 ? next() : 0;
                    for (int i = 0; i < count; ++i, ++x)
                        rgbe[std::size_t(x) * 4 + std::size_t(k)] = code > 128 ? value : next();
                }
        } else {
            for (auto& b : rgbe) b = next();
        }
        for (int x = 0; x < d.width; ++x) {
            const unsigned char* p = &rgbe[std::size_t(x) * 4];
            // 136 is the exponent bias of 128 plus 8 for the mantissa bits. For {128, 64, 32, 129}
            // the factor is 2^-7, which gives 1, 0.5 and 0.25. Exponent 0 marks black whatever the
            // mantissas are.
            for (int k = 0; k < 3; ++k)
                d.rgb.push_back(p[3] == 0 ? 0.0f : float(std::ldexp(double(p[k]), p[3] - 136)));
        }
    }
    if (pos != file.size()) throw std::runtime_error("bytes after the last row");
    return d;
}

TEST(HdrWriter, WritesTheHeaderLinesTheFlagsAskFor)
{
    TempFolder folder;
    const std::string path = folder.Path("header.hdr");
    Array2D<float> black(640, 480);
    black = 0.0f;
    ASSERT_EQ(WriteHdrFloat3(black, black, black, path.c_str(), 2.2), 0);
    const Bytes file = ReadFileBytes(path);
    EXPECT_EQ(HeaderOf(file), "#?RGBE\nGAMMA=2.2\nFORMAT=32-bit_rle_rgbe\n\n-Y 480 +X 640\n");
    // The row header is 2, 2 and the width in two bytes, high byte first: 640 = 2 * 256 + 128.
    EXPECT_EQ(Bytes(file.begin() + long(HeaderOf(file).size()),
                    file.begin() + long(HeaderOf(file).size()) + 4),
              (Bytes{2, 2, 2, 128}));

    // The flags decide which optional lines appear. Without them the program type falls back to
    // RGBE and the GAMMA and EXPOSURE lines are left out, while FORMAT and the size line stay.
    HdrHeaderInfo all;
    all.flags = kHdrProgramTypeSet | kHdrGammaSet | kHdrExposureSet;
    std::strcpy(all.programType, "RADIANCE");
    all.gamma = 1.0f;
    all.exposure = 0.125f;
    HdrHeaderInfo none;
    const struct {
        HdrHeaderInfo info;
        const char* text;
    } cases[] = {
        {all, "#?RADIANCE\nGAMMA=1\nEXPOSURE=0.125\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 3\n"},
        {none, "#?RGBE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 3\n"},
    };
    for (const auto& c : cases) {
        const Bytes header = Written([&](std::FILE* f) { return WriteHdrHeader(f, 3, 2, c.info); });
        EXPECT_EQ(std::string(header.begin(), header.end()), c.text);
    }
}

TEST(HdrWriter, EncodesRgbeByTheDocumentedSteps)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // For {100, 50, 1} the largest component is 0.78125 * 2^7, so the scale is 256 / 2^7 = 2 and
    // the exponent byte 7 + 128 = 135. 0.999 * 256 is 255.744, which would round to 256 and is
    // held at 255. 0.304 * 128 is 38.912 and rounds to 39. NaN matters by position: in red it
    // makes the pixel black, in green it just gives a 0 there.
    const struct {
        float r, g, b;
        Bytes rgbe;
    } cases[] = {
        {1.0f, 0.5f, 0.25f, {128, 64, 32, 129}},
        {0, 0, 0, {0, 0, 0, 0}},
        {1e-33f, 0, 0, {0, 0, 0, 0}},
        {0.999f, 0, 0, {255, 0, 0, 128}},      // clamped
        {1.0f, 0.304f, 0, {128, 39, 0, 129}},  // rounded, not truncated
        {100, 50, 1, {200, 100, 2, 135}},
        {2.0f, 0, 0, {128, 0, 0, 130}},
        // Values the format cannot hold: negative components and NaN give 0,
        // a largest component that is not finite makes the pixel black.
        {-1.0f, 0.5f, 0, {0, 128, 0, 128}},
        {1.0f, nan, 0.5f, {128, 0, 64, 129}},
        {nan, 1.0f, 1.0f, {0, 0, 0, 0}},
        {1.0f, inf, 0, {0, 0, 0, 0}},
        {-inf, -2.0f, -1.0f, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rgbe(c.r, c.g, c.b), c.rgbe) << c.r << ", " << c.g << ", " << c.b;
}

// The steps as written down: frexp, the scale rounded to float, then each
// component rounded half up and clamped.
Bytes ReferenceRgbe(float r, float g, float b)
{
    // The search starts at red and replaces it only by something larger. The inputs compared with
    // this reference are finite and not negative.
    float v = r;
    if (g > v) v = g;
    if (b > v) v = b;
    // v is widened to double for this comparison, so the cutoff is the double 1e-32, not its float
    // neighbour. The test below puts values right at this edge.
    if (v < 1e-32) return {0, 0, 0, 0};
    int e = 0;
    const double m = std::frexp(double(v), &e);
    // m / v is 2^-e, so the scale is the power of two 2^(8 - e). It brings the largest component
    // into the range 128 up to, but not including, 256.
    const float scale = float(m * 256.0 / double(v));
    Bytes out(4);
    const float c[3] = {r, g, b};
    for (int k = 0; k < 3; ++k) {
        const float t = c[k] * scale;
        // The half is added in double. In float, 0.49999997 + 0.5 would already round to 1 and
        // give a mantissa of 1 instead of 0.
        out[std::size_t(k)] = t > 255 ? 255 : static_cast<unsigned char>(int(double(t) + 0.5));
    }
    out[3] = static_cast<unsigned char>(e + 128);
    return out;
}

TEST(HdrWriter, EncodeRgbeMatchesTheStepsOverTheWholeFloatRange)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-110, 127);
    std::vector<float> values = {0.0f,
                                 1e-32f,
                                 1.0000001e-32f,
                                 0.5f,
                                 1.0f,
                                 127.5f / 128.0f,
                                 255.5f / 256.0f,
                                 std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::denorm_min()};
    // Exponents down to -110 give values on both sides of the black cutoff, which lies near
    // 2^-106.
    for (int i = 0; i < 3000; ++i) values.push_back(std::ldexp(unit(rng), exponent(rng)));
    // Components exactly half way between two mantissas.
    for (int m = 0; m < 256; ++m) values.push_back((float(m) + 0.5f) / 256.0f);
    // Each component is drawn on its own, so tiny values also meet huge ones in the same pixel and
    // must scale down to 0.
    std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
    for (int i = 0; i < 20000; ++i) {
        const float r = values[pick(rng)], g = values[pick(rng)], b = values[pick(rng)];
        ASSERT_EQ(Rgbe(r, g, b), ReferenceRgbe(r, g, b)) << r << ", " << g << ", " << b;
    }
}

TEST(HdrWriter, WritesPlanesAsRunAndLiteralPackets)
{
    const Bytes noRuns = [] {
        Bytes b(300);
        // Neighbouring bytes differ everywhere, also where the count wraps from 250 to 0, so the
        // plane contains no run at all.
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i % 251);
        return b;
    }();
    Bytes literals300;
    // 300 literals split into packets of 128, 128 and 44, each with its count in front.
    for (std::size_t start : {0, 128, 256}) {
        const std::size_t n = std::min<std::size_t>(128, 300 - start);
        literals300.push_back(static_cast<unsigned char>(n));
        literals300.insert(literals300.end(), noRuns.begin() + long(start),
                           noRuns.begin() + long(start + n));
    }
    // A short run becomes a packet of its own only if it starts at the current position and
    // reaches the next long run or the end of the plane; otherwise it joins the literals. A run is
    // written as 128 plus its length and then the value. As the code is one byte, a run stops at
    // 127: 200 nines become 127 and 73, coded 255 and 201.
    const struct {
        const char* name;
        Bytes plane, packets;
    } cases[] = {
        {"short run before a long run", {7, 7, 3, 3, 3, 3}, {130, 7, 132, 3}},
        {"short run not ending at the long run",
         {5, 5, 5, 1, 2, 3, 3, 3, 3, 3},
         {5, 5, 5, 5, 1, 2, 133, 3}},
        {"short run not at the current position", {1, 2, 2, 3, 3, 3, 3, 3}, {3, 1, 2, 2, 133, 3}},
        {"runs longer than 127", Bytes(200, 9), {255, 9, 201, 9}},
        {"literals longer than 128", noRuns, literals300},
        {"short run at the end of the plane", {4, 4}, {130, 4}},
        {"no long run", {1, 2, 3}, {3, 1, 2, 3}},
        {"empty plane", {}, {}},
    };
    for (const auto& c : cases) {
        // Starts as a failure, so a 0 must have come from the writer.
        int result = -1;
        const Bytes packets = Written(
            [&](std::FILE* f) { return WriteHdrBytesRle(f, c.plane.data(), int(c.plane.size())); },
            &result);
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_EQ(packets, c.packets) << c.name;
    }
}

// The packet search step by step as documented: runs from the current
// position until one of at least four bytes.
Bytes ReferencePackets(const Bytes& data)
{
    const int n = int(data.size());
    Bytes out;
    int cur = 0;
    while (cur < n) {
        // beg is the start of the run being looked at, run its length and old the length of the
        // run before it. With run at 0 the first step stays at cur.
        int beg = cur, run = 0, old = 0;
        while (run < 4 && beg < n) {
            beg += run;
            old = run;
            run = 1;
            // 127 is the longest run whose code, 128 + 127 = 255, fits in a byte.
            while (beg + run < n && run < 127 &&
                   data[std::size_t(beg + run)] == data[std::size_t(beg)])
                ++run;
        }
        // old equals the whole distance from cur to beg only if that stretch is a single run. In
        // 1, 2, 2 before a long run old is 2 but the distance is 3, so all three go out as
        // literals.
        if (old > 1 && old == beg - cur) {
            out.insert(out.end(), {static_cast<unsigned char>(128 + old), data[std::size_t(cur)]});
            cur = beg;
        }
        // Skipped after a short run, which has already moved cur to beg.
        while (cur < beg) {
            const int k = std::min(beg - cur, 128);
            out.push_back(static_cast<unsigned char>(k));
            out.insert(out.end(), data.begin() + cur, data.begin() + cur + k);
            cur += k;
        }
        // cur equals beg here. If the search ran off the end of the plane, run is 1 and nothing
        // more is written.
        if (run >= 4) {
            out.insert(out.end(), {static_cast<unsigned char>(128 + run), data[std::size_t(beg)]});
            cur += run;
        }
    }
    return out;
}

TEST(HdrWriter, PacketsMatchTheDocumentedSearchOnRandomPlanes)
{
    std::mt19937 rng(17);
    for (int plane = 0; plane < 3000; ++plane) {
        // Stretches of 1 to 6 equal bytes from a small alphabet, now and then
        // a long one, so that every packet rule and both limits come up.
        Bytes data;
        // Sizes run from 0 to 399, so empty planes are tried too.
        const std::size_t size = rng() % 400;
        while (data.size() < size) {
            // About one stretch in twenty is 100 to 299 bytes long, enough to pass the limit of
            // 127. With three byte values, neighbouring stretches often merge into longer runs.
            const std::size_t length = rng() % 20 == 0 ? 100 + rng() % 200 : 1 + rng() % 6;
            data.insert(data.end(), std::min(length, size - data.size()),
                        static_cast<unsigned char>(rng() % 3));
        }
        const Bytes packets = Written(
            [&](std::FILE* f) { return WriteHdrBytesRle(f, data.data(), int(data.size())); });
        ASSERT_EQ(packets, ReferencePackets(data)) << "plane " << plane;
    }
}

TEST(HdrWriter, ChoosesRunLengthFormByWidth)
{
    // The widths on either side of both limits of the packed form.
    const struct {
        int width;
        bool rle;
    } cases[] = {{7, false}, {8, true}, {32767, true}, {32768, false}};
    for (const auto& c : cases) {
        const std::vector<float> ones(std::size_t(c.width) * 3, 1.0f);
        int result = -1;
        const Bytes pixels = Written(
            [&](std::FILE* f) { return WriteHdrPixelsRle(f, ones.data(), c.width, 1); }, &result);
        EXPECT_EQ(result, 0);
        if (c.rle) {
            ASSERT_GE(pixels.size(), 4u);
            EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 4),
                      (Bytes{2, 2, static_cast<unsigned char>(c.width >> 8),
                             static_cast<unsigned char>(c.width & 0xff)}))
                << c.width;
        } else {
            EXPECT_EQ(pixels.size(), std::size_t(c.width) * 4) << c.width;
            EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 4), (Bytes{128, 128, 128, 129}));
        }
    }
    // Eight equal pixels {128, 128, 128, 129} give four planes with one run of eight each: code
    // 128 + 8 = 136 and then the value.
    const std::vector<float> eight(8 * 3, 1.0f);
    EXPECT_EQ(Written([&](std::FILE* f) { return WriteHdrPixelsRle(f, eight.data(), 8, 1); }),
              (Bytes{2, 2, 0, 8, 136, 128, 136, 128, 136, 128, 136, 129}));
}

TEST(HdrWriter, SavesIntegerAndFloatImagesButNotSpectra)
{
    TempFolder folder;
    // Integer samples are divided by the white level: 255 / 255 is 1.0 and 510 / 255 is 2.0, so
    // values above white are kept. Grey fills all three channels. One pixel is too narrow for the
    // packed form, so the pixel data is just its four bytes.
    Int3chImage rgb;
    rgb.Resize(1, 1);
    rgb.Fill(255);
    rgb.whiteLevel = 255;
    IntImage grey;
    grey.Resize(1, 1);
    grey.Fill(510);
    grey.whiteLevel = 255;
    FltImage floats;
    floats.Resize(1, 1);
    floats.Fill(0.5);
    floats.whiteLevel = 1000;  // float samples are written as they are

    const struct {
        Image* image;
        Bytes pixel;
    } cases[] = {{&rgb, {128, 128, 128, 129}},
                 {&grey, {128, 128, 128, 130}},
                 {&floats, {128, 128, 128, 128}}};
    for (const auto& c : cases) {
        const std::string path = folder.Path("pixel.hdr");
        ASSERT_EQ(SaveHdr(c.image, path), 0);
        EXPECT_EQ(PixelsOf(ReadFileBytes(path)), c.pixel) << ImageKindName[c.image->Kind()];
    }

    CmplxImage spectrum;
    spectrum.Resize(2, 2);
    Cmplx3chImage spectrum3;
    spectrum3.Resize(2, 2);
    const std::string none = folder.Path("spectrum.hdr");
    EXPECT_EQ(SaveHdr(&spectrum, none), -1);
    EXPECT_EQ(SaveHdr(&spectrum3, none), -1);
    EXPECT_EQ(SaveHdr(nullptr, none), -1);
    Array2D<float> wide(4, 3), narrow(3, 3);
    EXPECT_EQ(WriteHdrFloat3(wide, wide, narrow, none.c_str(), 1.0), -1);
    // Covers the four refusals above: two complex images, no image, and planes of different sizes.
    // None of them may leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(none));
    EXPECT_EQ(SaveHdr(&rgb, folder.Path("missing/folder.hdr")), -1);
    EXPECT_EQ(SaveHdr(&rgb, nullptr), -1);
}

TEST(HdrWriter, ReportsAFullDiskAsAWriteError)
{
    // A small file fails only when it is flushed, a large one while pixels
    // are written: both are failures.
    TempFolder folder;
    // At width 1 the pixels take 800 bytes. At width 300 each row takes 4 + 4 * 6 = 28 bytes, as
    // 300 equal values need three runs, which makes 5600 bytes in all. Both are beyond the limit
    // of 100.
    for (int width : {1, 300}) {
        Flt3chImage image;
        image.Resize(width, 200);
        image.Fill(0.5);
        testing::internal::CaptureStderr();
        int result = 0;
        {
            // The limit holds for the whole process, including files gtest writes for itself, so
            // it covers the save and nothing else.
            FileSizeLimit full(100);
            result = SaveHdr(&image, folder.Path("full.hdr"));
        }
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, -1) << width;
        // The reason reaches the user once, in the save's own error.
        EXPECT_EQ(messages, "") << width;
        EXPECT_EQ(LastFileError(), std::strerror(EFBIG)) << width;
        EXPECT_FALSE(std::filesystem::exists(folder.Path("full.hdr")));
    }
    // A device is never replaced by a file.
    Flt3chImage image;
    image.Resize(2, 2);
    // On Linux this device can be opened, but writes to it fail as on a full disk.
    EXPECT_EQ(SaveHdr(&image, "/dev/full"), -1);
}

TEST(HdrWriter, PixelsDecodeBackWithinRgbePrecision)
{
    TempFolder folder;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-20, 20);
    // Width 37 uses packed rows and width 5 plain ones. At width 5 all float samples are 0.75, so
    // the varied values there come from the integer image.
    for (const auto& size : {std::pair{37, 6}, std::pair{5, 3}}) {
        // Plain variables: a lambda below uses them, and C++17 lambdas cannot
        // capture structured bindings.
        const int width = size.first, height = size.second;
        SCOPED_TRACE(width);
        Flt3chImage floats;
        floats.Resize(width, height);
        for (auto& channel : floats.layer)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    // Flat stretches as well as noise, so both packet kinds occur.
                    channel[y][x] = x % 16 < 6 ? 0.75f : std::ldexp(unit(rng), exponent(rng));
        Int3chImage ints;
        ints.Resize(width, height);
        // Samples go up to 69999, so most are well above white and must come back as values up to
        // about 70.
        ints.whiteLevel = 1000;
        for (auto& channel : ints.layer)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) channel[y][x] = int(rng() % 70000);

        // A failed ASSERT leaves only this lambda, so the second image is still checked after the
        // first has failed.
        const auto check = [&](Image* image, const std::function<float(int, int, int)>& expected) {
            const std::string path = folder.Path("roundtrip.hdr");
            ASSERT_EQ(SaveHdr(image, path), 0);
            const Decoded d = DecodeHdr(ReadFileBytes(path));
            ASSERT_EQ(d.width, width);
            ASSERT_EQ(d.height, height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const float in[3] = {expected(0, x, y), expected(1, x, y), expected(2, x, y)};
                    // The three components share the exponent of the largest, so the error allowed
                    // depends on that one, even for a much smaller neighbour. For a largest of
                    // 0.75 a mantissa step is 1/256 and rounding loses at most 1/512, within the
                    // allowed 0.75/256. The bound also covers a mantissa held at 255.
                    const float largest = std::max({in[0], in[1], in[2]});
                    for (int c = 0; c < 3; ++c)
                        ASSERT_NEAR(
                            d.rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 +
                                  std::size_t(c)],
                            in[c], largest / 256.0f)
                            << x << ", " << y << ", channel " << c;
                }
        };
        check(&floats, [&](int c, int x, int y) { return floats.layer[c][y][x]; });
        check(&ints, [&](int c, int x, int y) { return float(ints.layer[c][y][x] / 1000.0); });
    }
}

}  // namespace
