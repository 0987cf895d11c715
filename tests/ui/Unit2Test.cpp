// The equalizer window: loading a spectrum, its controls and the Inverse command.
#include "Unit1Fixture.h"
#include "ui/Controls.h"
#include "ui/GainCurvePlot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <cmath>

namespace {
// A one-channel spectrum of w x h in the frequency slot, every element z.
CmplxImage* PutSpectrum(TForm1& form, int w, int h, ComplexFlt z)
{
    CmplxImage* f = form.UseCmplxFrequency();
    f->Resize(w, h);
    f->layer[0] = z;
    form.FinishFrequency("spectrum");
    return f;
}
}  // namespace

TEST_F(MainWindowTest, NewSpectrumResetsTheBandsAndShowsTheWindow)
{
    EXPECT_EQ(form2->windowTitle(), "Inverse FFT Equalizer");
    EXPECT_TRUE(form2->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form2->Button2->text(), " EQ. Reset");
    form2->TrackBar3->setValue(7);
    form2->TrackBar9->setValue(12);
    form2->ProgressBar1->setValue(40);
    EXPECT_NE(form2->bandGain[3], 1.0);

    PutSpectrum(*form1, 8, 6, ComplexFlt(3, 4));
    EXPECT_TRUE(form2->isVisible());
    for (int k = 0; k < kBandCount; ++k) {
        EXPECT_EQ(form2->BandBar(k)->value(), 0);
        EXPECT_EQ(form2->bandGain[k], 1.0);
    }
    EXPECT_EQ(form2->TrackBar9->value(), 12);  // brightness stays
    EXPECT_EQ(form2->ProgressBar1->value(), 0);
    EXPECT_EQ(form2->Magnitudes()[0][5][7], 5.0f);
    EXPECT_EQ(form2->Magnitudes()[1][5][7], 0.0f);
    EXPECT_EQ(form2->previewImage[0][0], 20);  // 5 x 2^(12 - 10)

    // A one-channel spectrum shows black on the other tabs.
    form2->TabControl1->setCurrentIndex(2);
    EXPECT_EQ(form2->previewImage[3][3], 0);
}

TEST_F(MainWindowTest, BandBarsSetTheGainsAndRedrawThePreview)
{
    PutSpectrum(*form1, 16, 16, ComplexFlt(100, 0));
    QSignalSpy drawn(form2.get(), &TForm2::PreviewDrawn);
    form2->TrackBar0->setValue(kBandPositionMax);  // cut zero frequency
    EXPECT_EQ(drawn.count(), 1);
    EXPECT_EQ(form2->bandGain[0], 0.0);
    EXPECT_EQ(form2->previewImage[8][8], 0);
    EXPECT_EQ(form2->previewImage[0][0], 100);
    form2->CheckBox1->setChecked(false);  // channel 0 no longer filtered
    EXPECT_EQ(form2->previewImage[8][8], 100);
    form2->CheckBox1->setChecked(true);

    // Reset redraws once per bar that moves, and not at all when none does.
    drawn.clear();
    form2->Button2->click();
    EXPECT_EQ(drawn.count(), 1);
    EXPECT_EQ(form2->bandGain[0], 1.0);
    drawn.clear();
    form2->Button2->click();
    EXPECT_EQ(drawn.count(), 0);

    // Brightness only re-draws.
    form2->TrackBar9->setValue(9);
    EXPECT_EQ(form2->brightness, 0.5);
    EXPECT_EQ(form2->previewImage[8][8], 50);
}

TEST_F(MainWindowTest, AngleTexts)
{
    PutSpectrum(*form1, 8, 8, ComplexFlt(1, 0));
    QSignalSpy drawn(form2.get(), &TForm2::PreviewDrawn);
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {{"400", false}, {"abc", false}, {"", false},
                 {"-360", true}, {"30", true},   {"360.5", false}};
    double angle = form2->directionAngle;
    for (const Case& c : cases) {
        form2->RadioButton1->setChecked(true);
        drawn.clear();
        form2->ComboBox1->setEditText(c.text);
        form2->ComboBox1Change();
        if (c.accepted) angle = QString(c.text).toDouble();
        EXPECT_EQ(form2->directionAngle, angle) << c.text;
        EXPECT_EQ(form2->RadioButton2->isChecked(), c.accepted) << c.text;
        EXPECT_EQ(drawn.count(), c.accepted ? 1 : 0) << c.text;
    }
    // Picking an item works the same way.
    form2->RadioButton1->setChecked(true);
    form2->ComboBox1->setCurrentIndex(0);
    emit form2->ComboBox1->textActivated("0");
    EXPECT_EQ(form2->directionAngle, 0.0);
    EXPECT_TRUE(form2->RadioButton2->isChecked());
    EXPECT_EQ(form2->Settings().mode, EqualizerMode::Directional);
}

