/*
 * Exercises the path from an image to the three byte planes that are shown. Render with recompute
 * fills kept int or float arrays from the channels, applying the channel boxes and the colour
 * space, then maps them through white level, gamma, scale and selection into the planes. Without
 * recompute the kept arrays are mapped again, while one-channel int and float images are read
 * straight from their channel. Defer and RenderRows do the same work by rows. Later tests compare
 * results byte by byte across threads, magnitude sources and row orders.
 */
#include "color/DisplayRenderer.h"
#include "base/ThreadPool.h"
#include "color/ColorSpace.h"
#include "color/ColorTable.h"
#include "fft/Equalizer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <type_traits>

namespace {

template <class K> void Fill3(K& img, int w, int h)
{
    img.Resize(w, h);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.layer[c][y][x] = typename K::Element((x * 7 + y * 3 + c * 50) % 256);
}

DisplayChoice Choice(bool c0, bool c1, bool c2, bool absolute = true)
{
    DisplayChoice d;
    d.channelOn[0] = c0;
    d.channelOn[1] = c1;
    d.channelOn[2] = c2;
    d.absolute = absolute;
    return d;
}

}  // namespace

TEST(DisplayRenderer, RgbShowsChannelsAndUncheckedChannelsAsZero)
{
    Int3chImage img;
    Fill3(img, 6, 4);
    DisplayRenderer r;
    r.Render(img, true, Choice(true, false, true));
    ASSERT_EQ(r.planeR.width, 6);
    ASSERT_EQ(r.planeR.height, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            // White level 255 and gamma 2.2 map 0 .. 255 to themselves.
            EXPECT_EQ(r.planeR[y][x], img.layer[0][y][x]);
            // The image's own green is at least 50 here, so a zero can only come from the
            // unchecked box.
            EXPECT_EQ(r.planeG[y][x], 0);
            EXPECT_EQ(r.planeB[y][x], img.layer[2][y][x]);
        }
}

TEST(DisplayRenderer, SmallerChannelsAreResampledToTheFirst)
{
    Int3chImage img;
    img.layer[0].Resize(4, 2);
    img.layer[0] = 10;
    img.layer[1].Resize(2, 1);
    img.layer[1][0][0] = 20;
    img.layer[1][0][1] = 30;
    img.layer[2].Resize(4, 2);
    img.layer[2] = 40;
    img.SelectAll();
    DisplayRenderer r;
    r.Render(img, true, Choice(true, true, true));
    // Each sample of the 2 × 1 channel is repeated over a 2 × 2 block, with no blending: columns 0
    // and 1 take 20, columns 2 and 3 take 30.
    const int expected[4] = {20, 20, 30, 30};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(r.intG[y][x], expected[x]) << x << "," << y;
}

TEST(DisplayRenderer, ColourSpaceConvertsAfterZeroingUncheckedChannels)
{
    Int3chImage img;
    Fill3(img, 5, 3);
    img.colorSpace = 1;
    DisplayRenderer r;
    // Cr and Cb off: a grey picture of Y.
    r.Render(img, true, Choice(true, false, false));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // With Cr and Cb at 0 the conversion gives R = G = B = Y. Zeroing after the conversion
            // would instead blank green and blue and leave a red picture.
            EXPECT_EQ(r.intR[y][x], img.layer[0][y][x]);
            EXPECT_EQ(r.intG[y][x], img.layer[0][y][x]);
            EXPECT_EQ(r.intB[y][x], img.layer[0][y][x]);
        }
    // All on: the converter's result, and the channels stay as they were.
    const Array2D<int> before = img.layer[1];
    r.Render(img, true, Choice(true, true, true));
    YCrCb_RGB conv;
    int e0, e1, e2;
    conv.ConvertIntPixel(img.layer[0][2][3], img.layer[1][2][3], img.layer[2][2][3], &e0, &e1, &e2);
    EXPECT_EQ(r.intR[2][3], e0);
    EXPECT_EQ(r.intG[2][3], e1);
    EXPECT_EQ(r.intB[2][3], e2);
    // Zeroing and converting must work on the display arrays; if they wrote to the image, showing
    // it would change the user's data.
    EXPECT_EQ(std::memcmp(before.data, img.layer[1].data, before.ElementCount() * sizeof(int)), 0);
}

