// The main window as a shell: start-up, menus, slots, opening files, the
// clipboard, dropped files, the mouse wheel and closing.
#include "Unit1Fixture.h"
#include "support/BrokenTiff.h"

#include "fileio/TiffIO.h"
#include "platform/Picture.h"
#include "ui/Seams.h"
#include "ui/StatusNotes.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <tiffio.h>

#include <cerrno>
#include <cstring>

namespace {
// Gives null both for an empty slot and for an image whose window is of another class, so tests
// that use the result unchecked must have filled the slot first. The pointer is borrowed: the
// image holds the window, and it goes when an image of another kind takes the slot.
TFormImageWin* WindowOf(const std::unique_ptr<Image>& image)
{
    return image ? dynamic_cast<TFormImageWin*>(image->imageWin.get()) : nullptr;
}

// A colour picture file of w x h whose pixel (x, y) is (x, y, value).
std::string WritePng(const std::string& path, int w, int h, int value)
{
    // Each coordinate becomes an 8-bit colour component, so pixels match the stated rule only for
    // w and h up to 256. PNG is lossless, which lets tests compare the samples exactly after
    // loading.
    QImage picture(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) picture.setPixel(x, y, qRgb(x, y, value));
    // A non-fatal check, because googletest's ASSERT macros can only be used in functions
    // returning void. After a failed save the path is still returned, and the test goes on to fail
    // at opening it.
    EXPECT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
    return path;
}

std::string WriteIntTiff(const std::string& path, int w, int h, int value)
{
    Array2D<int> channel(w, h);
    // Assigning a single number fills the whole array, so any sample of the file can be compared
    // with value.
    channel = value;
    EXPECT_EQ(WriteTiffInt(channel, path.c_str()), 0);
    return path;
}
}  // namespace

TEST_F(MainWindowTest, StartsWithTheSamplePictureAndAnEmptySpectrum)
{
    // The list is laid out like a command line, with the program name first. With no file after
    // it, start-up falls back to the sample picture and also fills the frequency slot.
    OpenStartupImage(*form1, {"ondelle"});
    EXPECT_EQ(form1->windowTitle(), "Ondelle Ver.2022.03.01");

    auto* work = ImageCast<Int3chImage>(form1->workImage.get());
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->Width(), 640);
    EXPECT_EQ(work->Height(), 480);
    EXPECT_EQ(work->description, "Sample image");
    EXPECT_EQ(work->ImageWinCaption(), "Image");
    EXPECT_TRUE(work->IsImageWinVisible());
    EXPECT_EQ(work->colorSpace, 0);
    EXPECT_TRUE(WindowOf(form1->workImage)->SpeedButton2->isChecked());
    // A photograph, not a blank: the channels vary.
    EXPECT_NE(work->layer[0][10][10], work->layer[0][400][600]);

    auto* freq = ImageCast<Cmplx3chImage>(form1->freqImage.get());
    ASSERT_NE(freq, nullptr);
    // The spectrum is empty in the sense of having width 0, but the image object and its window
    // exist. That differs from a start with a file argument, where the frequency slot stays null.
    EXPECT_EQ(freq->Width(), 0);
    EXPECT_EQ(freq->ImageWinCaption(), "Frequency");
    EXPECT_EQ(freq->description, "");
    EXPECT_FALSE(freq->IsImageWinVisible());
    EXPECT_TRUE(WindowOf(form1->freqImage)->SpeedButton1->isChecked());
    EXPECT_EQ(freq->whiteLevel, 1.0);
}

TEST_F(MainWindowTest, StartsWithTheFirstArgumentOnly)
{
    // The two files differ in size, so the width of 5 checked below can only come from the first
    // one.
    const std::string first = WritePng(TempPath("first.png"), 5, 4, 1);
    const std::string second = WritePng(TempPath("second.png"), 7, 3, 2);
    OpenStartupImage(*form1,
                     {"ondelle", QString::fromStdString(first), QString::fromStdString(second)});
    ASSERT_NE(form1->workImage, nullptr);
    EXPECT_EQ(form1->workImage->description, first);
    EXPECT_EQ(form1->workImage->Width(), 5);
    EXPECT_EQ(form1->freqImage, nullptr);
}