// The curve under the bars draws the rule the controls set, as they change.
TEST_F(MainWindowTest, GainCurveFollowsBarsAndDirection)
{
    form2->show();
    const GainCurvePlot& curve = *form2->gainCurve;
    form2->TrackBar6->setValue(kBandPositionMin);        // x16 from 1/2 cycle per dot
    form2->TrackBar0->setValue(kBandPositionMax);        // zero frequency cut
    ASSERT_GT(curve.Samples().size(), std::size_t(50));  // a sample per pixel column
    EXPECT_EQ(curve.Samples().front().gain, 0.0);
    EXPECT_EQ(curve.Samples().back().gain, 16.0);
    EXPECT_EQ(curve.Settings().mode, EqualizerMode::Omni);

    form2->ComboBox1->setEditText("30");
    form2->ComboBox1Change();
    EXPECT_EQ(curve.Settings().mode, EqualizerMode::Directional);
    EXPECT_EQ(curve.Settings().directionAngle, 30.0);
    EXPECT_TRUE(curve.AxisText().contains("30"));
    form2->RadioButton1->click();
    EXPECT_EQ(curve.Settings().mode, EqualizerMode::Omni);
    form2->Button2->click();
    EXPECT_EQ(curve.Samples().back().gain, 1.0);
}

// A spectrum of known square pixels adds a row of labels in its unit under
// the curve's frequency axis; one set to dot in its window takes it away.
TEST_F(MainWindowTest, GainCurveLabelsFrequenciesInTheSpectrumsUnit)
{
    form2->show();
    const GainCurvePlot& curve = *form2->gainCurve;
    CmplxImage* f = form1->UseCmplxFrequency();
    f->Resize(8, 6);
    f->pixelSize = {0.5, 0.5, LengthUnit::Micrometre};
    form1->FinishFrequency("spectrum");
    EXPECT_EQ(curve.AxisText(), QString::fromUtf8("radial frequency (cycle/dot; cycle/µm below)"));
    EXPECT_EQ(curve.UnitLabels(), QStringList({"0", "0.25", "0.5", "1"}));
    EXPECT_FALSE(form2->gainCurve->grab().isNull());

    dynamic_cast<TFormImageWin*>(f->imageWin.get())->SetImagePixelSize(PixelSize());
    EXPECT_EQ(curve.AxisText(), "radial frequency (cycle/dot)");
    EXPECT_TRUE(curve.UnitLabels().isEmpty());
}

TEST_F(MainWindowTest, PreviewFitsTheScrollBox)
{
    form2->resize(300, 700);
    form2->show();
    PutSpectrum(*form1, 512, 256, ComplexFlt(1, 0));
    const QWidget* client = form2->ScrollBox1->viewport();
    const PreviewPlacement want = PlacePreview(512, 256, client->width(), client->height());
    EXPECT_EQ(form2->Image1->geometry(), QRect(want.left, want.top, want.width, want.height));
    EXPECT_EQ(form2->Image1->picture.Width(), 512);

    form2->resize(500, 500);  // resizing re-places the preview
    const PreviewPlacement after = PlacePreview(512, 256, client->width(), client->height());
    EXPECT_EQ(form2->Image1->geometry(), QRect(after.left, after.top, after.width, after.height));
}

