// The whole round trip as a user makes it: the sample picture, a selection,
// "Forward" and "Inverse" give back the selected region.
#include "Unit1Fixture.h"

#include <algorithm>
#include <cstdlib>

namespace {
struct RoundTrip {
    int forwardWindow;  // main window's choice
    int inverseWindow;  // equalizer's choice, set after the forward command
    int tolerance;
};

// Forward and inverse over the selection of the sample picture; returns the
// largest difference from the selected region.
int LargestDifference(TForm1& form1, TForm2& form2, const RoundTrip& trip, const Rect& region)
{
    OpenStartupImage(form1, {"ondelle"});
    auto* sample = ImageCast<Int3chImage>(form1.workImage.get());
    EXPECT_NE(sample, nullptr);
    if (!sample) return -1;
    Array2D<int> original[3];
    for (int c = 0; c < 3; ++c) original[c] = sample->layer[c];
    sample->selection = region;

    form1.RadioGroup1->SetItemIndex(trip.forwardWindow);
    form1.MenuForwardtransform->trigger();
    EXPECT_EQ(form2.RadioGroup1->ItemIndex(), trip.forwardWindow);
    form2.RadioGroup1->SetItemIndex(trip.inverseWindow);
    form1.MenuInversetransform->trigger();

    auto* result = ImageCast<Int3chImage>(form1.workImage.get());
    EXPECT_EQ(result, sample);  // the slot keeps its image
    if (!result) return -1;
    EXPECT_EQ(result->Width(), region.Width());
    EXPECT_EQ(result->Height(), region.Height());
    EXPECT_EQ(result->description, "Image after inverse FFT");
    EXPECT_EQ(result->colorSpace, 0);
    if (result->Width() != region.Width() || result->Height() != region.Height()) return -1;
    int worst = 0;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < region.Height(); ++y)
            for (int x = 0; x < region.Width(); ++x)
                worst = std::max(worst, std::abs(result->layer[c][y][x] -
                                                 original[c][region.top + y][region.left + x]));
    return worst;
}
}  // namespace

TEST_F(MainWindowTest, SampleForwardInverseReturnsTheSelectedRegion)
{
    struct Case {
        Rect region;
        RoundTrip trip;
    } cases[] = {
        {{37, 21, 37 + 203, 21 + 150}, {0, 0, 0}},  // rectangular both ways: exact
        {{37, 21, 37 + 203, 21 + 150}, {1, 1, 1}},  // hamming divided out again
        {{0, 0, 640, 480}, {0, 0, 0}},
        {{0, 0, 640, 480}, {1, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_LE(LargestDifference(*form1, *form2, c.trip, c.region), c.trip.tolerance)
            << c.region.Width() << "x" << c.region.Height() << " window " << c.trip.forwardWindow;
}

TEST_F(MainWindowTest, GreyRoundTripGivesAOneChannelImage)
{
    OpenStartupImage(*form1, {"ondelle"});
    form1->MenuToGrayscale->trigger();
    auto* grey = ImageCast<IntImage>(form1->workImage.get());
    ASSERT_NE(grey, nullptr);
    Array2D<int> original = grey->layer[0];
    grey->selection = Rect{100, 100, 164, 181};
    form1->BitBtn1Click();
    EXPECT_NE(ImageCast<CmplxImage>(form1->freqImage.get()), nullptr);
    form2->BitBtn1Click();
    auto* result = ImageCast<IntImage>(form1->workImage.get());
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->Width(), 64);
    ASSERT_EQ(result->Height(), 81);
    EXPECT_EQ(result->colorSpace, 100);
    for (int y = 0; y < 81; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(result->layer[0][y][x], original[100 + y][100 + x]);
}