TEST_F(MainWindowTest, StartsWithAOneChannelIntegerTiff)
{
    // A negative value shows that the sign survives the trip through the file. In the 6 x 5
    // picture layer[0][4][5] is the last sample, as rows are indexed before columns.
    const std::string path = WriteIntTiff(TempPath("one.tif"), 6, 5, -7);
    OpenStartupImage(*form1, {"ondelle", QString::fromStdString(path)});
    auto* work = ImageCast<IntImage>(form1->workImage.get());
    ASSERT_NE(work, nullptr);
    // One-channel images carry colour space 100 here, while the three-channel sample picture has
    // 0.
    EXPECT_EQ(work->colorSpace, 100);
    EXPECT_EQ(work->layer[0][4][5], -7);
    EXPECT_EQ(work->description, path);
    EXPECT_EQ(form1->freqImage, nullptr);
    form1->MenuFrequencyWin->trigger();  // nothing to show
    form1->MenuSaveFrequencyAsTIFF->trigger();
    EXPECT_EQ(form1->freqImage, nullptr);
}

// The File menu's saves fail in the words of every save: the file, then why.
TEST_F(MainWindowTest, MenuSavesShowTheOneWordingOfFailures)
{
    OpenStartupImage(*form1, {"ondelle"});  // the frequency slot holds an empty spectrum
    // The folder "missing" is never created, so writing there fails with ENOENT whichever format
    // is saved.
    const std::string missing = TempPath("missing/x");
    SetSaveDialogHook([&](const FileDialogRequest&) { return missing; });
    // The reason is built with strerror, the way the message is expected to be worded, so the test
    // doesn't depend on the platform's text for the error.
    const std::string noFolder = std::string(": ") + std::strerror(ENOENT) + ".";
    const struct Case {
        // The two messages differ in the file name: the TIFF save adds ".tif" to a name without an
        // extension and reports the completed name, while the BMP save reports the name as the
        // dialog gave it.
        QAction* item;
        std::string message;
    } cases[] = {
        {form1->MenuSaveImageAsBMP, "Cannot save \"" + missing + "\"" + noFolder},
        {form1->MenuSaveImageAsTIFF, "Cannot save \"" + missing + ".tif\"" + noFolder},
    };
    for (const Case& c : cases) {
        shownErrors.clear();
        c.item->trigger();
        // Comparing the whole list also demands that the failure is shown exactly once.
        EXPECT_EQ(shownErrors, std::vector<std::string>{c.message});
    }
    // The hook refers to a local string, and the fixture's TearDown doesn't remove dialog hooks,
    // so the test must take it out before it returns.
    SetSaveDialogHook(nullptr);
}

// A command with nothing to act on says why in the main window's status bar,
// and a save with nothing to save asks for no file name.
TEST_F(MainWindowTest, CommandsThatCannotActSaySo)
{
    OpenStartupImage(*form1, {"ondelle"});  // an RGB picture and an empty spectrum
    int dialogs = 0;
    // Counts the requests and answers each with an empty name, which stands for a cancelled
    // dialog. The count must still be 0 at the end, which covers the spectrum save in the table
    // below.
    SetSaveDialogHook([&](const FileDialogRequest&) {
        ++dialogs;
        return std::string();
    });
    // The clipboard outlives a single test, so it is given text to make sure that no picture is
    // there for Paste.
    QGuiApplication::clipboard()->setText("no picture here");
    const struct Case {
        QAction* item;
        QString note;
    } cases[] = {
        {form1->MenuInversetransform, kNoSpectrumNote},
        {form1->MenuSaveFrequencyAsTIFF, kNoSpectrumNote},
        {form1->MenuYCrCbtoRGB, "The image is in RGB already"},
        {form1->MenuPaste, kNoClipboardPictureNote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item->text().toStdString());
        // The first two cases expect the same note, so without clearing, the second could pass on
        // the message left by the first.
        form1->statusBar()->clearMessage();
        c.item->trigger();
        EXPECT_EQ(form1->statusBar()->currentMessage(), c.note);
    }
    form2->BitBtn1Click();  // the equalizer's Inverse says the same
    EXPECT_EQ(form1->statusBar()->currentMessage(), kNoSpectrumNote);

    // From here on the picture is grey, so all three colour conversions have nothing to do,
    // including a second conversion to grey. Each must leave some message, whatever its wording.
    form1->MenuToGrayscale->trigger();
    form1->statusBar()->clearMessage();
    for (QAction* item : {form1->MenuYCrCbtoRGB, form1->MenuRGBtoYCrCb, form1->MenuToGrayscale}) {
        item->trigger();
        EXPECT_FALSE(form1->statusBar()->currentMessage().isEmpty()) << item->text().toStdString();
        form1->statusBar()->clearMessage();
    }
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(shownErrors.empty());
    SetSaveDialogHook(nullptr);
}

