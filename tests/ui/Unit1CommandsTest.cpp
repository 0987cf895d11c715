// The main window's commands: the time estimate and size lists, typed sizes,
// the forward transform and the colour conversions.
#include "Unit1Fixture.h"

#include "color/DisplayRenderer.h"
#include "fft/Window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <cmath>
#include <cstring>

namespace {
// Reads the entries in list order with their text as shown, seconds included, so one comparison
// checks the sizes, their times and their order.
QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}
}  // namespace

// The estimate and the seconds of the lists are of the whole Forward command
// on the picture's three channels (at the model's constant, as no machine is
// measured here); the sizes offered are those of the bare transform's model.
TEST_F(MainWindowTest, EstimateAndSizeLists)
{
    // A null estimate or an empty list means that the check is skipped for that case, not that the
    // box should be empty. widthSelected is the index of the present width, which stands in the
    // list without seconds because its time is in Edit1: for 101 x 100 that is index 8, at 0.47 s,
    // while a width of 100 would take 0.20 s.
    struct Case {
        int width, height;
        Rect selection;
        const char* estimate;
        QStringList widths;
        int widthSelected;
        QStringList heights;
    } cases[] = {
        {1920,
         1080,
         {0, 0, 1920, 1080},
         "44.82",
         {"1875 (44.38 sec)", "1920"},
         1,
         {"1024 (42.50 sec)", "1080"}},
        {101,
         100,
         {0, 0, 101, 100},
         "0.47",
         {"64 (0.14 sec)", "72 (0.15 sec)", "75 (0.16 sec)", "81 (0.17 sec)", "84 (0.18 sec)",
          "90 (0.18 sec)", "96 (0.19 sec)", "100 (0.20 sec)", "101"},
         8,
         {}},
        {50, 50, {0, 0, 50, 50}, "0.07", {"50"}, 0, {"50"}},
        {200, 100, {10, 0, 107, 100}, nullptr, {}, -1, {}},
    };
    // The order of the cases matters: the checks after the loop read the lists that the last case
    // leaves behind, whose selection runs from 10 to 107 and is 97 wide.
    for (const Case& c : cases) {
        Int3chImage* image = PutConstantWorkImage(c.width, c.height, 1);
        // Setting the field runs no code of the window, so UpdateEstimate has to be called before
        // the boxes are read.
        image->selection = c.selection;
        form1->UpdateEstimate();
        if (c.estimate) {
            EXPECT_EQ(form1->Edit1->text(), c.estimate) << c.width;
        }
        if (!c.widths.isEmpty()) {
            EXPECT_EQ(Items(form1->ComboBox1), c.widths) << c.width;
            EXPECT_EQ(form1->ComboBox1->currentIndex(), c.widthSelected) << c.width;
        }
        if (!c.heights.isEmpty()) {
            EXPECT_EQ(Items(form1->ComboBox2), c.heights) << c.width;
        }
    }
    // 97 wide in a 200-wide image: the list ends 96, 97, 98, 100.
    const QStringList items = Items(form1->ComboBox1);
    ASSERT_GE(items.size(), 4);
    // The present width is sorted in among the faster sizes, and larger ones may follow it, as the
    // selection has room to grow in a picture 200 wide.
    EXPECT_EQ(items.mid(items.size() - 4),
              QStringList({"96 (0.19 sec)", "97", "98 (0.21 sec)", "100 (0.20 sec)"}));
    EXPECT_EQ(form1->ComboBox1->currentText(), "97");
}