TEST(DisplayRenderer, ComplexShowsMagnitudeAndCheckedPartsAsYCrCb)
{
    CmplxImage img;
    img.Resize(3, 2);
    img.layer[0][0][0] = ComplexFlt(0.3f, -0.4f);
    img.layer[0][0][1] = ComplexFlt(-0.6f, 0.8f);
    img.layer[0][1][2] = ComplexFlt(0.1f, 0.2f);
    DisplayRenderer r;
    r.Render(img, true, Choice(true, false, false));
    // The magnitude of (0.3, -0.4) is 0.5. With the magnitude alone checked, it goes to the three
    // channels unchanged and the picture is grey.
    EXPECT_FLOAT_EQ(r.floatR[0][0], 0.5f);
    EXPECT_FLOAT_EQ(r.floatG[0][0], 0.5f);
    EXPECT_FLOAT_EQ(r.floatB[0][1], 1.0f);
    // Float samples count 1.0 as white by default, so the magnitude 1.0 of (-0.6, 0.8) becomes
    // level 255.
    EXPECT_EQ(r.planeR[0][1], 255);
    EXPECT_EQ(r.planeG[0][0], r.planeR[0][0]);

    // Each part whose box is checked goes into YCrCb_RGB, the others are 0.
    YCrCb_RGB conv;
    const bool choices[4][3] = {
        {true, true, false}, {false, true, true}, {true, false, true}, {true, true, true}};
    for (const auto& on : choices) {
        r.Render(img, true, Choice(on[0], on[1], on[2]));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const ComplexFlt z = img.layer[0][y][x];
                float e0, e1, e2;
                // The magnitude stands in for Y, the real part for Cr and the imaginary part for
                // Cb.
                conv.ConvertFloatPixel(on[0] ? std::abs(z) : 0.0f, on[1] ? z.real() : 0.0f,
                                       on[2] ? z.imag() : 0.0f, &e0, &e1, &e2);
                EXPECT_FLOAT_EQ(r.floatR[y][x], e0);
                EXPECT_FLOAT_EQ(r.floatG[y][x], e1);
                EXPECT_FLOAT_EQ(r.floatB[y][x], e2);
            }
    }
}

TEST(DisplayRenderer, ThreeChannelSpectraShowChannelMagnitudes)
{
    Cmplx3chImage img;
    img.Resize(2, 1);
    img.layer[0][0][1] = ComplexFlt(0.0f, -1.0f);
    img.layer[1][0][1] = ComplexFlt(0.6f, 0.8f);
    img.layer[2][0][1] = ComplexFlt(-0.25f, 0.0f);
    DisplayRenderer r;
    r.Render(img, true, Choice(true, true, true));
    EXPECT_FLOAT_EQ(r.floatR[0][1], 1.0f);
    EXPECT_FLOAT_EQ(r.floatG[0][1], 1.0f);
    EXPECT_FLOAT_EQ(r.floatB[0][1], 0.25f);
    // 0.25 × 255 = 63.75, which rounds to 64.
    EXPECT_EQ(r.planeB[0][1], 64);
}

TEST(DisplayRenderer, RemapReusesTheKeptArraysWithNewLevelsAndSelection)
{
    Flt3chImage img;
    img.Resize(4, 1);
    for (int c = 0; c < 3; ++c) img.layer[c] = 0.25f;
    DisplayRenderer r;
    r.Render(img, true, Choice(true, true, true));
    EXPECT_EQ(r.planeR[0][0], 64);

    // Data changed without a recompute: the kept arrays are mapped.
    img.layer[0] = 1.0f;
    img.whiteLevel = 0.5;  // twice as bright
    img.selection = Rect{0, 0, 2, 1};
    r.Render(img, false, Choice(true, true, true));
    // The kept sample is still 0.25, and 0.25 / 0.5 × 255 = 127.5 rounds to 128. Had the new 1.0
    // been read, the level would be 255.
    EXPECT_EQ(r.planeR[0][0], 128);
    EXPECT_EQ(r.planeR[0][3], 64);  // outside the selection: half level
}