TEST_F(MainWindowTest, MainMenuItemsCaptionsAndShortcuts)
{
    struct Item {
        QAction* action;
        const char* text;
        const char* shortcut;
    } items[] = {
        {form1->MenuOpenImage, "Open ...", "Ctrl+O"},
        {form1->MenuSave, "Save", "Ctrl+S"},
        {form1->MenuSaveImageAsBMP, "Save Image as BMP (8 bit /ch)...", ""},
        {form1->MenuSaveImageAsTIFF, "Save Image as TIFF (32 bit Int /ch)...", ""},
        {form1->MenuSaveFrequencyAsTIFF, "Save Frequency as TIFF (32+32 bit complex)...", ""},
        {form1->MenuExit, "Exit", "Ctrl+Q"},
        {form1->MenuUndo, "Undo", "Ctrl+Z"},
        {form1->MenuRedo, "Redo", "Ctrl+Shift+Z"},
        {form1->MenuCopy, "Copy", "Ctrl+C"},
        {form1->MenuPaste, "Paste", "Ctrl+V"},
        {form1->MenuSelectAll, "Select all area", "Ctrl+A"},
        {form1->MenuHistory, "History\u2026", ""},
        {form1->MenuForwardtransform, "Forward transform", "F5"},
        {form1->MenuInversetransform, "Inverse transform", "F6"},
        {form1->MenuYCrCbtoRGB, "--> RGB", ""},
        {form1->MenuRGBtoYCrCb, "--> YCrCb", ""},
        {form1->MenuToGrayscale, "--> Gray scale", ""},
        {form1->MenuImageWin, "Image", ""},
        {form1->MenuFrequencyWin, "Frequency", ""},
        {form1->MenuEqualizerWin, "Inverse FFT Equalizer", ""},
        {form1->MenuPixelWin, "Pixel Viewer", "Ctrl+P"},
        {form1->MenuHistogramWin, "Histogram", "Ctrl+H"},
        {form1->MenuHelp, "Help", "F1"},
        {form1->MenuAbout, "Version...", ""},
    };
    for (const Item& item : items) {
        EXPECT_EQ(item.action->text(), item.text);
        // The text is parsed into a key sequence first, so the keys are compared and not their
        // spelling.
        EXPECT_EQ(item.action->shortcut(), QKeySequence(item.shortcut)) << item.text;
    }
    // The menu bar has one action per top-level menu, in display order, so adding, renaming or
    // moving a menu fails this check.
    QStringList menus;
    for (QAction* a : form1->menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, QStringList({"File", "Edit", "FFT", "ColorConversion", "Window"}));
}

