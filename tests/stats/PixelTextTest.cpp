/*
 * Checks how pixel values become text, from single samples through the three texts of a pixel to a
 * file covering a rectangle. The sample functions format one number, PixelTexts picks the samples
 * at a position and fills one string per channel, and SavePixelValueText writes such texts row by
 * row. PixelTextOptions carries the number formats and channel switches through the latter two.
 * Expected strings are compared exactly, so padding blanks count.
 */
#include "stats/PixelText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

TEST(PixelText, ValueFormats)
{
    struct IntCase {
        int value;
        int format;
        const char* text;
    };
    // Decimal is padded to three places and hexadecimal to four, and longer numbers are not cut.
    // Characters come out as UTF-8: 0xE9 takes two bytes and 0x7D75 three. 0xD800 is half of a
    // surrogate pair and no character by itself, so it gives a question mark.
    const IntCase intCases[] = {
        {65, kIntDecimal, " 65"},      {65, kIntHexadecimal, "  41"},
        {65, kIntCharacter, "A"},      {0, kIntCharacter, ""},
        {-1, kIntHexadecimal, "FFFFFFFF"}, {-7, kIntDecimal, " -7"},
        {1234, kIntDecimal, "1234"},   {0x10041, kIntCharacter, "A"},  // low 16 bits only
        {0xE9, kIntCharacter, "\xC3\xA9"},  {0x7D75, kIntCharacter, "\xE7\xB5\xB5"},
        {0xD800, kIntCharacter, "?"},
    };
    for (const IntCase& c : intCases)
        EXPECT_EQ(IntSampleText(c.value, c.format), c.text) << c.value << " format " << c.format;

    // Five significant digits are kept, and trailing zeros are dropped.
    EXPECT_EQ(FloatSampleText(1234567.0f), "1.2346e+06");
    EXPECT_EQ(FloatSampleText(0.5f), "0.5");

    struct ComplexCase {
        ComplexFlt value;
        int format;
        const char* text;
    };
    // Phases are in radians, so (0, -1) gives -pi/2. In the last case the modulus itself, 3e38 *
    // sqrt(2), is beyond the largest float, so it has to be formatted from a wider type.
    const ComplexCase complexCases[] = {
        {{0, -1}, kComplexPhase, "-1.5708"}, {{0, -1}, kComplexAbsolute, "1"},
        {{3, -4}, kComplexAbsolute, "5"},    {{3, -4}, kComplexReal, "3"},
        {{3, -4}, kComplexImaginary, "-4"},  {{-1, 0}, kComplexPhase, "3.1416"},
        // Squares that overflow a float must not make the modulus infinite.
        {{3e38f, 3e38f}, kComplexAbsolute, "4.2426e+38"},
    };
    for (const ComplexCase& c : complexCases)
        EXPECT_EQ(ComplexSampleText(c.value, c.format), c.text) << c.value << " format " << c.format;
}

namespace {
struct Texts {
    std::string s1, s2, s3;
};
// Each call starts with empty strings, so no text from an earlier position can carry over into the
// next check.
Texts At(const Image* image, int x, int y, const PixelTextOptions& o = {})
{
    Texts t;
    PixelTexts(image, x, y, o, t.s1, t.s2, t.s3);
    return t;
}

// Every pixel (r, g, b).
void FillRgb(Int3chImage& img, int width, int height, int r, int g, int b)
{
    // Resize comes first because assigning a number fills the elements a layer already has.
    img.Resize(width, height);
    img.layer[0] = r;
    img.layer[1] = g;
    img.layer[2] = b;
}
}  // namespace

TEST(PixelText, ChannelsKindsAndBounds)
{
    Int3chImage rgb;
    FillRgb(rgb, 2, 2, 255, 128, 0);
    Texts t = At(&rgb, 1, 1);
    EXPECT_EQ(t.s1, "255");
    EXPECT_EQ(t.s2, "128");
    EXPECT_EQ(t.s3, "  0");

    PixelTextOptions ch2Off;
    // A channel that is off leaves its own text empty; the third value stays in s3 and does not
    // move up.
    ch2Off.channelOn[1] = false;
    t = At(&rgb, 0, 0, ch2Off);
    EXPECT_EQ(t.s1, "255");
    EXPECT_EQ(t.s2, "");
    EXPECT_EQ(t.s3, "  0");

    // Outside the image and without an image every text is empty.
    for (auto [x, y] : {std::pair{-1, 0}, {2, 0}, {0, -1}, {0, 2}}) {
        t = At(&rgb, x, y);
        EXPECT_EQ(t.s1 + t.s2 + t.s3, "") << x << "," << y;
    }
    t = At(nullptr, 0, 0);
    EXPECT_EQ(t.s1 + t.s2 + t.s3, "");

    // One-channel kinds write only the first line.
    IntImage grey;
    grey.Resize(1, 1);
    grey.Fill(5);
    t = At(&grey, 0, 0);
    EXPECT_EQ(t.s1, "  5");
    EXPECT_EQ(t.s2 + t.s3, "");

    Flt3chImage flt;
    flt.Resize(1, 1);
    flt.layer[2] = 1234567.0f;
    EXPECT_EQ(At(&flt, 0, 0).s3, "1.2346e+06");

    Cmplx3chImage spectrum;
    spectrum.Resize(1, 1);
    spectrum.layer[1] = ComplexFlt(0, -1);
    PixelTextOptions phase;
    phase.complexFormat = kComplexPhase;
    EXPECT_EQ(At(&spectrum, 0, 0, phase).s2, "-1.5708");
    // Channel 0 was not assigned, so this relies on elements being zero after Resize.
    EXPECT_EQ(At(&spectrum, 0, 0, phase).s1, "0");
}