TEST(DisplayRenderer, OneChannelImagesAreGreyAndAlwaysMappedFromTheirChannel)
{
    IntImage img;
    img.Resize(3, 1);
    img.layer[0][0][0] = -5;
    img.layer[0][0][1] = 64;
    img.layer[0][0][2] = 1000;
    img.gamma = 1.0;
    DisplayRenderer r;
    // The planes are right although this is a first rendering without recompute, since there are
    // no kept arrays to fill for this kind. The channel boxes are off and have no effect either.
    r.Render(img, false, Choice(false, false, false, false));
    EXPECT_EQ(r.planeR[0][0], 0);
    // Gamma 2.2 leaves levels as they are, and gamma 1.0 brightens: 255 × (64 / 255)^(1 / 2.2) is
    // about 136. Negative samples go to 0 and those above the white level to 255.
    EXPECT_EQ(r.planeR[0][1], 136);
    EXPECT_EQ(r.planeR[0][2], 255);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(r.planeG[0][x], r.planeR[0][x]);
        EXPECT_EQ(r.planeB[0][x], r.planeR[0][x]);
    }
    img.gamma = 2.2;
    r.Render(img, false, Choice(false, false, false, true));
    EXPECT_EQ(r.planeR[0][0], 5);  // "Abs." folds -5 to 5

    FltImage f;
    f.Resize(1, 1);
    f.layer[0] = 0.5f;
    r.Render(f, false, Choice(true, true, true));
    EXPECT_EQ(r.planeR[0][0], 128);
}

TEST(DisplayRenderer, NewPlanesStayBlackWhenTheWhiteLevelMapsToZero)
{
    Int3chImage img;
    Fill3(img, 3, 2);
    // The planes are made new here, so they must be cleared when allocated; nothing is written to
    // them afterwards.
    img.whiteLevel = 0.5;  // an integer white level of 0 writes nothing
    DisplayRenderer r;
    r.Render(img, true, Choice(true, true, true));
    ASSERT_EQ(r.planeR.width, 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(r.planeR[y][x] | r.planeG[y][x] | r.planeB[y][x], 0);
}

TEST(DisplayRenderer, UnknownColourSpaceKeepsTheDisplayArrays)
{
    Int3chImage img;
    Fill3(img, 2, 2);
    DisplayRenderer r;
    r.Render(img, true, Choice(true, true, true));
    // The first rendering keeps 7 + 3 + 50 = 60 here, so the 7 written next would be noticed if
    // the unknown space were taken as RGB.
    const int kept = r.intG[1][1];
    img.layer[1] = 7;
    img.colorSpace = 9;
    r.Render(img, true, Choice(true, true, true));
    EXPECT_EQ(r.intG[1][1], kept);
    // A first rendering in such a space shows black, not stale memory.
    DisplayRenderer fresh;
    fresh.Render(img, true, Choice(true, true, true));
    EXPECT_EQ(fresh.intR[0][0], 0);
    EXPECT_EQ(fresh.planeR[0][0], 0);
}

TEST(DisplayRenderer, IntWhiteLevelTruncatesAndStaysInRange)
{
    EXPECT_EQ(IntWhiteLevel(255.9), 255);
    EXPECT_EQ(IntWhiteLevel(0.5), 0);
    // Converting a double outside the range of int is undefined in C++, so the limits and NaN need
    // answers of their own.
    EXPECT_EQ(IntWhiteLevel(1e30), INT_MAX);
    EXPECT_EQ(IntWhiteLevel(-1e30), INT_MIN);
    EXPECT_EQ(IntWhiteLevel(std::nan("")), 0);
}

namespace {
// Samples of every sign and size, with a few that are not numbers.
template <class K> void FillRandom(K& img, int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-300.0f, 3000.0f);
    img.Resize(w, h);
    // The number of layers comes from the array's size, so the same code fills images of one
    // channel and of three.
    for (int c = 0; c < int(sizeof img.layer / sizeof img.layer[0]); ++c)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                using E = typename K::Element;
                if constexpr (std::is_same_v<E, ComplexFlt>)
                    img.layer[c][y][x] = E(value(rng), value(rng));
                else
                    img.layer[c][y][x] = E(value(rng));
            }
    // An int cannot hold a NaN, so integer images go without one. In a spectrum the assignment
    // sets the real part to NaN and the imaginary part to 0.
    if constexpr (!std::is_same_v<typename K::Element, int>)
        img.layer[0][h / 2][w / 3] = std::numeric_limits<float>::quiet_NaN();
}