// A size typed into a box keeps the left or top edge where it can, and otherwise moves the
// selection back until it ends at the picture's edge. Width 100 from left 150 would end at 250 in
// a picture 200 wide, so the selection becomes 100 to 200; height 64 from top 90 would end at 154
// of 120, so it becomes 56 to 120. Text after the number is ignored, but zero, a size beyond the
// picture, a leading blank or no number leaves the selection alone.
TEST_F(MainWindowTest, TypedSizesMoveTheSelectionInside)
{
    Int3chImage* image = PutConstantWorkImage(200, 120, 1);
    struct Case {
        QComboBox* box;
        const char* text;
        Rect before;
        Rect after;
    } cases[] = {
        {form1->ComboBox1, "100 (0.03 sec)", {20, 5, 60, 50}, {20, 5, 120, 50}},
        {form1->ComboBox1, "100", {150, 5, 190, 50}, {100, 5, 200, 50}},  // shifted left
        {form1->ComboBox2, "64", {20, 90, 60, 100}, {20, 56, 60, 120}},   // shifted up
        {form1->ComboBox1, "0", {20, 5, 60, 50}, {20, 5, 60, 50}},
        {form1->ComboBox1, "abc", {20, 5, 60, 50}, {20, 5, 60, 50}},
        {form1->ComboBox1, "201", {20, 5, 60, 50}, {20, 5, 60, 50}},
        {form1->ComboBox2, "121 (0.01 sec)", {20, 5, 60, 50}, {20, 5, 60, 50}},
        {form1->ComboBox1, " 100", {20, 5, 60, 50}, {20, 5, 60, 50}},
    };
    for (const Case& c : cases) {
        image->selection = c.before;
        c.box->setEditText(c.text);
        // ComboBox1 holds the width and ComboBox2 the height, each with its own handler, which is
        // called here directly once the text is in place.
        if (c.box == form1->ComboBox1)
            form1->ComboBox1Change();
        else
            form1->ComboBox2Change();
        const Rect& s = image->selection;
        // All four edges are compared, so a change of width that disturbed the height, or the
        // reverse, would fail too.
        EXPECT_TRUE(s.left == c.after.left && s.top == c.after.top && s.right == c.after.right &&
                    s.bottom == c.after.bottom)
            << c.text << " -> " << s.left << "," << s.top << "," << s.right << "," << s.bottom;
    }
}

// An image that was never given a size is a valid state of the working slot. The estimate must be
// zero and the lists empty, and both the Forward button and the timer must return without creating
// a spectrum, so the slot stays null.
TEST_F(MainWindowTest, EmptySelectionHasNoEstimateAndNoTransform)
{
    Int3chImage* image = form1->UseInt3chImage();
    form1->FinishImage("empty");
    EXPECT_EQ(image->Width(), 0);
    EXPECT_EQ(form1->Edit1->text(), "0.00");
    EXPECT_EQ(form1->ComboBox1->count(), 0);
    EXPECT_EQ(form1->ComboBox2->count(), 0);
    form1->BitBtn1Click();
    form1->Timer1Timer();
    EXPECT_EQ(form1->freqImage, nullptr);
}

// The weights follow the selection's own size, not the picture's. For 4 samples 0.54 - 0.46 cos(2
// pi n / 4) gives 0.08, 0.54, 1 and 0.54, with the peak at index 2; a period of 3 would make the
// row symmetric instead. Each sample is multiplied by its row's and its column's weight: 100 *
// 0.08 * 0.08 = 0.64 in the corner and 100 * 1 * 0.54 = 54 beside the peak.
TEST_F(MainWindowTest, HammingWindowOfTheSelection)
{
    Int3chImage* image = PutConstantWorkImage(9, 9, 100);
    image->selection = Rect{3, 2, 7, 6};
    form1->RadioGroup1->SetItemIndex(1);
    Array2D<ComplexFlt> out;
    form1->ApplyWindow(image->layer[0], out);
    // Right and bottom are exclusive, so 3 to 7 is four samples.
    ASSERT_EQ(out.width, 4);
    const float row0[4] = {0.64f, 4.32f, 8.0f, 4.32f};
    const float row2[4] = {8.0f, 54.0f, 100.0f, 54.0f};
    for (int j = 0; j < 4; ++j) {
        EXPECT_FLOAT_EQ(out[0][j].real(), row0[j]);
        EXPECT_FLOAT_EQ(out[2][j].real(), row2[j]);
    }
}

