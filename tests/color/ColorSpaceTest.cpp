/*
 * Pins the arithmetic of the colour converters, from single pixels up to whole arrays. Exact
 * integers check the pixel conversions first; the array tests then take those pixel operations as
 * their reference, so a wrong formula shows in the tables and a wrong chunk or size in the array
 * tests. Results may fall outside 0 .. 255, since the converters do not clamp. The last test ties
 * the colour-space codes to names, channel labels and converters to RGB.
 */
#include "color/ColorSpace.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace {

using Triple = std::array<int, 3>;

Triple Pixel(ConvertColor& c, Triple in)
{
    // The start value -999 is not among the expected results, so an output the converter fails to
    // write shows up as a mismatch.
    Triple out{-999, -999, -999};
    c.ConvertIntPixel(in[0], in[1], in[2], &out[0], &out[1], &out[2]);
    return out;
}

// Swaps the outer channels and adds a half to the last, through the plain
// base class: its array operations must reach this pixel conversion.
class Reverse : public ConvertColor {
public:
    // Just the float operation is overridden, so the integer and array operations must arrive here
    // by the virtual call. The half makes rounding visible: 81 becomes 81.5 and then 82.
    void ConvertFloatPixel(float a, float b, float c, float* x, float* y, float* z) override
    {
        *x = c;
        *y = b;
        *z = a + 0.5f;
    }
};

}  // namespace

TEST(ColorSpace, IntegerPixelConversions)
{
    RGB_YCrCb toYCrCb;
    YCrCb_RGB fromYCrCb;
    HSV_RGB fromHSV;
    XYZ_RGB fromXYZ;
    Lab_RGB fromLab;
    Lab_XYZ labToXYZ;
    // Integer hue runs 30 to a sector, with S and V in 0 .. 255. For (165, 128, 200), h is 5.5 and
    // s is 128 / 255 = 0.502, so green is 200 × (1 - 0.502) = 99.6, or 100, and blue is 200 × (1 -
    // 0.502 × 0.5) = 149.8, or 150. For Lab (50, 20, -30), the Y term is (50 + 16) / 116 = 0.569,
    // and its cube times 255 is 47.
    struct Case {
        ConvertColor* converter;
        Triple in, expected;
    } cases[] = {
        {&toYCrCb, {255, 0, 0}, {76, 127, -43}},
        {&toYCrCb, {0, 255, 0}, {150, -107, -84}},
        {&toYCrCb, {0, 0, 255}, {29, -21, 127}},
        {&toYCrCb, {255, 255, 255}, {255, 0, 0}},
        {&toYCrCb, {128, 128, 128}, {128, 0, 0}},
        {&fromYCrCb, {76, 127, -43}, {254, 0, 0}},
        {&fromYCrCb, {0, -50, 0}, {-70, 36, 0}},  // not clamped
        {&fromHSV, {0, 255, 255}, {255, 0, 0}},
        {&fromHSV, {30, 255, 255}, {255, 255, 0}},
        {&fromHSV, {60, 255, 255}, {0, 255, 0}},
        {&fromHSV, {90, 255, 255}, {0, 255, 255}},
        {&fromHSV, {120, 255, 255}, {0, 0, 255}},
        {&fromHSV, {150, 255, 255}, {255, 0, 255}},
        {&fromHSV, {15, 255, 200}, {200, 100, 0}},
        {&fromHSV, {45, 255, 200}, {100, 200, 0}},
        {&fromHSV, {165, 128, 200}, {200, 100, 150}},
        {&fromHSV, {180, 128, 200}, {200, 100, 100}},  // h = 6: last sector, as H = 0
        {&fromHSV, {0, 128, 200}, {200, 100, 100}},
        {&fromHSV, {77, 0, 90}, {90, 90, 90}},
        {&fromHSV, {179, 0, 90}, {90, 90, 90}},
        {&fromXYZ, {255, 255, 255}, {307, 242, 232}},
        {&fromXYZ, {100, 0, 0}, {324, -97, 6}},
        {&fromLab, {100, 0, 0}, {307, 242, 232}},
        {&fromLab, {0, 0, 0}, {0, 0, 0}},
        {&labToXYZ, {100, 0, 0}, {255, 255, 255}},
        {&labToXYZ, {50, 20, -30}, {58, 47, 95}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pixel(*c.converter, c.in), c.expected)
            << c.in[0] << ", " << c.in[1] << ", " << c.in[2];
}

TEST(ColorSpace, FloatPixelsKeepTheStoredIntermediates)
{
    RGB_YCrCb toYCrCb;
    float y, cr, cb;
    toYCrCb.ConvertFloatPixel(255.0f, 0.0f, 0.0f, &y, &cr, &cb);
    // Exact equality is meant. Y is stored as a float first, and Cr and Cb are worked out in
    // double from that stored value; taking them from an unrounded Y could change their last bits.
    EXPECT_EQ(y, 76.245f);
    EXPECT_EQ(cr, float((255.0 - double(76.245f)) * 0.713));
    EXPECT_EQ(cb, float(-double(76.245f) * 0.564));

    HSV_RGB fromHSV;
    float r, g, b;
    // A float hue of 7.5 gives h = 0.75, so ten units make a sector here, not the 30 of integer
    // pixels. Green is 1 - 0.5 × (1 - 0.75) = 0.875 and blue is 1 - 0.5 = 0.5.
    fromHSV.ConvertFloatPixel(7.5f, 0.5f, 1.0f, &r, &g, &b);  // h = 0.75
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 0.875f);
    EXPECT_EQ(b, 0.5f);
    // A NaN fails every ordered comparison, so it must end in a defined sector. Blue is not
    // checked, because it depends on the NaN hue itself.
    fromHSV.ConvertFloatPixel(std::numeric_limits<float>::quiet_NaN(), 0.5f, 1.0f, &r, &g, &b);
    EXPECT_EQ(r, 1.0f);  // last sector
    EXPECT_EQ(g, 0.5f);
}