// A spectrum far larger than the scroll box is previewed at the size shown,
// with the pixels the full preview would show there.
TEST_F(MainWindowTest, LargeSpectrumPreviewHoldsOnlyTheShownPixels)
{
    form2->resize(300, 700);
    form2->show();
    CmplxImage* f = form1->UseCmplxFrequency();
    f->Resize(1200, 900);
    for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 1200; ++x)
            f->layer[0][y][x] = ComplexFlt(float((x * 7 + y * 13) % 61), 2);
    form1->FinishFrequency("spectrum");
    form2->TrackBar2->setValue(-9);
    form2->TrackBar5->setValue(6);

    const QWidget* client = form2->ScrollBox1->viewport();
    const PreviewPlacement place = PlacePreview(1200, 900, client->width(), client->height());
    EXPECT_EQ(form2->Image1->geometry(), QRect(place.left, place.top, place.width, place.height));
    const int shownW = int(place.width * form2->Image1->devicePixelRatioF());
    const int shownH = int(place.height * form2->Image1->devicePixelRatioF());
    ASSERT_EQ(form2->previewImage.width, shownW);
    ASSERT_EQ(form2->previewImage.height, shownH);

    Array2D<float> full = form2->Magnitudes()[0];
    FilterMagnitude(form2->Settings(), full);
    Array2D<int> want;
    RenderPreview(full, form2->brightness, want);
    const std::vector<int> xs = NearestSamplePositions(1200, shownW);
    const std::vector<int> ys = NearestSamplePositions(900, shownH);
    int differing = 0;
    for (int j = 0; j < shownH; ++j)
        for (int i = 0; i < shownW; ++i)
            differing += form2->previewImage[j][i] != want[ys[std::size_t(j)]][xs[std::size_t(i)]];
    EXPECT_EQ(differing, 0);
}