template <class T> bool Same(const Array2D<T>& a, const Array2D<T>& b)
{
    // Bytes are compared, not values: a NaN never equals itself, so == would report a difference
    // between two identical float arrays.
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.data, b.data, a.ElementCount() * sizeof(T)) == 0;
}

bool SamePlanes(const DisplayRenderer& a, const DisplayRenderer& b)
{
    return Same(a.planeR, b.planeR) && Same(a.planeG, b.planeG) && Same(a.planeB, b.planeB);
}

// One image of every kind, large enough to be shared among threads, with a
// selection, in every colour space the display knows.
template <class K> void ExpectSameOnOneThreadAndMany(unsigned seed)
{
    K img;
    FillRandom(img, 517, 389, seed);
    img.selection = Rect{40, 30, 300, 200};
    img.whiteLevel = 1700.0;
    for (int colorSpace : {0, 1, 2, 3, 4}) {
        img.colorSpace = colorSpace;
        for (bool absolute : {false, true}) {
            // In space 2, HSV, the middle channel is switched off, so the run with a zeroed
            // channel is compared as well.
            const DisplayChoice choice = Choice(true, colorSpace != 2, true, absolute);
            // Both renderers start empty, so neither can pass by showing planes left from an
            // earlier round.
            DisplayRenderer single, many;
            {
                // The limit lasts to the end of this block, so the next rendering is free to use
                // more threads.
                const ThreadLimit one(1);
                single.Render(img, true, choice);
            }
            many.Render(img, true, choice);
            EXPECT_TRUE(SamePlanes(single, many)) << colorSpace << " abs " << absolute;
        }
    }
}
}  // namespace

TEST(DisplayRenderer, ManyThreadsShowWhatOneThreadShows)
{
    ExpectSameOnOneThreadAndMany<Int3chImage>(1);
    ExpectSameOnOneThreadAndMany<Flt3chImage>(2);
    ExpectSameOnOneThreadAndMany<Cmplx3chImage>(3);
    ExpectSameOnOneThreadAndMany<IntImage>(4);
    ExpectSameOnOneThreadAndMany<FltImage>(5);
    ExpectSameOnOneThreadAndMany<CmplxImage>(6);
}

// The magnitudes the equalizer already made give the same picture as the
// renderer's own; arrays of other extents are not trusted.
TEST(DisplayRenderer, SpectraCanTakeMagnitudesMadeElsewhere)
{
    Cmplx3chImage three;
    CmplxImage one;
    FillRandom(three, 40, 30, 7);
    FillRandom(one, 40, 30, 8);
    for (Image* img : {static_cast<Image*>(&three), static_cast<Image*>(&one)}) {
        for (int colorSpace : {0, 1}) {
            img->colorSpace = colorSpace;
            Array2D<float> magnitude[3];
            ComputeMagnitudes(*img, magnitude);
            // These are too small for the image. A renderer that used them without checking their
            // extents would read past their ends or show a wrong picture.
            Array2D<float> wrong[3] = {Array2D<float>(3, 2), Array2D<float>(3, 2),
                                       Array2D<float>(3, 2)};
            DisplayRenderer own, shared, mismatched;
            own.Render(*img, true, Choice(true, true, true));
            shared.Render(*img, true, Choice(true, true, true), magnitude);
            mismatched.Render(*img, true, Choice(true, true, true), wrong);
            EXPECT_TRUE(SamePlanes(own, shared)) << colorSpace;
            EXPECT_TRUE(SamePlanes(own, mismatched)) << colorSpace;
        }
    }
}