TEST(ColorSpace, RoundingAndLabCurve)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float v;
        int expected;
    } cases[] = {
        {2.5f, 3},
        {-2.5f, -3},
        {-0.4f, 0},
        {0.49999997f, 0},
        {1.5f, 2},
        {-1.49f, -1},
        {2147483520.0f, 2147483520},
        {3e9f, INT_MAX},
        {-3e9f, INT_MIN},
        {inf, INT_MAX},
        {-inf, INT_MIN},
        {nan, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(RoundToInt(c.v), c.expected) << c.v;

    const float k = 6.0f / 29.0f;
    const double knee = std::pow(6.0 / 29.0, 3);
    // The curve is a straight line below 6 / 29 and a cube above it. The floats next to the joint
    // on either side must both give about 0.008856, so there is no step.
    EXPECT_NEAR(LabFInverse(std::nextafter(k, 0.0f)), knee, 1e-7);
    EXPECT_NEAR(LabFInverse(std::nextafter(k, 1.0f)), knee, 1e-7);
    EXPECT_EQ(LabFInverse(2.0f), 8.0f);
    // The straight part crosses zero at 4 / 29; the cube would give about 0.0026 there, so this
    // shows which branch was taken.
    EXPECT_NEAR(LabFInverse(4.0f / 29.0f), 0.0f, 1e-8);
}

TEST(ColorSpace, ArraysConvertEveryPixelLikeThePixelOperation)
{
    // Wider than the converters' working chunks, with a ragged end.
    const int w = 131, h = 2;
    Array2D<int> a(w, h), b(w, h), c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The three patterns have different periods and include negative samples, so swapped
            // channels or a shifted column are unlikely to match by chance.
            a[y][x] = 40 * (x % 7) + y;
            b[y][x] = 90 - 30 * (x % 5);
            c[y][x] = 7 * y - 20 + x;
        }
    YCrCb_RGB yc;
    HSV_RGB hsv;
    Lab_RGB lab;
    Reverse reverse;
    for (ConvertColor* conv :
         {(ConvertColor*)&yc, (ConvertColor*)&hsv, (ConvertColor*)&lab, (ConvertColor*)&reverse}) {
        Array2D<int> o0, o1, o2;
        conv->ConvertIntArrays(a, b, c, o0, o1, o2);
        Array2D<float> fa(w, h), fb(w, h), fc(w, h), f0, f1, f2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // A quarter is exact in binary, so the inputs carry no rounding and the outputs
                // can be compared for equality.
                fa[y][x] = a[y][x] * 0.25f;
                fb[y][x] = b[y][x] * 0.25f;
                fc[y][x] = c[y][x] * 0.25f;
            }
        conv->ConvertFloatArrays(fa, fb, fc, f0, f1, f2);
        ASSERT_EQ(o2.width, w);
        ASSERT_EQ(f2.height, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                EXPECT_EQ((Triple{o0[y][x], o1[y][x], o2[y][x]}),
                          Pixel(*conv, {a[y][x], b[y][x], c[y][x]}));
                float e[3];
                conv->ConvertFloatPixel(fa[y][x], fb[y][x], fc[y][x], &e[0], &e[1], &e[2]);
                EXPECT_EQ(f0[y][x], e[0]);
                EXPECT_EQ(f1[y][x], e[1]);
                EXPECT_EQ(f2[y][x], e[2]);
            }
    }
    Array2D<int> o0, o1, o2;
    reverse.ConvertIntArrays(a, b, c, o0, o1, o2);
    // At column 2 of row 1 the inputs are 80 + 1 = 81, 90 - 60 = 30 and 7 - 20 + 2 = -11. The
    // outer two swap, and 81.5 rounds to 82.
    EXPECT_EQ((Triple{o0[1][2], o1[1][2], o2[1][2]}), (Triple{-11, 30, 82}));

    // In place: each pixel's inputs are read before its outputs are stored.
    Array2D<int> r = a, g = b, bl = c;
    yc.ConvertIntArrays(r, g, bl, r, g, bl);
    for (int x = 0; x < w; ++x)
        EXPECT_EQ((Triple{r[1][x], g[1][x], bl[1][x]}), Pixel(yc, {a[1][x], b[1][x], c[1][x]}));
}