TEST_F(MainWindowTest, WindowMenuShowsTheWindows)
{
    PutConstantWorkImage(8, 8, 3);
    // The window is hidden first, since otherwise it would be visible whether or not the menu item
    // worked.
    form1->workImage->HideImageWin();
    form1->MenuImageWin->trigger();
    EXPECT_TRUE(form1->workImage->IsImageWinVisible());

    EXPECT_FALSE(form2->isVisible());
    form1->MenuEqualizerWin->trigger();
    EXPECT_TRUE(form2->isVisible());
    // The test screen has no room beside the main window: the equalizer
    // covers its image area, below the title and menu bar.
    form2->hide();
    // The equalizer was first shown while the main window was hidden. It is now shown again after
    // the main window, so that its place is checked with both on screen.
    form1->show();
    form2->show();
    const QWidget* menu = form1->menuBar();
    // The lower edge of the menu bar is converted to screen coordinates, and frameGeometry
    // includes the equalizer's own title bar, so the whole frame must lie below the menu.
    EXPECT_GE(form2->frameGeometry().top(), menu->mapToGlobal(QPoint(0, menu->height())).y());
}

TEST_F(MainWindowTest, SlotsKeepTheirImageWhileTheKindStays)
{
    form1->OpenImageFile(WritePng(TempPath("a.png"), 5, 4, 10));
    Image* first = form1->workImage.get();
    TFormImageWin* firstWindow = WindowOf(form1->workImage);
    // The white level and selection get values that opening a file wouldn't give. The object is
    // reused for the next picture, so these must be seen to return to 255 and to the full width of
    // 9.
    first->whiteLevel = 7;
    first->selection = Rect{1, 1, 2, 2};

    const std::string second = WritePng(TempPath("b.png"), 9, 6, 20);
    form1->OpenImageFile(second);
    EXPECT_EQ(form1->workImage.get(), first);
    EXPECT_EQ(WindowOf(form1->workImage), firstWindow);
    EXPECT_EQ(first->Width(), 9);
    EXPECT_EQ(first->whiteLevel, 255.0);
    EXPECT_EQ(first->description, second);
    EXPECT_EQ(first->selection.right, 9);
    EXPECT_EQ(ImageCast<Int3chImage>(first)->layer[2][5][8], 20);

    // Another kind replaces the image and its window.
    QPointer<QWidget> oldWindow = firstWindow;
    form1->MenuToGrayscale->trigger();
    ASSERT_NE(ImageCast<IntImage>(form1->workImage.get()), nullptr);
    EXPECT_TRUE(oldWindow.isNull());
    // A QPointer becomes null when its widget is destroyed, so the check after the next opening
    // tells a deleted window from one that is merely hidden.
    QPointer<QWidget> greyWindow = WindowOf(form1->workImage);
    form1->OpenImageFile(second);
    EXPECT_TRUE(greyWindow.isNull());
    ASSERT_NE(ImageCast<Int3chImage>(form1->workImage.get()), nullptr);
    EXPECT_EQ(form1->workImage->ImageWinCaption(), "Image");
    EXPECT_TRUE(WindowOf(form1->workImage)->SpeedButton2->isChecked());
}

TEST_F(MainWindowTest, ExtensionDecidesWhetherTheTiffProbeIsAsked)
{
    // The extension runs from the last dot of the whole string, path separators included:
    // "dir.x/noext" gives ".x/noext", which matches no TIFF extension, and a name without a dot
    // gives an empty one.
    struct Case {
        const char* name;
        const char* ext;
    } cases[] = {{"a.TIF", ".tif"},
                 {"b.Tiff", ".tiff"},
                 {"c.tif.bak", ".bak"},
                 {"dir.x/noext", ".x/noext"},
                 {"plain", ""}};
    for (const Case& c : cases) EXPECT_EQ(LowerCaseExtension(c.name), c.ext) << c.name;

    form1->OpenImageFile(WriteIntTiff(TempPath("upper.TIF"), 3, 2, 5));
    EXPECT_NE(ImageCast<IntImage>(form1->workImage.get()), nullptr);
    form1->OpenImageFile(WriteIntTiff(TempPath("mixed.Tiff"), 3, 2, 6));
    EXPECT_EQ(ImageCast<IntImage>(form1->workImage.get())->layer[0][1][2], 6);

    // The same data under another extension goes to the picture loader,
    // which refuses it before any slot changes.
    Image* before = form1->workImage.get();
    // The value 7 differs from the 6 already in the slot. As a same-kind opening keeps the image
    // object, an unchanged pointer alone wouldn't prove that the data stayed, so the sample is
    // compared as well.
    EXPECT_THROW(form1->OpenImageFile(WriteIntTiff(TempPath("data.tif.bak"), 3, 2, 7)),
                 PictureLoadError);
    EXPECT_THROW(form1->OpenImageFile(TempPath("missing.png")), PictureLoadError);
    EXPECT_EQ(form1->workImage.get(), before);
    EXPECT_EQ(ImageCast<IntImage>(before)->layer[0][1][2], 6);
    EXPECT_EQ(form1->freqImage, nullptr);
}