TEST(PixelText, SmallerLayerIsWrittenOnceInTheFirstPixelItCovers)
{
    // A 4 x 3 image whose second channel is 2 x 2 and third channel is empty.
    Int3chImage img;
    img.Resize(4, 3);
    img.layer[0] = 1;
    img.layer[1].Resize(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) img.layer[1].rows[y][x] = 10 * y + x;
    img.layer[2].Resize(0, 0);

    // Columns: xk = x*2/4 -> 0,0,1,1, written at x 0 and 2.
    // Rows: yk = y*2/3 -> 0,0,1, written at y 0 and 2.
    const char* expected[3][4] = {
        {"  0", "", "  1", ""},
        {"", "", "", ""},
        {" 10", "", " 11", ""},
    };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const Texts t = At(&img, x, y);
            EXPECT_EQ(t.s1, "  1");
            EXPECT_EQ(t.s2, expected[y][x]) << x << "," << y;
            EXPECT_EQ(t.s3, "") << x << "," << y;
        }
}

namespace {
std::string TempPath(const char* name)
{
    // The process number keeps test programs running at the same time from writing to one file.
    return (::testing::TempDir() + name + std::to_string(::getpid()) + ".csv");
}
std::string ReadFile(const std::string& path)
{
    // Binary mode keeps line ends as written. A file that cannot be opened also reads as empty, so
    // callers check the save result first.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

TEST(PixelText, TextFileOfTheRectangle)
{
    Int3chImage img;
    FillRgb(img, 3, 3, 255, 128, 0);
    const std::string path = TempPath("pixeltext");
    const Rect twoByTwo{1, 1, 3, 3};

    struct Case {
        const char* name;
        PixelTextOptions options;
        Rect rect;
        const char* content;
    };
    PixelTextOptions hex;
    hex.intFormat = kIntHexadecimal;
    PixelTextOptions firstOnly;
    firstOnly.channelOn[1] = firstOnly.channelOn[2] = false;
    // Blanks between channels stay when a channel is off: "255", blank, nothing, blank, nothing,
    // then comma and blank. A rectangle of no width writes no line ends either, though it has two
    // rows. All cases share one path, so the empty results after "channels off" also show that
    // saving replaces the old content.
    const Case cases[] = {
        {"decimal", {}, twoByTwo, "255 128   0, 255 128   0, \n255 128   0, 255 128   0, \n"},
        {"hex", hex, twoByTwo, "  FF   80    0,   FF   80    0, \n  FF   80    0,   FF   80    0, \n"},
        {"channels off", firstOnly, twoByTwo, "255  , 255  , \n255  , 255  , \n"},
        {"no width", {}, Rect{1, 1, 1, 3}, ""},
        {"no height", {}, Rect{0, 2, 3, 2}, ""},
        {"nothing", {}, Rect{0, 0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SavePixelValueText(path, &img, c.rect, c.options), 0) << c.name;
        EXPECT_EQ(ReadFile(path), c.content) << c.name;
    }

    // A one-channel pixel of 5 reads: two blanks, 5, two blanks, comma, blank.
    IntImage grey;
    grey.Resize(1, 1);
    grey.Fill(5);
    ASSERT_EQ(SavePixelValueText(path, &grey, Rect{0, 0, 1, 1}, {}), 0);
    EXPECT_EQ(ReadFile(path), "  5  , \n");

    CmplxImage spectrum;
    spectrum.Resize(2, 1);
    spectrum.layer[0] = ComplexFlt(0, -1);
    PixelTextOptions phase;
    phase.complexFormat = kComplexPhase;
    ASSERT_EQ(SavePixelValueText(path, &spectrum, Rect{0, 0, 2, 1}, phase), 0);
    EXPECT_EQ(ReadFile(path), "-1.5708  , -1.5708  , \n");
    std::remove(path.c_str());

    // A missing folder is not created; the save reports -1.
    EXPECT_EQ(SavePixelValueText(::testing::TempDir() + "no/such/folder/x.csv", &img, twoByTwo, {}),
              -1);
}