TEST(ColorSpace, ArrayEdgeCases)
{
    YCrCb_RGB yc;
    Array2D<int> none, o0(3, 3), o1(3, 3), o2(3, 3);
    // Empty input must shrink the 3 × 3 outputs to nothing, or a caller would go on showing old
    // samples.
    yc.ConvertIntArrays(none, none, none, o0, o1, o2);
    for (const Array2D<int>* o : {&o0, &o1, &o2}) {
        EXPECT_EQ(o->width, 0);
        EXPECT_EQ(o->height, 0);
    }

    // Channels smaller than the first read as 0 where they have no samples.
    Array2D<int> y(2, 2), cr(1, 2), cb(2, 1);
    y = 100;
    cr = 10;
    cb = 10;
    yc.ConvertIntArrays(y, cr, cb, o0, o1, o2);
    EXPECT_EQ((Triple{o0[1][1], o1[1][1], o2[1][1]}), (Triple{100, 100, 100}));
    EXPECT_EQ((Triple{o0[0][0], o1[0][0], o2[0][0]}), Pixel(yc, {100, 10, 10}));
    EXPECT_EQ((Triple{o0[1][0], o1[1][0], o2[1][0]}), Pixel(yc, {100, 10, 0}));
}

TEST(ColorSpace, CodesNamesAndDisplayConverters)
{
    const char* expected[5][4] = {{"RGB", "R", "G", "B"},
                                  {"YCrCb", "Y", "Cr", "Cb"},
                                  {"HSV", "H", "S", "V"},
                                  {"XYZ", "X", "Y", "Z"},
                                  {"Lab", "L", "a", "b"}};
    for (int code = 0; code < 5; ++code) {
        EXPECT_EQ(std::string(ColorSpaceName(ColorSpaceId(code))), expected[code][0]);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(std::string(ChannelLabel(ColorSpaceId(code), ch)), expected[code][ch + 1]);
    }
    // A record may hold any number; those no space has name nothing.
    for (ColorSpaceId other : {ColorSpaceId::OneChannel, ColorSpaceId(-1), ColorSpaceId(5)}) {
        EXPECT_EQ(std::string(ColorSpaceName(other)), "");
        EXPECT_EQ(std::string(ChannelLabel(other, 0)), "");
        EXPECT_EQ(MakeToRGBConverter(other), nullptr);
    }
    EXPECT_EQ(std::string(ChannelLabel(ColorSpaceId::RGB, 3)), "");

    // Null means that the channels are RGB already, but an unknown code gives null too, so a
    // caller must tell these cases apart by the code.
    EXPECT_EQ(MakeToRGBConverter(ColorSpaceId::RGB), nullptr);
    EXPECT_EQ(Pixel(*MakeToRGBConverter(ColorSpaceId::YCrCb), {76, 127, -43}), (Triple{254, 0, 0}));
    EXPECT_EQ(Pixel(*MakeToRGBConverter(ColorSpaceId::HSV), {60, 255, 255}), (Triple{0, 255, 0}));
    EXPECT_EQ(Pixel(*MakeToRGBConverter(ColorSpaceId::XYZ), {255, 255, 255}),
              (Triple{307, 242, 232}));
    EXPECT_EQ(Pixel(*MakeToRGBConverter(ColorSpaceId::Lab), {100, 0, 0}), (Triple{307, 242, 232}));
}
