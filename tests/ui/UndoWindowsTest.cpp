// Undo and redo in the windows: the Edit menu's items follow the history,
// their keys work from every window, the windows follow an undo as they
// follow a command, a drag is one step, and results never saved are not lost
// when the program closes or a file takes their place.
#include "Unit1Fixture.h"

#include "ui/FrmHistBox.h"
#include "ui/TFDump.h"
#include "ui/TFHistogram.h"
#include "ui/TFProfile.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <cstring>

namespace {
TFormImageWin* WindowOf(const std::unique_ptr<Image>& image)
{
    return image ? dynamic_cast<TFormImageWin*>(image->imageWin.get()) : nullptr;
}

bool Activate(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// The working image's samples, to the bit.
std::vector<int> SamplesOf(const Image* image)
{
    std::vector<int> samples;
    if (const auto* rgb = ImageCast<Int3chImage>(image))
        for (const Array2D<int>& layer : rgb->layer)
            samples.insert(samples.end(), layer.data, layer.data + layer.ElementCount());
    return samples;
}

// The picture the slot's window shows, every row of it made.
QImage ShownPicture(const std::unique_ptr<Image>& image)
{
    TFormImageWin* win = WindowOf(image);
    win->RenderedWhole();
    return win->Image1->picture.GetBitmap().Image().copy();
}
}  // namespace

// An undo from the equalizer's, the histogram's and a floating spectrum
// window's keys takes back a filtered inverse; the working image, its
// window and the pixel viewer show the picture as it was, and the menu's
// items name the steps.
TEST_F(MainWindowTest, UndoAndRedoKeysWorkFromEveryWindowAndTheMenuNamesTheSteps)
{
    OpenStartupImage(*form1, {"ondelle"});
    form1->show();
    EXPECT_EQ(form1->MenuUndo->text().toStdString(), "Undo");
    EXPECT_FALSE(form1->MenuUndo->isEnabled());
    EXPECT_EQ(form1->MenuRedo->text().toStdString(), "Redo");
    EXPECT_FALSE(form1->MenuRedo->isEnabled());
    EXPECT_EQ(form1->MenuUndo->shortcut(), QKeySequence("Ctrl+Z"));
    EXPECT_EQ(form1->MenuRedo->shortcuts(),
              QList<QKeySequence>({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));

    const std::vector<int> sample = SamplesOf(form1->workImage.get());
    const QImage samplePicture = ShownPicture(form1->workImage);
    form1->BitBtn1Click();
    EXPECT_EQ(form1->MenuUndo->text().toStdString(), "Undo Forward transform");
    QTest::keyClick(form2->TrackBar2, Qt::Key_PageDown);
    EXPECT_EQ(form1->MenuUndo->text().toStdString(), "Undo Equalizer");
    form1->MenuInversetransformClick();
    EXPECT_EQ(form1->MenuUndo->text().toStdString(), "Undo Inverse transform");
    const std::vector<int> filtered = SamplesOf(form1->workImage.get());
    ASSERT_NE(filtered, sample);

    ASSERT_TRUE(Activate(form2.get()));
    QTest::keyClick(form2.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(SamplesOf(form1->workImage.get()), sample);
    EXPECT_EQ(form1->workImage->description, "Sample image");
    EXPECT_EQ(ShownPicture(form1->workImage), samplePicture);
    EXPECT_EQ(WindowOf(form1->workImage)->statusPanels[2]->text().toStdString(), "Sample image");
    EXPECT_EQ(FormDump->boundImage, form1->workImage.get());
    EXPECT_EQ(form1->MenuUndo->text().toStdString(), "Undo Equalizer");
    EXPECT_EQ(form1->MenuRedo->text().toStdString(), "Redo Inverse transform");
    EXPECT_TRUE(form1->MenuRedo->isEnabled());

    // Redo's second key, from the histogram.
    ASSERT_TRUE(Activate(FormHistogram));
    QTest::keyClick(FormHistogram, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(SamplesOf(form1->workImage.get()), filtered);
    EXPECT_EQ(form1->MenuRedo->text().toStdString(), "Redo");

    TFormImageWin* floating = WindowOf(form1->freqImage);
    floating->MenuUndockWindowClick();
    ASSERT_TRUE(Activate(floating));
    QTest::keyClick(floating, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(SamplesOf(form1->workImage.get()), sample);
    ASSERT_TRUE(Activate(floating));
    QTest::keyClick(floating, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(SamplesOf(form1->workImage.get()), filtered);
    EXPECT_TRUE(shownErrors.empty());
    FormDump->hide();
    FormHistogram->hide();
}

// An undo of a forward transform brings back the spectrum before it with the
// filter it had, and a redo the new one with its filter reset: the equalizer
// shows what the step brings back instead of starting afresh, which would be
// a step of its own and cut off the steps still to redo.
TEST_F(MainWindowTest, UndoAndRedoOfAForwardBringTheSpectrumWithItsFilter)
{
    OpenStartupImage(*form1, {"ondelle"});
    form1->BitBtn1Click();
    form2->TrackBar2->setValue(-10);
    const double gain = form2->bandGain[2];
    ASSERT_NE(gain, 1.0);
    form1->workImage->selection = Rect{0, 0, 64, 32};
    form1->BitBtn1Click();
    ASSERT_EQ(form1->freqImage->Width(), 64);
    EXPECT_EQ(form2->bandGain[2], 1.0);
    form1->MenuInversetransformClick();

    form1->MenuUndoClick();
    form1->MenuUndoClick();
    EXPECT_EQ(form1->freqImage->Width(), 640);
    EXPECT_EQ(form2->bandGain[2], gain);
    EXPECT_EQ(form2->TrackBar2->value(), -10);
    EXPECT_EQ(form2->spectrum_, form1->freqImage.get());
    EXPECT_GT(form2->previewData.width, 0);
    EXPECT_EQ(form1->MenuRedo->text().toStdString(), "Redo Forward transform");

    form1->MenuRedoClick();
    EXPECT_EQ(form1->freqImage->Width(), 64);
    EXPECT_EQ(form2->bandGain[2], 1.0);
    EXPECT_EQ(form1->MenuUndo->text().toStdString(), "Undo Forward transform");
    EXPECT_EQ(form1->MenuRedo->text().toStdString(), "Redo Inverse transform");
    form1->MenuUndoClick();
    EXPECT_EQ(form1->MenuUndo->text().toStdString(), "Undo Equalizer");
    EXPECT_EQ(form2->TrackBar2->value(), -10);
}

// A bar dragged through many positions is one step, named while it goes
// on; each key press is one; the reset moves every bar in one step.
TEST_F(MainWindowTest, ABarDragIsOneStepAndEachKeyIsOne)
{
    OpenStartupImage(*form1, {"ondelle"});
    form1->BitBtn1Click();
    Workspace& ws = form1->workspace();
    const std::size_t steps = ws.HistorySteps();
    QSlider* bar = form2->TrackBar3;
    bar->setSliderDown(true);
    for (int position : {-3, -6, -9}) bar->setValue(position);
    EXPECT_EQ(form1->MenuUndo->text().toStdString(), "Undo Equalizer");
    EXPECT_TRUE(form1->MenuUndo->isEnabled());
    bar->setSliderDown(false);
    EXPECT_EQ(ws.HistorySteps(), steps + 1);
    QTest::keyClick(bar, Qt::Key_Up);
    QTest::keyClick(bar, Qt::Key_Up);
    EXPECT_EQ(ws.HistorySteps(), steps + 3);
    form2->TrackBar5->setValue(4);
    form2->ButtonResetEQClick();
    EXPECT_EQ(ws.HistorySteps(), steps + 5);
    EXPECT_EQ(ws.UndoName(), "Equalizer reset");

    form1->MenuUndoClick();
    EXPECT_EQ(form2->TrackBar5->value(), 4);
    EXPECT_NE(bar->value(), 0);
    form1->MenuUndoClick();
    form1->MenuUndoClick();
    form1->MenuUndoClick();
    EXPECT_EQ(bar->value(), -9);
    form1->MenuUndoClick();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(form2->bandGain[3], 1.0);
    EXPECT_EQ(form1->MenuUndo->text().toStdString(), "Undo Forward transform");
    // Back to the empty spectrum before the first forward, and forward again.
    form1->MenuUndoClick();
    EXPECT_EQ(form1->freqImage->Width(), 0);
    EXPECT_FALSE(form1->MenuUndo->isEnabled());
    form1->MenuRedoClick();
    EXPECT_EQ(form1->freqImage->Width(), 640);
    EXPECT_EQ(form2->spectrum_, form1->freqImage.get());
}

// Closing with results never saved asks first; Cancel, a save dialog
// cancelled and a save that fails each keep the window and the results;
// Save writes each result as TIFF and closes.
TEST_F(MainWindowTest, ClosingAsksBeforeResultsNeverSavedGo)
{
    OpenStartupImage(*form1, {"ondelle"});
    form1->show();
    form1->BitBtn1Click();
    form1->MenuInversetransformClick();
    int closed = 0;
    QObject::connect(form1.get(), &TForm1::Closed, [&closed] { ++closed; });
    const struct {
        SaveChangesAnswer answer;
        std::vector<std::string> names;  // what the save dialogs answer in turn
        bool closes;
    } cases[] = {
        {SaveChangesAnswer::Cancel, {}, false},
        {SaveChangesAnswer::Save, {""}, false},
        {SaveChangesAnswer::Save, {TempPath("no such folder/work.tif")}, false},
        {SaveChangesAnswer::Save, {TempPath("work.tif"), TempPath("spectrum.tif")}, true},
    };
    for (const auto& c : cases) {
        saveChangesAsked.clear();
        SetSaveChangesHook([&](const std::string& text) {
            saveChangesAsked.push_back(text);
            return c.answer;
        });
        std::size_t asked = 0;
        SetSaveDialogHook([&](const FileDialogRequest&) {
            return asked < c.names.size() ? c.names[asked++] : std::string();
        });
        EXPECT_EQ(form1->close(), c.closes);
        EXPECT_EQ(closed, c.closes ? 1 : 0);
        ASSERT_EQ(saveChangesAsked.size(), 1u);
        EXPECT_EQ(saveChangesAsked[0], "The working image (Image after inverse FFT) and the "
                                       "spectrum (FFT result) hold results that were never saved.");
        if (!c.closes) {
            EXPECT_TRUE(form1->isVisible());
            EXPECT_TRUE(form1->workspace().HoldsUnsavedResult(SlotId::Working));
        }
    }
    SetSaveDialogHook(nullptr);
    ASSERT_EQ(shownErrors.size(), 1u);
    EXPECT_NE(shownErrors[0].find("no such folder"), std::string::npos);
    EXPECT_GT(QFileInfo(QString::fromStdString(TempPath("work.tif"))).size(), 0);
    EXPECT_GT(QFileInfo(QString::fromStdString(TempPath("spectrum.tif"))).size(), 0);
}

// The sample picture is nothing to save; a pasted picture is, and Discard
// lets it go.
TEST_F(MainWindowTest, ClosingOverThePictureAtStartAsksNothingAndDiscardCloses)
{
    OpenStartupImage(*form1, {"ondelle"});
    form1->show();
    int closed = 0;
    QObject::connect(form1.get(), &TForm1::Closed, [&closed] { ++closed; });
    EXPECT_FALSE(form1->workspace().HoldsUnsavedResult(SlotId::Working));
    EXPECT_TRUE(form1->close());
    EXPECT_TRUE(saveChangesAsked.empty());
    EXPECT_EQ(closed, 1);

    form1->show();
    QImage pasted(8, 6, QImage::Format_RGB32);
    pasted.fill(Qt::red);
    SetClipboardImage(pasted);
    form1->MenuPasteClick();
    EXPECT_EQ(form1->MenuUndo->text().toStdString(), "Undo Paste");
    EXPECT_TRUE(form1->close());
    EXPECT_EQ(closed, 2);
    ASSERT_EQ(saveChangesAsked.size(), 1u);
    EXPECT_EQ(saveChangesAsked[0],
              "The working image (Image from ClipBoard) holds a result that was never saved.");
}

// An open over a result never saved goes ahead when it can be undone; the
// history item sets the limit, and with no history the open asks first.
TEST_F(MainWindowTest, OpenOverAnUndoableResultGoesAheadAndBeyondTheHistoryAsks)
{
    OpenStartupImage(*form1, {"ondelle"});
    form1->BitBtn1Click();
    form1->MenuInversetransformClick();
    QImage small(8, 6, QImage::Format_RGB32);
    small.fill(Qt::blue);
    const std::string file = TempPath("small.png");
    ASSERT_TRUE(small.save(QString::fromStdString(file)));
    SetOpenDialogHook([&](const FileDialogRequest&) { return file; });

    form1->MenuOpenImageClick();
    EXPECT_TRUE(saveChangesAsked.empty());
    EXPECT_EQ(form1->workImage->Width(), 8);
    form1->MenuUndoClick();
    EXPECT_EQ(form1->workImage->description, "Image after inverse FFT");

    Workspace& ws = form1->workspace();
    std::vector<NumberDialogRequest> asked;
    double answer = 1;
    SetNumberDialogHook([&](const NumberDialogRequest& r) {
        asked.push_back(r);
        return std::optional<double>(answer);
    });
    form1->MenuHistoryClick();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].label.rfind("Kept: 2 steps to undo, 1 to redo, taking ", 0), 0u)
        << asked[0].label;
    EXPECT_EQ(ws.HistoryLimit(), std::uint64_t(1) << 20);
    answer = 0;
    form1->MenuHistoryClick();
    SetNumberDialogHook(nullptr);
    EXPECT_EQ(ws.HistoryLimit(), 0u);
    EXPECT_FALSE(form1->MenuUndo->isEnabled());

    for (SaveChangesAnswer reply : {SaveChangesAnswer::Cancel, SaveChangesAnswer::Discard}) {
        saveChangesAsked.clear();
        SetSaveChangesHook([&](const std::string& text) {
            saveChangesAsked.push_back(text);
            return reply;
        });
        form1->MenuOpenImageClick();
        ASSERT_EQ(saveChangesAsked.size(), 1u);
        EXPECT_EQ(saveChangesAsked[0], "The working image (Image after inverse FFT) holds a "
                                       "result that was never saved.");
        EXPECT_EQ(form1->workImage->Width(), reply == SaveChangesAnswer::Cancel ? 640 : 8);
    }
    SetOpenDialogHook(nullptr);
}

// An undo that brings back an image of another kind gives the slot a new
// window, as a command does, docked and drawn, which the pixel viewer and
// the histogram then follow; the profile window follows the spectrum.
TEST_F(MainWindowTest, AnUndoOfAnotherKindGivesTheSlotANewWindowThatTheToolsFollow)
{
    OpenStartupImage(*form1, {"ondelle"});
    form1->show();
    form1->BitBtn1Click();
    form1->MenuProfileWinClick();
    ASSERT_NE(FormProfile, nullptr);
    EXPECT_EQ(FormProfile->Profile().width, 640);
    form1->workImage->selection = Rect{0, 0, 64, 32};
    form1->BitBtn1Click();
    EXPECT_EQ(FormProfile->Profile().width, 64);
    const std::vector<int> colour = SamplesOf(form1->workImage.get());
    form1->MenuToGrayscaleClick();
    ASSERT_EQ(form1->workImage->KindId(), ImageKind::Int);

    form1->MenuUndoClick();
    ASSERT_EQ(form1->workImage->KindId(), ImageKind::Int3ch);
    EXPECT_EQ(SamplesOf(form1->workImage.get()), colour);
    TFormImageWin* win = WindowOf(form1->workImage);
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->image, form1->workImage.get());
    EXPECT_TRUE(win->IsVisible());
    EXPECT_EQ(form1->ActivePageImageWin(), win);
    EXPECT_TRUE(win->SpeedButton2->isChecked());
    EXPECT_EQ(win->statusPanels[1]->text().toStdString(), "Int 3ch");
    EXPECT_EQ(FormDump->boundImage, form1->workImage.get());
    EXPECT_EQ(FormHistogram->FrameHistBox1->boundImage, form1->workImage.get());

    form1->MenuUndoClick();
    EXPECT_EQ(form1->freqImage->Width(), 640);
    EXPECT_EQ(FormProfile->BoundSpectrum(), form1->freqImage.get());
    EXPECT_EQ(FormProfile->Profile().width, 640);
    FormDump->hide();
    FormHistogram->hide();
}

// The picture as shown, saved as BMP, counts as saved: only the spectrum is
// then asked about.
TEST_F(MainWindowTest, ABitmapOfTheShownPictureCountsAsSaved)
{
    OpenStartupImage(*form1, {"ondelle"});
    form1->BitBtn1Click();
    form1->MenuInversetransformClick();
    SetSaveDialogHook([&](const FileDialogRequest&) { return TempPath("shown.bmp"); });
    form1->MenuSaveImageAsBMPClick();
    SetSaveDialogHook(nullptr);
    EXPECT_FALSE(form1->workspace().HoldsUnsavedResult(SlotId::Working));
    EXPECT_TRUE(form1->close());
    ASSERT_EQ(saveChangesAsked.size(), 1u);
    EXPECT_EQ(saveChangesAsked[0],
              "The spectrum (FFT result) holds a result that was never saved.");
}