// "other:" takes the window of its list and the number in the box; the
// spectrum and the equalizer's "divide out" follow it.
TEST_F(MainWindowTest, OtherWindowsComeFromTheListAndTheNumberBox)
{
    Int3chImage* image = PutConstantWorkImage(12, 10, 50);
    image->selection = Rect{1, 1, 11, 9};
    // The row is looked up by the value stored with it, so the test does not depend on the order
    // of the list.
    const int kaiser = form1->ComboBoxWindow->findData(int(WindowFunction::Kaiser));
    ASSERT_GE(kaiser, 0);
    form1->ComboBoxWindow->setCurrentIndex(kaiser);
    // Qt sends activated only for a user's choice, not for setCurrentIndex, so the signal that
    // switches the radio group to "other:" is sent by hand.
    emit form1->ComboBoxWindow->activated(kaiser);
    EXPECT_EQ(form1->RadioGroup1->ItemIndex(), kOtherWindowItem);
    EXPECT_EQ(form1->EditWindowParameter->text(), "8.6");  // the window's default
    EXPECT_TRUE(form1->EditWindowParameter->isEnabled());

    const struct {
        const char* number;
        const char* why;  // "" when the number is taken
    } numbers[] = {
        {"3", ""},
        {" 2.5 ", ""},
        {"101", "the kaiser number must lie in 0 .. 100"},
        {"abc", "a number is expected after kaiser:"},
        {"", "a number is expected after kaiser:"},
    };
    for (const auto& n : numbers) {
        form1->EditWindowParameter->setText(n.number);
        WindowChoice window;
        std::string why;
        EXPECT_EQ(form1->ChosenWindow(window, why), *n.why == 0) << n.number;
        // An empty text is found in every string, so for accepted numbers this line checks nothing
        // and the result above decides.
        EXPECT_NE(why.find(n.why), std::string::npos) << why;
    }

    form1->EditWindowParameter->setText("3");
    form1->BitBtn1Click();
    const WindowChoice kaiser3{WindowFunction::Kaiser, 3.0};
    EXPECT_EQ(form1->workspace().SpectrumWindow(), kaiser3);
    EXPECT_EQ(form2->RadioGroup1->ItemIndex(), 1);
    // The label carries the number as well, since the inverse must divide by the very weights that
    // the Forward used.
    EXPECT_EQ(form2->RadioGroup1->Item(1)->text(), "kaiser:3 -1");

    // A window without a number leaves the box empty and off.
    const int hann = form1->ComboBoxWindow->findData(int(WindowFunction::Hann));
    form1->ComboBoxWindow->setCurrentIndex(hann);
    emit form1->ComboBoxWindow->activated(hann);
    EXPECT_FALSE(form1->EditWindowParameter->isEnabled());
    WindowChoice window;
    std::string why;
    ASSERT_TRUE(form1->ChosenWindow(window, why));
    EXPECT_EQ(window, WindowFunction::Hann);

    // An inverse shows the window it divided out.
    form1->RadioGroup1->SetItemIndex(1);
    // The radio group was just moved to another item and the list still stands at Hann, so the
    // three checks below pass only if the inverse itself sets the controls back to Kaiser with 3.
    ASSERT_TRUE(form1->workspace().Inverse());
    EXPECT_EQ(form1->RadioGroup1->ItemIndex(), kOtherWindowItem);
    EXPECT_EQ(form1->ComboBoxWindow->currentIndex(), kaiser);
    EXPECT_EQ(form1->EditWindowParameter->text(), "3");

    // "subtract mean" takes the mean away before the weighting.
    EXPECT_EQ(form1->RadioGroupDetrend->ItemIndex(), 0);
    form1->RadioGroupDetrend->SetItemIndex(1);
    form1->BitBtn1Click();
    EXPECT_EQ(form1->workspace().SpectrumTrendTaken().kind, Detrend::Mean);
    // The working image is now the inverse's result. Its mean of exactly 50 also shows that
    // dividing the Kaiser weights out gave the constant picture back.
    EXPECT_EQ(form1->workspace().SpectrumTrendTaken().plane[0].mean, 50.0);

    // A rectangular spectrum's "divide out" is Hamming's again.
    form1->RadioGroup1->SetItemIndex(0);
    form1->BitBtn1Click();
    EXPECT_EQ(form2->RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(form2->RadioGroup1->Item(1)->text(), "hamming -1");
}

// The transform is scaled by one over the square root of the sample count, and its zero frequency
// lies at width / 2, height / 2. The 6 x 4 selection sums to 10 * 24 = 240, and 240 / sqrt(24) =
// 10 * sqrt(24), about 48.99, at x 3, y 2; every other value is zero.
TEST_F(MainWindowTest, ForwardOfAConstantIsOneCentralValue)
{
    Int3chImage* image = PutConstantWorkImage(9, 7, 10);
    // A colour space other than RGB, so that the check on the spectrum shows it was handed on.
    image->colorSpace = 1;
    image->selection = Rect{1, 2, 7, 6};  // 6 x 4
    form1->RadioGroup1->SetItemIndex(0);
    // Set to the opposite of what a rectangular Forward chooses, so that the check for item 0
    // proves the Forward changed it.
    form2->RadioGroup1->SetItemIndex(1);
    form1->MenuForwardtransform->trigger();

    auto* freq = ImageCast<Cmplx3chImage>(form1->freqImage.get());
    ASSERT_NE(freq, nullptr);
    ASSERT_EQ(freq->Width(), 6);
    ASSERT_EQ(freq->Height(), 4);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                const float want = x == 3 && y == 2 ? float(10 * std::sqrt(24.0)) : 0.0f;
                EXPECT_NEAR(freq->layer[c][y][x].real(), want, 1e-4);
                EXPECT_NEAR(freq->layer[c][y][x].imag(), 0.0f, 1e-4);
            }
    EXPECT_EQ(freq->colorSpace, 1);
    EXPECT_EQ(freq->description, "FFT result");
    EXPECT_EQ(freq->whiteLevel, 255.0);
    EXPECT_TRUE(freq->IsImageWinVisible());
    EXPECT_EQ(form1->ProgressBar1->value(), 100);
    EXPECT_EQ(form2->RadioGroup1->ItemIndex(), 0);
    EXPECT_TRUE(form2->isVisible());
    // The working image is left as it was.
    EXPECT_EQ(image->selection.left, 1);
    EXPECT_EQ(image->description, "test");
}