TEST_F(MainWindowTest, UnreadableTiffIsReportedAndShowsNothing)
{
    // The slot starts with a three-channel image, whereas the damaged file is one-channel integer.
    // Preparing the slot for the file's kind too early would therefore replace this image and its
    // window.
    PutConstantWorkImage(4, 3, 9);
    Image* before = form1->workImage.get();
    TFormImageWin* window = WindowOf(form1->workImage);
    const std::string path = TempPath("damaged.tif");
    WriteStripLessIntTiff(path);
    // The probe must still recognise the file as kind 1; otherwise the test would exercise a
    // refusal by the probe and not a failure while reading the data.
    ASSERT_EQ(TiffKind(path), 1);
    // Written out as try and catch because the message is examined too: it must name the file.
    // ADD_FAILURE covers the case where nothing is thrown.
    try {
        form1->OpenImageFile(path);
        ADD_FAILURE() << "no exception";
    } catch (const WorkspaceError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    // Neither a half-read image nor another kind: the slot is as it was.
    EXPECT_EQ(form1->workImage.get(), before);
    EXPECT_EQ(WindowOf(form1->workImage), window);
    EXPECT_EQ(before->Width(), 4);
    EXPECT_EQ(before->description, "test");
    EXPECT_EQ(form1->freqImage, nullptr);
}

// Float data arrives as a float image; what opening changed of it is said
// in the image window, and goes with the next change.
TEST_F(MainWindowTest, FloatTiffOpensInFloatAndSaysWhatRounded)
{
    const std::string path = TempPath("doubles.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 64);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // 0.1 has no exact value in single precision and 4.0 has, so opening must round one sample and
    // say so. 4.0 is also the largest sample, and the white level is expected to equal it.
    double samples[] = {0.1, 4.0};
    // Without a rows-per-strip field the image is a single strip, so strip 0 takes both samples, 2
    // x 8 = 16 bytes.
    TIFFWriteEncodedStrip(tif, 0, samples, sizeof samples);
    TIFFClose(tif);

    form1->OpenImageFile(path);
    auto* image = ImageCast<FltImage>(form1->workImage.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->layer[0][0][0], 0.1f);
    EXPECT_EQ(image->whiteLevel, 4.0);
    TFormImageWin* win = WindowOf(form1->workImage);
    ASSERT_NE(win, nullptr);
    EXPECT_TRUE(win->notePanel->text().contains("rounded to single precision"))
        << win->notePanel->text().toStdString();
    // isVisibleTo asks whether the panel would show if the window were shown, so the answer
    // doesn't depend on the window being on screen.
    EXPECT_TRUE(win->notePanel->isVisibleTo(win));

    PutConstantWorkImage(4, 3, 9);
    // The window is looked up again because the float image was replaced by one of another kind,
    // and win went with it.
    EXPECT_FALSE(WindowOf(form1->workImage)->notePanel->isVisibleTo(WindowOf(form1->workImage)));
}

TEST_F(MainWindowTest, ComplexTiffFillsOnlyTheFrequencySlot)
{
    PutConstantWorkImage(4, 4, 9);
    Image* work = form1->workImage.get();
    Array2D<ComplexFlt> c(4, 2);
    // The magnitude of 3 - 4i is sqrt(9 + 16) = 5, the value expected in the equalizer below. The
    // negative imaginary part also shows that the sign is kept in the file.
    c = ComplexFlt(3, -4);
    const std::string path = TempPath("spectrum.tif");
    ASSERT_EQ(WriteTiffCmplx3ch(c, c, c, path.c_str()), 0);
    // Item 1 is the Hamming window and item 0 the rectangular one. Starting from 1 makes the reset
    // by a newly loaded spectrum visible.
    form2->RadioGroup1->SetItemIndex(1);

    form1->OpenImageFile(path);
    auto* freq = ImageCast<Cmplx3chImage>(form1->freqImage.get());
    ASSERT_NE(freq, nullptr);
    EXPECT_EQ(freq->layer[1][1][3], ComplexFlt(3, -4));
    EXPECT_EQ(freq->description, path);
    EXPECT_EQ(freq->whiteLevel, 255.0);
    EXPECT_EQ(form2->RadioGroup1->ItemIndex(), 0);
    EXPECT_TRUE(form2->isVisible());
    EXPECT_EQ(form2->Magnitudes()[2][0][0], 5.0f);
    EXPECT_EQ(form1->workImage.get(), work);
    EXPECT_EQ(work->description, "test");
}

TEST_F(MainWindowTest, OpenMenuUsesTheDialogFilterAndIgnoresCancel)
{
    EXPECT_STREQ(kOpenPictureFilter,
                 "All (*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff)|*.gif;*.png;*.jpg;*.jpeg;*.bmp;"
                 "*.tif;*.tiff|GIF (*.gif)|*.gif|Portable Network Graphics (*.png)|*.png|JPEG "
                 "(*.jpg)|*.jpg|JPEG (*.jpeg)|*.jpeg|bitmap (*.bmp)|*.bmp|TIFF (*.tif)|*.tif|TIFF "
                 "(*.tiff)|*.tiff");
    const std::string path = WritePng(TempPath("chosen.png"), 3, 3, 0);
    // The hook reads this variable when it is called, so the same hook plays a cancelled dialog
    // while it is empty and a chosen file once the path is assigned.
    std::string answer;
    FileDialogRequest asked;
    SetOpenDialogHook([&](const FileDialogRequest& r) {
        asked = r;
        return answer;
    });
    form1->MenuOpenImage->trigger();
    EXPECT_EQ(form1->workImage, nullptr);
    // The filter reaches the dialog in Qt's form: each "caption|patterns" pair becomes one entry,
    // entries are separated by ";;", and semicolons between patterns become spaces. "GIF
    // (*.gif)|*.gif" turns into "GIF (*.gif)".
    EXPECT_EQ(asked.filter,
              "All (*.gif *.png *.jpg *.jpeg *.bmp *.tif *.tiff);;GIF (*.gif);;Portable Network "
              "Graphics (*.png);;JPEG (*.jpg);;JPEG (*.jpeg);;bitmap (*.bmp);;TIFF (*.tif);;TIFF "
              "(*.tiff)");
    answer = path;
    form1->MenuOpenImage->trigger();
    SetOpenDialogHook(nullptr);
    ASSERT_NE(form1->workImage, nullptr);
    EXPECT_EQ(form1->workImage->description, path);
}

TEST_F(MainWindowTest, PasteTakesOnlyABitmap)
{
    QGuiApplication::clipboard()->setText("no picture here");
    form1->MenuPaste->trigger();
    EXPECT_EQ(form1->workImage, nullptr);

    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(qRgb(255, 0, 0));
    picture.setPixel(2, 1, qRgba(0, 0, 0, 0));  // transparent reads as white
    SetClipboardImage(picture);
    form1->MenuPaste->trigger();
    auto* work = ImageCast<Int3chImage>(form1->workImage.get());
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->description, "Image from ClipBoard");
    EXPECT_EQ(work->Width(), 3);
    EXPECT_EQ(work->layer[0][0][0], 255);
    EXPECT_EQ(work->layer[1][0][0], 0);
    // This is the green sample of the transparent pixel at (2, 1). Red has 0 in green, so 255 here
    // tells white from the surrounding fill, which the red channel couldn't do.
    EXPECT_EQ(work->layer[1][1][2], 255);
}

TEST_F(MainWindowTest, CopyAndSelectAllActOnTheDockedWindowOnView)
{
    // A picture left on the clipboard by an earlier test would make the check below fail.
    QGuiApplication::clipboard()->clear();
    form1->MenuCopy->trigger();  // no docked window
    EXPECT_TRUE(ClipboardImage().isNull());

    Int3chImage* work = PutConstantWorkImage(20, 10, 100);
    ASSERT_EQ(form1->ActivePageImageWin(), WindowOf(form1->workImage));
    work->selection = Rect{2, 3, 12, 8};
    form1->MenuSelectAll->trigger();
    EXPECT_EQ(work->selection.right, 20);
    EXPECT_EQ(work->selection.bottom, 10);
    form1->MenuCopy->trigger();
    EXPECT_FALSE(ClipboardImage().isNull());

    // A floating window is not the main window's business.
    WindowOf(form1->workImage)->MenuUndockWindowClick();
    // The earlier Select all widened the selection to 20 x 10, so it is narrowed again to show
    // that the command now leaves it alone.
    work->selection = Rect{2, 3, 12, 8};
    form1->MenuSelectAll->trigger();
    EXPECT_EQ(work->selection.right, 12);
}

TEST_F(MainWindowTest, DroppedFilesOpenOnlyTheFirst)
{
    const std::string a = WritePng(TempPath("a.png"), 4, 4, 1);
    const std::string b = WritePng(TempPath("b.png"), 5, 5, 2);
    const std::string c = WritePng(TempPath("c.png"), 6, 6, 3);
    QMimeData mime;
    // The first file is neither first by name nor last in the list, so opening b.png rules out
    // sorting and "the last one wins". The events keep only a pointer to mime, which must outlive
    // both of them.
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(b)),
                  QUrl::fromLocalFile(QString::fromStdString(a)),
                  QUrl::fromLocalFile(QString::fromStdString(c))});
    // A drop comes after a drag that entered the window and was accepted.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form1.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form1.get(), &drop);
    ASSERT_NE(form1->workImage, nullptr);
    EXPECT_EQ(form1->workImage->description, b);

    form1->WMDropFiles({QString::fromStdString(c), QString::fromStdString(a)});
    EXPECT_EQ(form1->workImage->description, c);
}