// A three-channel spectrum's magnitudes are made in the kept display arrays:
// the result is what preparing the magnitudes as float channels gives, for
// every colour space and channel choice, and a second rendering of the same
// size keeps the arrays' blocks.
TEST(DisplayRenderer, SpectrumMagnitudesMatchTheFloatPathAndKeepTheirArrays)
{
    Cmplx3chImage img;
    FillRandom(img, 37, 23, 21);
    Array2D<float> m[3];
    for (int i = 0; i < 3; ++i) AbsComplex(img.layer[i], m[i]);
    for (int colorSpace : {0, 1, 2, 3, 4}) {
        img.colorSpace = colorSpace;
        for (const DisplayChoice& choice :
             {Choice(true, true, true), Choice(false, true, false), Choice(true, false, true)}) {
            DisplayRenderer expected, r;
            // Calling the float step directly gives the reference: it zeroes unchecked channels
            // and converts the colour space, starting from magnitudes made separately.
            expected.PrepareFloat3ch(m[0], m[1], m[2], ColorSpaceId(colorSpace), false, choice);
            r.Render(img, true, choice);
            // The addresses are taken after the first rendering, which has to allocate, and
            // compared after the second, which must not.
            const float* blocks[3] = {r.floatR.data, r.floatG.data, r.floatB.data};
            r.Render(img, true, choice);
            EXPECT_TRUE(Same(r.floatR, expected.floatR) && Same(r.floatG, expected.floatG) &&
                        Same(r.floatB, expected.floatB))
                << colorSpace;
            EXPECT_EQ(r.floatR.data, blocks[0]);
            EXPECT_EQ(r.floatG.data, blocks[1]);
            EXPECT_EQ(r.floatB.data, blocks[2]);
        }
    }
}

namespace {
// An image of kind K whose every sample shows the value 1 (a magnitude of 1
// for spectra), at the default white level 255.
template <class K> std::unique_ptr<Image> OnesImage()
{
    auto img = std::make_unique<K>();
    img->Resize(3, 2);
    for (int c = 0; c < K::kChannels; ++c) {
        if constexpr (std::is_same_v<typename K::Element, ComplexFlt>)
            img->layer[c] = ComplexFlt(0.0f, -1.0f);
        else
            img->layer[c] = typename K::Element(1);
    }
    // Set for every kind, because float images and spectra otherwise count 1.0 as white and would
    // show 255, not 1.
    img->whiteLevel = 255;
    img->SelectAll();
    return img;
}
}  // namespace

// The log scale reaches every kind, and switching it only re-maps the kept
// display arrays: 1 of 255 is level 1 linear, 32 on the log scale (ln 2 / ln 256).
TEST(DisplayRenderer, LogScaleMapsEveryKindAndNeedsNoRecompute)
{
    std::unique_ptr<Image> images[] = {OnesImage<IntImage>(),    OnesImage<FltImage>(),
                                       OnesImage<Int3chImage>(), OnesImage<Flt3chImage>(),
                                       OnesImage<CmplxImage>(),  OnesImage<Cmplx3chImage>()};
    for (const auto& img : images) {
        DisplayRenderer r;
        DisplayChoice choice =
            Choice(true, img->Kind() != CmplxImage::kKind, img->Kind() != CmplxImage::kKind);
        r.Render(*img, true, choice);
        EXPECT_EQ(r.planeR[1][2], 1) << img->Kind();
        choice.scale = ToneScale::Logarithmic;
        r.Render(*img, false, choice);
        // ln 2 / ln 256 is 1 / 8, and 255 / 8 = 31.875 rounds to 32.
        for (const Array2D<unsigned char>* plane : {&r.planeR, &r.planeG, &r.planeB})
            EXPECT_EQ((*plane)[1][2], 32) << img->Kind();
        choice.scale = ToneScale::Linear;
        // Going back to linear without recompute works because the log mapping writes the planes
        // and leaves the kept arrays alone.
        r.Render(*img, false, choice);
        EXPECT_EQ(r.planeB[1][2], 1) << img->Kind();
    }
}

