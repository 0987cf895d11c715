// Whole pictures through an unfiltered rectangular forward and inverse
// transform come back sample for sample, at sizes with a long prime factor
// as at any other.
#include "model/DecodedPicture.h"
#include "workspace/Workspace.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Either noise or a flat picture at 65535, the largest 16-bit value. The flat one gathers all its
// weight at zero frequency, where the sums grow largest.
Array2D<int> SixteenBitSamples(int width, int height, bool random)
{
    // The seed follows from the size alone, so a run repeats its samples: 4093 x 1 gives 4093 * 31
    // + 1 = 126884.
    std::mt19937 rng(unsigned(width * 31 + height));
    std::uniform_int_distribution<int> level(0, 65535);
    Array2D<int> samples(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) samples[y][x] = random ? level(rng) : 65535;
    return samples;
}

}  // namespace

TEST(ExactRoundTrip, SixteenBitPicturesAtLongPrimeSizes)
{
    // 4093 and 1021 are both prime, so neither length splits into shorter transforms. The second
    // size is prime along rows and columns alike.
    const struct {
        int width, height;
    } sizes[] = {{4093, 1}, {1021, 1021}};
    for (const auto& size : sizes) {
#ifndef __OPTIMIZE__
        // A million samples through direct sums of 1021 terms take minutes
        // unoptimised and instrumented.
        if (size.height > 1) continue;
#endif
        for (bool random : {false, true}) {
            const std::string name = std::to_string(size.width) + " x " +
                                     std::to_string(size.height) +
                                     (random ? ", random samples" : ", all 65535");
            DecodedPicture picture;
            picture.channels = 1;
            picture.bitsPerSample = 16;
            picture.channel[0] = SixteenBitSamples(size.width, size.height, random);
            // Copied before the workspace is handed the picture, so the comparison does not depend
            // on what TakePicture leaves in it.
            const Array2D<int> original = picture.channel[0];
            Workspace ws;
            ws.TakePicture(picture, "16-bit");
            ASSERT_TRUE(
                ws.Forward(Rect{0, 0, size.width, size.height}, WindowFunction::Rectangular));
            ASSERT_TRUE(ws.Inverse());

            const auto* result = ImageCast<IntImage>(ws.WorkImage());
            ASSERT_TRUE(result) << name;
            // Mismatches are counted so that a failure prints one number, not up to 1021 * 1021 =
            // 1042441 messages.
            int differing = 0;
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x)
                    differing += result->layer[0][y][x] != original[y][x];
            EXPECT_EQ(differing, 0) << name;
            ASSERT_TRUE(ws.LastRoundTrip()) << name;
            EXPECT_EQ(ws.LastRoundTrip()->maxDifference, 0.0) << name;
        }
    }
}