TEST_F(MainWindowTest, InverseOfAOneChannelSpectrumReplacesTheWorkingImage)
{
    PutConstantWorkImage(4, 4, 1);
    QPointer<QWidget> oldWindow = dynamic_cast<QWidget*>(form1->workImage->imageWin.get());
    CmplxImage* f = PutSpectrum(*form1, 5, 3, ComplexFlt(0, 0));
    f->layer[0][1][2] = ComplexFlt(float(7 * std::sqrt(15.0)), 0);  // zero frequency
    form2->RadioGroup1->SetItemIndex(0);
    form1->RadioGroup1->SetItemIndex(1);
    form1->MenuInversetransform->trigger();

    auto* work = ImageCast<IntImage>(form1->workImage.get());
    ASSERT_NE(work, nullptr);
    EXPECT_TRUE(oldWindow.isNull());
    ASSERT_EQ(work->Width(), 5);
    ASSERT_EQ(work->Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(work->layer[0][y][x], 7);
    EXPECT_EQ(work->colorSpace, 100);
    EXPECT_EQ(work->description, "Image after inverse FFT");
    EXPECT_EQ(work->selection.right, 5);
    EXPECT_EQ(form1->RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(form2->ProgressBar1->value(), 100);
}

TEST_F(MainWindowTest, ChannelsSwitchedOffPassUnfiltered)
{
    PutWorkImage(8, 6, [](int c, int x, int y) { return 10 * c + 3 * x - y; });
    form1->BitBtn1Click();
    form2->TrackBar2->setValue(-10);
    form2->TrackBar5->setValue(20);
    for (QCheckBox* box : {form2->CheckBox1, form2->CheckBox2, form2->CheckBox3})
        box->setChecked(false);
    form2->BitBtn1Click();
    auto* work = ImageCast<Int3chImage>(form1->workImage.get());
    ASSERT_NE(work, nullptr);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) EXPECT_EQ(work->layer[c][y][x], 10 * c + 3 * x - y);

    // With the channel filtered, the result differs.
    form2->CheckBox2->setChecked(true);
    form2->BitBtn1Click();
    EXPECT_NE(work->layer[1][2][3], 10 + 9 - 2);
    EXPECT_EQ(work->layer[0][2][3], 9 - 2);
}

// The result's status bar says what the inverse measured, until the image
// changes in another way.
TEST_F(MainWindowTest, InverseReportShowsInTheResultsStatusBar)
{
    PutWorkImage(8, 6, [](int c, int x, int y) { return 10 * c + 3 * x - y; });
    form1->BitBtn1Click();  // forward
    form2->BitBtn1Click();
    auto* win = dynamic_cast<TFormImageWin*>(form1->workImage->imageWin.get());
    ASSERT_NE(win, nullptr);
    ASSERT_NE(win->notePanel, nullptr);
    const QString exact = win->notePanel->text();
    EXPECT_TRUE(exact.startsWith("Energy: spectrum ")) << exact.toStdString();
    EXPECT_TRUE(exact.endsWith("from the original: max 0, RMS 0")) << exact.toStdString();
    EXPECT_EQ(exact.toStdString(), RoundTripText(*form1->workspace().LastRoundTrip()));
    EXPECT_TRUE(win->notePanel->isVisibleTo(win));

    form2->BitBtn1Click();  // again: the picture is no longer the spectrum's source
    EXPECT_FALSE(win->notePanel->text().contains("original"));
    EXPECT_TRUE(win->notePanel->text().startsWith("Energy"));
    form1->MenuRGBtoYCrCb->trigger();
    EXPECT_EQ(win->notePanel->text(), "");
    EXPECT_FALSE(win->notePanel->isVisibleTo(win));  // no empty frame
}

// The equalizer's controls show the document's filter however it was set,
// and its edits go back into it.
TEST_F(MainWindowTest, AFilterSetThroughTheWorkspaceShowsInTheControls)
{
    Workspace& ws = form1->workspace();
    SpectrumFilter filter;
    filter.equalizer.bandGain[1] = 3.0;  // between two bar positions
    filter.equalizer.bandGain[6] = 0.0;
    filter.equalizer.mode = EqualizerMode::Directional;
    filter.equalizer.directionAngle = 22.5;
    filter.channelOn[1] = false;
    filter.window = WindowFunction::Hamming;
    filter.keepFractions = true;
    ws.SetFilter(filter);
    EXPECT_TRUE(form2->CheckBox4->isChecked());
    EXPECT_EQ(form2->TrackBar1->value(), -8);
    EXPECT_EQ(form2->TrackBar6->value(), kBandPositionMax);
    EXPECT_EQ(form2->bandGain[1], 3.0);
    EXPECT_TRUE(form2->RadioButton2->isChecked());
    EXPECT_EQ(form2->ComboBox1->currentText(), "22.5");
    EXPECT_EQ(form2->directionAngle, 22.5);
    EXPECT_FALSE(form2->CheckBox2->isChecked());
    EXPECT_TRUE(form2->CheckBox3->isChecked());
    EXPECT_EQ(form2->RadioGroup1->ItemIndex(), 1);
    EXPECT_EQ(form2->gainCurve->Settings().directionAngle, 22.5);

    // Moving one bar changes that band only; the gain no bar gives stays.
    form2->TrackBar4->setValue(5);
    EXPECT_EQ(ws.Filter().equalizer.bandGain[4], 0.5);
    EXPECT_EQ(ws.Filter().equalizer.bandGain[1], 3.0);
    form2->CheckBox2->setChecked(true);
    form2->RadioGroup1->SetItemIndex(0);
    form2->CheckBox4->setChecked(false);
    EXPECT_TRUE(ws.Filter().channelOn[1]);
    EXPECT_FALSE(ws.Filter().keepFractions);
    EXPECT_EQ(ws.Filter().window, WindowFunction::Rectangular);
    form2->Button2->click();
    for (double gain : ws.Filter().equalizer.bandGain) EXPECT_EQ(gain, 1.0);
}

// Either window's Inverse runs the document's filter: the same result.
TEST_F(MainWindowTest, BothInverseCommandsApplyTheDocumentsFilter)
{
    PutWorkImage(12, 10, [](int c, int x, int y) { return (37 * c + 11 * x + 7 * y) % 256; });
    form1->RadioGroup1->SetItemIndex(1);
    form1->BitBtn1Click();
    SpectrumFilter filter = form1->workspace().Filter();
    filter.equalizer.bandGain[2] = 4.0;
    filter.equalizer.bandGain[5] = 0.0;
    filter.channelOn[0] = false;
    form1->workspace().SetFilter(filter);

    form1->MenuInversetransform->trigger();
    auto* work = ImageCast<Int3chImage>(form1->workImage.get());
    ASSERT_NE(work, nullptr);
    Array2D<int> fromMenu[3];
    for (int c = 0; c < 3; ++c) fromMenu[c] = work->layer[c];
    EXPECT_EQ(form2->ProgressBar1->value(), 100);  // the equalizer shows the progress

    form2->BitBtn1Click();
    ASSERT_EQ(form1->workImage.get(), work);
    bool filtered = false;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                EXPECT_EQ(work->layer[c][y][x], fromMenu[c][y][x]);
                filtered |= work->layer[c][y][x] != (37 * c + 11 * x + 7 * y) % 256;
            }
    EXPECT_TRUE(filtered);
}

