/*
 * Checks the in-place switches between RGB and YCrCb and the reduction of a three-channel image to
 * one grey array. The colour-space mark set by Pixel decides what happens: a switch rewrites
 * samples and mark together, and returns false with both untouched when the mark does not suit.
 * The small tests pin exact integers on one pixel, and the last compares a run limited to one
 * thread with an unlimited one on random images.
 */
#include "color/ColorCommands.h"

#include "base/ThreadPool.h"
#include "color/ColorSpace.h"
#include "model/Image.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace {
// A 1 x 1 three-channel image holding one pixel, marked with a colour space.
std::unique_ptr<Int3chImage> Pixel(int a, int b, int c, ColorSpaceId colorSpace)
{
    auto image = std::make_unique<Int3chImage>();
    image->Resize(1, 1);
    image->layer[0][0][0] = a;
    image->layer[1][0][0] = b;
    image->layer[2][0][0] = c;
    image->SetColorSpace(colorSpace);
    return image;
}

void ExpectPixel(const Int3chImage& image, int a, int b, int c)
{
    EXPECT_EQ(image.layer[0][0][0], a);
    EXPECT_EQ(image.layer[1][0][0], b);
    EXPECT_EQ(image.layer[2][0][0], c);
}
}  // namespace

TEST(ColorCommands, RedThereAndBackMovesByOne)
{
    auto image = Pixel(255, 0, 0, ColorSpaceId::RGB);
    ASSERT_TRUE(ConvertToYCrCb(image.get()));
    EXPECT_EQ(image->ColorSpace(), ColorSpaceId::YCrCb);
    // Y is 0.299 × 255 = 76.245, Cr is (255 - 76.245) × 0.713 = 127.45 and Cb is -76.245 × 0.564 =
    // -43.0, each rounded to an integer. The dropped fractions are why red comes back as 254.
    ExpectPixel(*image, 76, 127, -43);
    // Without this refusal a second call would take Y, Cr and Cb for R, G and B and spoil the
    // picture.
    EXPECT_FALSE(ConvertToYCrCb(image.get()));  // already YCrCb
    ExpectPixel(*image, 76, 127, -43);

    ASSERT_TRUE(ConvertToRgb(image.get()));
    EXPECT_EQ(image->ColorSpace(), ColorSpaceId::RGB);
    ExpectPixel(*image, 254, 0, 0);
    EXPECT_FALSE(ConvertToRgb(image.get()));
    ExpectPixel(*image, 254, 0, 0);
}

TEST(ColorCommands, OtherColourSpacesAndImagesAreLeftAlone)
{
    for (ColorSpaceId cs : {ColorSpaceId::HSV, ColorSpaceId::XYZ, ColorSpaceId::Lab}) {
        auto image = Pixel(10, 20, 30, cs);
        EXPECT_FALSE(ConvertToYCrCb(image.get()));
        EXPECT_FALSE(ConvertToRgb(image.get()));
        EXPECT_EQ(image->ColorSpace(), cs);
        ExpectPixel(*image, 10, 20, 30);
    }
    // A one-channel image and a null pointer are both answered with false, so a caller may pass
    // whatever image is current without testing it first.
    IntImage grey;
    grey.Resize(1, 1);
    Array2D<int> out;
    EXPECT_FALSE(ConvertToYCrCb(&grey));
    EXPECT_FALSE(GreyChannel(&grey, out));
    EXPECT_FALSE(GreyChannel(nullptr, out));
    EXPECT_FALSE(ConvertToYCrCb(nullptr));
}

TEST(ColorCommands, GreyChannelByColourSpace)
{
    Array2D<int> grey;
    auto red = Pixel(255, 0, 0, ColorSpaceId::RGB);
    ASSERT_TRUE(GreyChannel(red.get(), grey));
    EXPECT_EQ(grey[0][0], 76);

    auto ycrcb = Pixel(-5, 127, -43, ColorSpaceId::YCrCb);
    ASSERT_TRUE(GreyChannel(ycrcb.get(), grey));
    EXPECT_EQ(grey[0][0], -5);  // Y itself, whatever its value

    // HSV red (H 0, S 255, V 255) shows as (255, 0, 0), so its grey is 76;
    // XYZ and Lab go through their display conversion the same way.
    auto hsv = Pixel(0, 255, 255, ColorSpaceId::HSV);
    ASSERT_TRUE(GreyChannel(hsv.get(), grey));
    EXPECT_EQ(grey[0][0], 76);
    auto lab = Pixel(100, 0, 0, ColorSpaceId::Lab);  // shows as (307, 242, 232)
    ASSERT_TRUE(GreyChannel(lab.get(), grey));
    // The sum is 91.793 + 142.054 + 26.448 = 260.295, so the grey is 260: neither the display
    // colours nor the grey are clamped to 255.
    EXPECT_EQ(grey[0][0], RoundToInt(float(0.299 * 307 + 0.587 * 242 + 0.114 * 232)));
    auto xyz = Pixel(255, 255, 255, ColorSpaceId::XYZ);
    ASSERT_TRUE(GreyChannel(xyz.get(), grey));
    EXPECT_EQ(grey[0][0], RoundToInt(float(0.299 * 307 + 0.587 * 242 + 0.114 * 232)));
    EXPECT_EQ(grey.width, 1);
}

// The commands share rows among threads; the result must not depend on it.
TEST(ColorCommands, ManyThreadsGiveWhatOneThreadGives)
{
    auto make = [](ColorSpaceId colorSpace) {
        // The generator is seeded inside the lambda, so two calls with the same colour space give
        // identical images. The levels run past 0 .. 255 on both sides to take in unclamped
        // values.
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> level(-40, 300);
        auto image = std::make_unique<Int3chImage>();
        image->Resize(601, 257);
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < image->Height(); ++y)
                for (int x = 0; x < image->Width(); ++x) image->layer[c][y][x] = level(rng);
        image->SetColorSpace(colorSpace);
        return image;
    };
    auto same = [](const Array2D<int>& a, const Array2D<int>& b) {
        // The extents are compared first, so the byte comparison never runs over arrays of
        // different sizes.
        return a.width == b.width && a.height == b.height &&
               std::memcmp(a.data, b.data, a.ElementCount() * sizeof(int)) == 0;
    };
    for (ColorSpaceId cs : kThreeChannelSpaces) {
        const auto single = make(cs), many = make(cs);
        Array2D<int> greySingle, greyMany;
        {
            // The limit is held for this block and ends at its brace, before the second image is
            // worked on.
            const ThreadLimit one(1);
            // The results are ignored on purpose. An RGB image goes to YCrCb and back, a YCrCb
            // image is converted once, and for the other spaces both calls refuse, so there the
            // grey channel is what gets compared.
            ConvertToYCrCb(single.get());
            ConvertToRgb(single.get());
            GreyChannel(single.get(), greySingle);
        }
        ConvertToYCrCb(many.get());
        ConvertToRgb(many.get());
        GreyChannel(many.get(), greyMany);
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(same(single->layer[c], many->layer[c])) << int(cs) << " channel " << c;
        EXPECT_TRUE(same(greySingle, greyMany)) << int(cs);
    }
}