TEST_F(MainWindowTest, ForwardReplacesASpectrumOfTheOtherKind)
{
    form1->UseCmplxFrequency();
    // A QPointer turns null when its widget is destroyed. It is taken before the Forward, because
    // replacing the one-channel spectrum by a three-channel one must also destroy the old window.
    QPointer<QWidget> oldWindow = dynamic_cast<QWidget*>(form1->freqImage->imageWin.get());
    PutConstantWorkImage(8, 8, 1);
    form1->RadioGroup1->SetItemIndex(1);
    form1->BitBtn1Click();
    EXPECT_NE(ImageCast<Cmplx3chImage>(form1->freqImage.get()), nullptr);
    EXPECT_TRUE(oldWindow.isNull());
    EXPECT_EQ(form1->freqImage->ImageWinCaption(), "Frequency");
    EXPECT_EQ(form2->RadioGroup1->ItemIndex(), 1);

    // And a grey picture gives a one-channel spectrum.
    form1->MenuToGrayscale->trigger();
    form1->BitBtn1Click();
    EXPECT_NE(ImageCast<CmplxImage>(form1->freqImage.get()), nullptr);
    EXPECT_EQ(form1->freqImage->colorSpace, 100);
}

// The luma and the two colour differences are signed, with no offset, and lose their fractions:
// red 255 gives 76.2, 127.5 and -43.0, stored as 76, 127 and -43. The way back is therefore not
// exact: 76 + 1.402 * 127 is about 254, not 255. Each command looks at the present colour space
// first and does nothing when there is nothing to convert.
TEST_F(MainWindowTest, ColourCommandsOnTheWorkingImage)
{
    Int3chImage* image = PutWorkImage(2, 1, [](int c, int x, int) {
        const int pixels[2][3] = {{255, 0, 0}, {10, 200, 30}};
        return pixels[x][c];
    });
    QPointer<QWidget> window = dynamic_cast<QWidget*>(image->imageWin.get());
    form1->MenuRGBtoYCrCb->trigger();
    // This conversion works in place and keeps the image object, unlike the one to grey below,
    // which puts an image of another kind and a new window into the slot.
    EXPECT_EQ(form1->workImage.get(), image);
    EXPECT_EQ(image->colorSpace, 1);
    EXPECT_EQ(image->layer[0][0][0], 76);
    EXPECT_EQ(image->layer[1][0][0], 127);
    EXPECT_EQ(image->layer[2][0][0], -43);
    // Kept in a variable because the grey conversion replaces the image that this pointer refers
    // to.
    const int y1 = image->layer[0][0][1];
    form1->MenuRGBtoYCrCb->trigger();  // already YCrCb
    // A second conversion would have taken the luma of 76, 127, -43, about 92.
    EXPECT_EQ(image->layer[0][0][0], 76);

    form1->MenuToGrayscale->trigger();
    auto* grey = ImageCast<IntImage>(form1->workImage.get());
    ASSERT_NE(grey, nullptr);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(grey->layer[0][0][0], 76);
    EXPECT_EQ(grey->layer[0][0][1], y1);
    EXPECT_EQ(grey->colorSpace, 100);
    EXPECT_EQ(grey->description, "Converted to Gray-scale");
    EXPECT_TRUE(grey->IsImageWinVisible());
    form1->MenuToGrayscale->trigger();  // grey already
    form1->MenuYCrCbtoRGB->trigger();
    // The same object is still in the slot, so neither command replaced the grey image.
    EXPECT_EQ(form1->workImage.get(), grey);

    // The pointer is assigned anew, as the first colour image went when the grey one took its
    // slot.
    image = PutWorkImage(1, 1, [](int c, int, int) { return c == 0 ? 76 : c == 1 ? 127 : -43; });
    image->colorSpace = 1;
    form1->MenuYCrCbtoRGB->trigger();
    EXPECT_EQ(image->colorSpace, 0);
    EXPECT_EQ(image->layer[0][0][0], 254);
    EXPECT_EQ(image->layer[1][0][0], 0);
    EXPECT_EQ(image->layer[2][0][0], 0);
    form1->MenuYCrCbtoRGB->trigger();  // already RGB
    EXPECT_EQ(image->layer[0][0][0], 254);
}