// "Keep fractions" makes the equalizer's Inverse give a float image, shown
// with the white level of the picture the spectrum came from.
TEST_F(MainWindowTest, KeepFractionsGivesAFloatWorkingImage)
{
    PutWorkImage(12, 10, [](int c, int x, int y) { return (37 * c + 11 * x + 7 * y) % 256; });
    form1->BitBtn1Click();
    EXPECT_EQ(form2->CheckBox4->text(), "Keep fractions");
    EXPECT_FALSE(form2->CheckBox4->isChecked());
    form2->TrackBar5->setValue(6);
    form2->CheckBox4->setChecked(true);
    ASSERT_TRUE(form1->workspace().Filter().keepFractions);
    form2->BitBtn1Click();
    const auto* work = ImageCast<Flt3chImage>(form1->workImage.get());
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->whiteLevel, 255.0);
    bool fractions = false;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            fractions |= work->layer[1][y][x] != std::round(work->layer[1][y][x]);
    EXPECT_TRUE(fractions);
}

TEST_F(MainWindowTest, InverseWithoutASpectrumLeavesTheWorkingImage)
{
    PutConstantWorkImage(6, 6, 4);
    Image* work = form1->workImage.get();
    form2->BitBtn1Click();  // no frequency image
    form1->UseCmplx3chFrequency();
    form2->BitBtn1Click();  // an empty one
    EXPECT_EQ(form1->workImage.get(), work);
    EXPECT_EQ(work->Width(), 6);
    EXPECT_EQ(work->description, "test");
}

// The transforms move a command's progress bar a few hundred times on this
// thread: the bar takes every position, but is painted only now and then,
// as painting it each time costs a good part of the command.
TEST(ProgressBar, TakesEveryPositionButIsPaintedOnlyNowAndThen)
{
    struct CountingBar : QProgressBar {
        int paints = 0;
        void paintEvent(QPaintEvent* event) override
        {
            ++paints;
            QProgressBar::paintEvent(event);
        }
    };
    CountingBar bar;
    bar.setRange(0, 100);
    bar.resize(200, 12);
    bar.show();
    QCoreApplication::processEvents();
    bar.paints = 0;
    for (int percent = 1; percent <= 100; ++percent) {
        MoveProgressBar(&bar, percent);
        ASSERT_EQ(bar.value(), percent);
    }
    // The first move is painted at once; the rest come within a moment of it,
    // give or take a stall of the machine.
    EXPECT_GE(bar.paints, 1);
    EXPECT_LE(bar.paints, 10);
}

// A mask set on the document redraws the preview with its gains, on the
// channels that are filtered.
TEST_F(MainWindowTest, PreviewShowsTheDocumentsMask)
{
    PutSpectrum(*form1, 16, 16, ComplexFlt(100, 0));
    QSignalSpy drawn(form2.get(), &TForm2::PreviewDrawn);
    SpectrumFilter filter = form1->workspace().Filter();
    MaskShape notch;
    notch.fx = 0.25, notch.fy = -0.125, notch.radius = 0.01;
    filter.mask = SpectrumMask({notch});
    form1->workspace().SetFilter(filter);
    EXPECT_EQ(drawn.count(), 1);
    EXPECT_EQ(form2->previewImage[6][12], 0);  // the spot, and its mirror
    EXPECT_EQ(form2->previewImage[10][4], 0);
    EXPECT_EQ(form2->previewImage[6][4], 100);
    EXPECT_EQ(form2->previewImage[8][8], 100);
    form2->CheckBox1->setChecked(false);
    EXPECT_EQ(form2->previewImage[6][12], 100);
}