namespace {
// Rows made on demand, asked in an odd order and overlapping, then the rest:
// the planes must be those of a whole rendering for every colour space,
// channel choice and scale, with and without recompute.
template <class K> void ExpectRowsAsWhole(unsigned seed)
{
    K img;
    FillRandom(img, 131, 97, seed);
    img.selection = Rect{20, 10, 90, 60};
    img.whiteLevel = 1700.0;
    // Code 9 belongs to no colour space, so rows made on demand must treat that case as a whole
    // rendering does too.
    for (int colorSpace : {0, 1, 2, 3, 4, 9}) {
        img.colorSpace = colorSpace;
        for (const DisplayChoice& choice :
             {Choice(true, true, true, false), Choice(true, false, true, true),
              Choice(false, true, false, true)}) {
            for (ToneScale scale : {ToneScale::Linear, ToneScale::Logarithmic}) {
                DisplayChoice c = choice;
                c.scale = scale;
                DisplayRenderer whole, rows;
                whole.Render(img, true, c);
                // Defer takes the image and the choice but leaves the rows to later calls, so the
                // image is still read after it returns.
                rows.Defer(img, true, c);
                // The image has 97 rows, so the ranges starting at -5 and ending at 200 must be
                // cut to it. The rows from 60 up to 70 are asked for twice and must come out as if
                // made once; those between 3 and 40 are left to RenderAllRows.
                rows.RenderRows(40, 70);
                rows.RenderRows(-5, 3);
                rows.RenderRows(60, 200);
                rows.RenderAllRows();
                EXPECT_TRUE(SamePlanes(whole, rows)) << colorSpace << " log " << int(scale);
                // New levels without recompute map what the first rendering took.
                img.whiteLevel = 900.0;
                whole.Render(img, false, c);
                rows.Defer(img, false, c);
                rows.RenderAllRows();
                EXPECT_TRUE(SamePlanes(whole, rows)) << colorSpace << " remap";
                img.whiteLevel = 1700.0;
            }
        }
    }
}
}  // namespace

TEST(DisplayRenderer, RowsMadeOnDemandAreThoseOfAWholeRendering)
{
    ExpectRowsAsWhole<Int3chImage>(11);
    ExpectRowsAsWhole<Flt3chImage>(12);
    ExpectRowsAsWhole<Cmplx3chImage>(13);
    ExpectRowsAsWhole<IntImage>(14);
    ExpectRowsAsWhole<FltImage>(15);
    ExpectRowsAsWhole<CmplxImage>(16);
}

// Rows asked after the image took other extents show black (the rows made
// before stay), and a mapping that writes nothing leaves the made planes as
// they were.
TEST(DisplayRenderer, DeferredRowsSurviveResizedImagesAndBlankMappings)
{
    Int3chImage img;
    FillRandom(img, 64, 80, 21);
    DisplayRenderer whole, r;
    // The full rendering is taken while the image still has its first extents, to give the
    // expected bytes for the rows made before the resize.
    whole.Render(img, true, Choice(true, true, true));
    r.Defer(img, true, Choice(true, true, true));
    r.RenderRows(0, 10);
    // The deferred work was set up for 64 × 80 samples and the image now holds 8 × 5. Reading it
    // by the old extents would run outside its channels.
    img.Resize(8, 5);
    r.RenderAllRows();
    ASSERT_EQ(r.planeR.height, 80);
    // Ten rows of 64 one-byte samples. The check for black begins at row 40, so nothing is
    // required of the rows between.
    EXPECT_EQ(std::memcmp(r.planeR[0], whole.planeR[0], 10 * 64), 0);
    for (int y = 40; y < 80; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(r.planeB[y][x], 0) << x << " " << y;

    // The image gets its old extents back with new samples, and a full deferred pass fills the
    // planes that must survive the next mapping.
    FillRandom(img, 64, 80, 22);
    r.Defer(img, true, Choice(true, true, true));
    r.RenderAllRows();
    const Array2D<unsigned char> shown = r.planeG;
    // A white level of 0 makes the mapping write nothing. Planes of the right size are then kept,
    // not cleared, so the last picture stays.
    img.whiteLevel = 0.0;
    r.Defer(img, false, Choice(true, true, true));
    r.RenderAllRows();
    EXPECT_TRUE(Same(r.planeG, shown));
}