// A window draws its image when it comes into view, and a window already in
// view is told of every new image: either way it shows the image as it is now.
TEST_F(MainWindowTest, WindowsShowEachNewImageWhetherInViewOrNot)
{
    // Renders the image afresh and compares the result byte for byte with what the window holds; a
    // window out of view counts as a failure. The window's own check box is copied into the
    // choice, since another display setting would give other bytes for the same image.
    auto showsItsImage = [](Image* image) {
        auto* win = dynamic_cast<TFormImageWin*>(image->imageWin.get());
        if (!win || !win->IsVisible()) return false;
        DisplayRenderer fresh;
        DisplayChoice choice;
        choice.absolute = win->CheckBox4->isChecked();
        fresh.Render(*image, true, choice, nullptr);
        const auto same = [](const Array2D<unsigned char>& a, const Array2D<unsigned char>& b) {
            // The sizes are compared first, so that memcmp never reads past the smaller plane.
            return a.width == b.width && a.height == b.height &&
                   std::memcmp(a.data, b.data, a.ElementCount()) == 0;
        };
        return same(win->RenderedWhole().planeR, fresh.planeR) &&
               same(win->RenderedWhole().planeG, fresh.planeG) &&
               same(win->RenderedWhole().planeB, fresh.planeB);
    };
    const struct Step {
        bool hideFirst;
        int scale;
    } steps[] = {{false, 1}, {false, 3}, {true, 5}, {false, 7}};
    // Each scale gives other samples, so a picture left from the step before would differ. The
    // first step cannot hide the windows, because there is no spectrum until its Forward has run;
    // the third tests drawing on coming into view, and the second and fourth tell windows already
    // in view.
    for (const Step& step : steps) {
        if (step.hideFirst) {
            form1->workImage->HideImageWin();
            form1->freqImage->HideImageWin();
        }
        PutWorkImage(8, 6, [&](int c, int x, int y) { return step.scale * (x + 2 * y) + c; });
        form1->BitBtn1Click();
        EXPECT_TRUE(showsItsImage(form1->workImage.get())) << step.scale;
        EXPECT_TRUE(showsItsImage(form1->freqImage.get())) << step.scale;
    }
}