TEST_F(MainWindowTest, WheelZoomsTheDockedWindowUnlessASizeBoxHasFocus)
{
    PutConstantWorkImage(30, 20, 50);
    TFormImageWin* win = WindowOf(form1->workImage);
    const int zoomItem = win->ComboBox2->currentIndex();
    bool handled = false;
    // 120 is one notch of an ordinary wheel, and a notch forward moves the zoom list on by one
    // item.
    form1->FormMouseWheel(Qt::NoModifier, QPoint(5, 5), 120, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(win->ComboBox2->currentIndex(), zoomItem + 1);

    form1->show();
    form1->activateWindow();
    // A widget only gets the keyboard focus in an active window, so the test waits for activation
    // before it relies on hasFocus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form1.get()));
    form1->ComboBox1->setFocus();
    ASSERT_TRUE(form1->ComboBox1->hasFocus());
    // The earlier call left this true, so it is reset to show that the handler declines the wheel
    // while ComboBox1 has the focus.
    handled = false;
    form1->FormMouseWheel(Qt::NoModifier, QPoint(5, 5), 120, handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(win->ComboBox2->currentIndex(), zoomItem + 1);

    // With the window floating there is nothing to zoom.
    form1->BitBtn1->setFocus();
    // The focus has already left ComboBox1, so only the undocking can explain why the zoom stays
    // the same.
    win->MenuUndockWindowClick();
    form1->FormMouseWheel(Qt::NoModifier, QPoint(5, 5), 120, handled);
    EXPECT_EQ(win->ComboBox2->currentIndex(), zoomItem + 1);
}

TEST_F(MainWindowTest, ClosingDestroysBothImagesAndStops)
{
    OpenStartupImage(*form1, {"ondelle"});
    QPointer<QWidget> workWindow = WindowOf(form1->workImage);
    QPointer<QWidget> freqWindow = WindowOf(form1->freqImage);
    // The spy has to be in place before close is called, as it records only signals sent after it
    // was connected.
    QSignalSpy closed(form1.get(), &TForm1::Closed);
    EXPECT_TRUE(form1->Timer1->isActive());
    form1->close();
    // Closing empties both slots and stops the timer, but the form object itself remains, owned by
    // the fixture, so its members can still be read here.
    EXPECT_EQ(form1->workImage, nullptr);
    EXPECT_EQ(form1->freqImage, nullptr);
    EXPECT_TRUE(workWindow.isNull());
    EXPECT_TRUE(freqWindow.isNull());
    EXPECT_FALSE(form1->Timer1->isActive());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainWindowTest, VersionBox)
{
    EXPECT_EQ(aboutBox->windowTitle(), "Version");
    EXPECT_EQ(aboutBox->ProductName->text(), "Ondelle");
    EXPECT_EQ(aboutBox->Version->text(), "Ondelle Version 2022.03.01");
    EXPECT_FALSE(aboutBox->Comments->text().isEmpty());
    EXPECT_TRUE(aboutBox->Memo1->isReadOnly());
    EXPECT_FALSE(aboutBox->Memo1->toPlainText().isEmpty());
    EXPECT_EQ(aboutBox->OKButton->text(), "OK");
    EXPECT_TRUE(aboutBox->OKButton->isDefault());
    // Queued before the menu item is triggered, because the trigger doesn't return until the box
    // closes. The timer fires inside the box's own event loop and presses OK there.
    QTimer::singleShot(0, aboutBox.get(), [this] { aboutBox->OKButton->click(); });
    form1->MenuAbout->trigger();  // modal; the OK button ends it
    EXPECT_FALSE(aboutBox->isVisible());
}

TEST_F(MainWindowTest, SaveDialogsStartBesideTheOpenedPictureThenWhereTheLastSaveWent)
{
    QDir(dir.path()).mkpath("pictures");
    QDir(dir.path()).mkpath("results");
    const std::string picture = WritePng(TempPath("pictures/a.png"), 5, 4, 1);
    form1->OpenImageFile(picture);
    std::vector<std::string> asked;
    std::string answer = TempPath("results/b.bmp");
    SetSaveDialogHook([&](const FileDialogRequest& r) {
        asked.push_back(r.fileName);
        return answer;
    });
    // This save goes through, so "results" becomes the folder where the next save dialog starts.
    form1->MenuSaveImageAsBMPClick();
    answer.clear();  // cancelled from now on
    form1->MenuSaveImageAsTIFFClick();
    SetSaveDialogHook(nullptr);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], TempPath("pictures/Untitled"));
    // The TIFF dialog has saved nothing yet, so it proposes "Untitled", but in the folder of the
    // BMP save: the dialogs share the folder and not the file name.
    EXPECT_EQ(asked[1], TempPath("results/Untitled"));

    // Opening another picture moves the start there, even for a dialog that
    // remembers the name it last saved to.
    form1->OpenImageFile(WritePng(TempPath("c.png"), 5, 4, 1));
    std::string proposed;
    SetSaveDialogHook([&](const FileDialogRequest& r) {
        proposed = r.fileName;
        return std::string();
    });
    form1->MenuSaveImageAsBMPClick();
    SetSaveDialogHook(nullptr);
    // The picture just opened lies directly in the temporary folder, so the BMP dialog keeps its
    // last name, b.bmp, but proposes it there and no longer in "results".
    EXPECT_EQ(proposed, TempPath("b.bmp"));
}
