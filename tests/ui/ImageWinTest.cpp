// The image window's form, construction and rendering controls.
#include "ImageWinFixture.h"

#include "color/ColorSpace.h"
#include "color/ColorTable.h"
#include "ui/FrmHistBox.h"
#include "ui/TFDump.h"
#include "ui/TFHistogram.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <stdexcept>
#include <string>

namespace {

// Gathers the drop-down entries in list order, so that a test can join them and check wording,
// order and count in one comparison.
QStringList ItemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

// A separator has no useful text of its own, so it is given as "-". This lets the joined string
// also check where the groups of a menu are divided.
QStringList ActionTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* a : menu->actions()) texts << (a->isSeparator() ? "-" : a->text());
    return texts;
}

// Reads the bitmap held by the window's picture rather than a grab of the widget, so x and y are
// positions in that bitmap, not on the screen.
QRgb PixelShown(TFormImageWin* win, int x, int y)
{
    return win->Image1->picture.Graphic().pixel(x, y);
}

}  // namespace

// The number in a caption is the window's place in ImageWins. Destroying an image must empty its
// place, and the lowest empty place is taken first: with 0 freed and 1 still in use, the next
// window is Image0 again, not Image2.
TEST_F(ImageWinTest, CaptionsNumberTheTableEntries)
{
    IntImage* a = Make<IntImage>(2, 2);
    IntImage* b = Make<IntImage>(2, 2);
    EXPECT_EQ(a->ImageWinCaption(), "Image0");
    EXPECT_EQ(b->ImageWinCaption(), "Image1");
    EXPECT_EQ(ImageWins[0], Win(a));
    Destroy(a);
    EXPECT_EQ(ImageWins[0], nullptr);
    EXPECT_EQ(Make<IntImage>(2, 2)->ImageWinCaption(), "Image0");

    // Fill the table; the 101st window works but keeps the design caption.
    while (images.size() < 100) Make<IntImage>(1, 1);
    IntImage* extra = Make<IntImage>(1, 1);
    EXPECT_EQ(extra->ImageWinCaption(), "Image");
    // The list's first two places hold Image1 and the second Image0, so list position and caption
    // number agree only from the third image on. Position 99 is the hundredth live image, which
    // took the last free entry.
    EXPECT_EQ(images[99]->ImageWinCaption(), "Image99");
    Destroy(extra);
    // Destroying the remaining images must also empty their table entries, since a stale entry
    // would point at a window that is gone and would shift the numbering of later captions.
    images.clear();
    for (TFormImageWin* w : ImageWins) EXPECT_EQ(w, nullptr);
}

TEST_F(ImageWinTest, NullImageIsRefused)
{
    try {
        TFormImageWin win(nullptr);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The text is compared byte for byte, including the full-width space after the class name.
        EXPECT_STREQ(e.what(), "TFormImageWin　にNULLが渡されました。");
    }
    // A constructor that throws never has its destructor run, so an entry made before the null
    // check would stay behind in the table.
    for (TFormImageWin* w : ImageWins) EXPECT_EQ(w, nullptr);
}

// Win hands over the window without showing it, so this is the state before display: hidden, the
// timer set to 250 ms but not running, and zoom 1. IntImageShowsItsSizeKindAndDescriptionInGrey
// checks that showing the window starts the timer.
TEST_F(ImageWinTest, FormStartsAsDesigned)
{
    TFormImageWin* w = Win(Make<Int3chImage>(4, 4));
    EXPECT_FALSE(w->IsVisible());
    EXPECT_TRUE(w->SpeedButton1->isChecked());
    EXPECT_FALSE(w->SpeedButton2->isChecked());
    EXPECT_EQ(w->Label5->text(), "Scroll");
    EXPECT_EQ(w->Label4->text(), "Sync.");
    EXPECT_EQ(w->Label3->text(), QString::fromUtf8("Size(％)"));
    // These percentages are also the steps that ZoomIn and ZoomOut move through, so a change to
    // the list changes the results expected in the zoom key test.
    EXPECT_EQ(ItemsOf(w->ComboBox2).join(' '),
              "25 33.3 50 75 100 150 200 300 400 500 800 1000 1600");
    EXPECT_EQ(w->ComboBox2->currentText(), "100");
    EXPECT_EQ(ItemsOf(w->ComboBox3).join(' '),
              "65535 32767 16383 4095 1023 511 255 128 64 32 16 8 4 2 1 0.5 0.25 0.125 0.0625 "
              "0.03125");
    EXPECT_EQ(w->ComboBox3->currentText(), "255");
    EXPECT_EQ(ItemsOf(w->ComboBox1).join(' '), "RGB YCrCb HSV XYZ Lab");
    EXPECT_EQ(w->ComboBox1->currentText(), "RGB");
    EXPECT_EQ(ItemsOf(w->ComboBox4).join(' '),
              "2.2 2.1 2.0 1.9 1.8 1.7 1.6 1.5 1.4 1.3 1.2 1.1 1.0");
    EXPECT_EQ(w->ComboBox4->currentText(), "2.2");
    EXPECT_EQ(w->CheckBox4->text(), "Abs.");
    for (QCheckBox* b : {w->CheckBox1, w->CheckBox2, w->CheckBox3, w->CheckBox4, w->CheckBox5})
        EXPECT_TRUE(b->isChecked());
    EXPECT_EQ(w->Label2->text(), "WhiteLevel");
    EXPECT_EQ(w->Label1->text(), "ColorSpace");
    EXPECT_EQ(w->Label6->text(), "Gamma");
    EXPECT_EQ(w->Panel1->width(), 65);
    EXPECT_EQ(w->statusPanels[0]->width(), 80);
    EXPECT_EQ(w->statusPanels[1]->width(), 90);

    // The texts contain spaces, so they are joined with a bar to keep the borders between items
    // visible in the comparison.
    EXPECT_EQ(ActionTexts(w->PopupMenu1).join('|'),
              QString::fromUtf8("Close|Undock window|Dock window|Copy Bitmap image|Pixel size…|-|"
                                "Save image as BMP（.bmp）...|Save image as HDR（32 bit RGBE）...|"
                                "Save image as TIFF (32 bit Full precision /ch）..."));
    EXPECT_EQ(w->MenuEdit->title(), "Edit");
    EXPECT_EQ(ActionTexts(w->MenuEdit).join('|'),
              QString::fromUtf8("Cut|Copy Bitmap image|Paste|Delete|Select all|-|Pixel size…"));
    EXPECT_FALSE(w->MenuCut->isEnabled());
    EXPECT_FALSE(w->MenuPaste->isEnabled());
    EXPECT_FALSE(w->MenuDelete->isEnabled());
    EXPECT_EQ(w->MenuCopy->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    EXPECT_EQ(w->MenuSelectAll->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    EXPECT_EQ(w->SaveDialogTIFF.defaultExt, "tif");
    EXPECT_EQ(w->SaveDialogHDR.fileName, "Untitled");
    EXPECT_EQ(w->Timer1->interval(), 250);
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_EQ(w->zoom, 1.0);
    EXPECT_EQ(w->dockSite, nullptr);
}

TEST_F(ImageWinTest, ControlsFollowTheKind)
{
    // One row for each image kind. The colour space box is enabled only for the three-channel
    // kinds. The channel boxes are enabled for those and for the single complex image, where they
    // choose magnitude, real and imaginary part and start with the magnitude alone.
    struct Case {
        Image* img;
        bool colourBox;
        bool channelBoxes;
        const char* captions[3];
        bool checked[3];
    } cases[] = {
        {Make<IntImage>(2, 2), false, false, {"Y", "Cr", "Cb"}, {true, true, true}},
        {Make<FltImage>(2, 2), false, false, {"Y", "Cr", "Cb"}, {true, true, true}},
        {Make<CmplxImage>(2, 2), false, true, {"絶対値", "実数Cr", "虚数Cb"}, {true, false, false}},
        {Make<Int3chImage>(2, 2), true, true, {"R", "G", "B"}, {true, true, true}},
        {Make<Flt3chImage>(2, 2), true, true, {"R", "G", "B"}, {true, true, true}},
        {Make<Cmplx3chImage>(2, 2), true, true, {"R", "G", "B"}, {true, true, true}},
    };
    for (const Case& c : cases) {
        TFormImageWin* w = Win(c.img);
        // The windows are not shown in this test, so the controls are brought in line with the
        // image's kind by this direct call.
        w->UpdateDisplay(true);
        SCOPED_TRACE(ImageKindName[c.img->Kind()]);
        EXPECT_EQ(w->ComboBox1->isEnabled(), c.colourBox);
        QCheckBox* boxes[3] = {w->CheckBox1, w->CheckBox2, w->CheckBox3};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(boxes[i]->isEnabled(), c.channelBoxes);
            EXPECT_EQ(boxes[i]->text(), QString::fromUtf8(c.captions[i]));
            EXPECT_EQ(boxes[i]->isChecked(), c.checked[i]);
        }
    }
}

TEST_F(ImageWinTest, IntImageShowsItsSizeKindAndDescriptionInGrey)
{
    IntImage* img = Make<IntImage>(200, 100);
    img->description = "Converted to Gray-scale";
    TFormImageWin* w = Shown(img);
    EXPECT_TRUE(w->IsVisible());
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(w->statusPanels[0]->text(), "200 x 100");
    EXPECT_EQ(w->statusPanels[1]->text(), "Int 1ch");
    EXPECT_EQ(w->statusPanels[2]->text(), "Converted to Gray-scale");
    EXPECT_EQ(w->Image1->picture.Width(), 200);
    EXPECT_EQ(w->Image1->size(), QSize(200, 100));
    const QRgb p = PixelShown(w, 37, 11);
    // At the default white level 255 and gamma 2.2 a sample from 0 to 255 appears unchanged, so
    // the expected value is the sample itself.
    EXPECT_EQ(qRed(p), img->layer[0][11][37]);
    EXPECT_EQ(qGreen(p), qRed(p));
    EXPECT_EQ(qBlue(p), qRed(p));
}

TEST_F(ImageWinTest, ComplexShowsGreyMagnitudeThenTheRealPartAsCr)
{
    CmplxImage* img = Make<CmplxImage>(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) img->layer[0][y][x] = ComplexFlt(0.1f * x - 0.3f, 0.05f * y);
    TFormImageWin* w = Shown(img);
    for (int x = 0; x < 8; ++x) {
        // Row 2 has imaginary part 0.1 and real parts from -0.3 to 0.4, so equal red, green and
        // blue show that neither part adds colour while its box is off.
        const QRgb p = PixelShown(w, x, 2);
        EXPECT_EQ(qGreen(p), qRed(p));
        EXPECT_EQ(qBlue(p), qRed(p));
    }

    // Switches the real part on as Cr. The imaginary box stays off, which is why the reference
    // below passes 0 for Cb.
    QTest::mouseClick(w->CheckBox2, Qt::LeftButton);
    ASSERT_TRUE(w->CheckBox2->isChecked());
    YCrCb_RGB conv;
    Array2D<float> r(8, 4), g(8, 4), b(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const ComplexFlt z = img->layer[0][y][x];
            conv.ConvertFloatPixel(std::abs(z), z.real(), 0.0f, &r[y][x], &g[y][x], &b[y][x]);
        }
    // The reference is worked out in the order the display must follow: colour conversion on the
    // float values first, then tone mapping of each plane. Mapping first would clip and bend the
    // values that the conversion mixes.
    Array2D<unsigned char> er, eg, eb;
    ToneMapFloats(r, 1.0f, true, 0, 0, 8, 4, er, 2.2f);
    ToneMapFloats(g, 1.0f, true, 0, 0, 8, 4, eg, 2.2f);
    ToneMapFloats(b, 1.0f, true, 0, 0, 8, 4, eb, 2.2f);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const QRgb p = PixelShown(w, x, y);
            EXPECT_EQ(qRed(p), er[y][x]);
            EXPECT_EQ(qGreen(p), eg[y][x]);
            EXPECT_EQ(qBlue(p), eb[y][x]);
        }
}

TEST_F(ImageWinTest, UncheckedGreenShowsAZeroPlane)
{
    Int3chImage* img = Make<Int3chImage>(30, 20);
    TFormImageWin* w = Shown(img);
    QTest::mouseClick(w->CheckBox2, Qt::LeftButton);
    ASSERT_FALSE(w->CheckBox2->isChecked());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            // The switched-off channel must be present and filled with zeros, while red keeps its
            // samples. The check is made on the rendered plane as well as on the bitmap.
            EXPECT_EQ(w->RenderedWhole().planeG[y][x], 0);
            EXPECT_EQ(qRed(PixelShown(w, x, y)), img->layer[0][y][x]);
        }
    EXPECT_EQ(qGreen(PixelShown(w, 5, 5)), 0);
}

TEST_F(ImageWinTest, ColourSpaceChoiceChangesColoursNotSamples)
{
    Int3chImage* img = Make<Int3chImage>(16, 8);
    TFormImageWin* w = Shown(img);
    const Array2D<int> samples = img->layer[1];
    const QRgb before = PixelShown(w, 9, 3);

    w->ComboBox1->setCurrentIndex(1);
    // Qt sends activated only when a user picks an entry, not on setCurrentIndex, so the test
    // sends it itself. Index 1 is YCrCb and index 4, used below, is Lab.
    emit w->ComboBox1->activated(1);
    EXPECT_EQ(img->colorSpace, 1);
    EXPECT_EQ(w->CheckBox1->text(), "Y");
    EXPECT_EQ(w->CheckBox2->text(), "Cr");
    EXPECT_EQ(w->CheckBox3->text(), "Cb");
    EXPECT_NE(PixelShown(w, 9, 3), before);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(img->layer[1][y][x], samples[y][x]);

    w->ComboBox1->setCurrentIndex(4);
    emit w->ComboBox1->activated(4);
    EXPECT_EQ(w->CheckBox3->text(), "b");
}

// The cases run in order on one window, and a refused text must leave the size set by the last
// accepted one. Thus "5" and "2000" keep 200 x 100, while "abc" and the empty text keep the 20 x
// 10 that "10" gave. The limits 10 and 1600 are themselves accepted.
TEST_F(ImageWinTest, ZoomTakesTypedPercentagesFromTenToSixteenHundred)
{
    TFormImageWin* w = Shown(Make<Int3chImage>(200, 100));
    struct Case {
        const char* text;
        QSize size;
    } cases[] = {
        {"5", {200, 100}}, {"2000", {200, 100}}, {"10", {20, 10}},       {"abc", {20, 10}},
        {"", {20, 10}},    {"250", {500, 250}},  {"1600", {3200, 1600}}, {"100", {200, 100}},
    };
    for (const Case& c : cases) {
        Type(w->ComboBox2, c.text);
        EXPECT_EQ(w->Image1->size(), c.size) << c.text;
        EXPECT_EQ(w->PaintBox1->size(), c.size) << c.text;
    }
    TFormImageWin* square = Shown(Make<IntImage>(100, 100));
    Type(square->ComboBox2, "33.3");
    // 33.3 % of 100 is 33.3, which gives 33 whole pixels.
    EXPECT_EQ(square->Image1->size(), QSize(33, 33));
}

TEST_F(ImageWinTest, ASizeTypedKeyByKeyThatEndsOutOfRangeLeavesTheZoomAsItWas)
{
    TFormImageWin* w = Shown(Make<IntImage>(3, 2));
    Type(w->ComboBox2, "200");
    ASSERT_EQ(w->Image1->size(), QSize(6, 4));
    // "3", "32", "320" are met on the way to "3200"; the last is no size.
    w->ComboBox2->lineEdit()->selectAll();
    QTest::keyClicks(w->ComboBox2->lineEdit(), "3200");
    // 32 and 320 are valid sizes by themselves, so a zoom left over from either of them would show
    // here as 0.32 or 3.2.
    EXPECT_EQ(w->zoom, 2.0);
    EXPECT_EQ(w->Image1->size(), QSize(6, 4));
    // Typing alone does not end the edit, so the signal is sent by hand. The refused text must
    // then give way to the zoom still in force, 2.0 or "200".
    emit w->ComboBox2->lineEdit()->editingFinished();
    EXPECT_EQ(w->ComboBox2->currentText(), "200");
}

TEST_F(ImageWinTest, ZoomKeysFitTheWindowShowActualSizeAndStepThroughTheList)
{
    // The scroll box of a 700 x 500 window holds a few hundred pixels each way.
    TFormImageWin* w = Shown(Make<IntImage>(2000, 1000));
    // This is the viewport's size as if no scroll bars were needed, so the room measured does not
    // depend on bars that the unfitted picture has brought up.
    const QSize room = w->ScrollBox1->maximumViewportSize();
    w->ZoomToFit();
    EXPECT_LE(w->Image1->width(), room.width());
    EXPECT_LE(w->Image1->height(), room.height());
    // A tenth of a percent more would not fit.
    const double next = w->zoom + 0.001;
    // One side is enough to stop the zoom, hence the "or". A step of 0.001 adds two pixels to the
    // width of 2000 and one to the height of 1000.
    EXPECT_TRUE(int(2000 * next) > room.width() || int(1000 * next) > room.height());

    // A step goes to the nearest list entry beyond the present zoom, which need not be in the list
    // itself: from 120 it goes up to 150 and down to 100. At the ends, 1600 and 25, the zoom stays
    // put.
    struct Case {
        const char* start;
        void (TFormImageWin::*key)();
        const char* text;
    } cases[] = {
        {"250", &TFormImageWin::ZoomToActualSize, "100"},
        {"100", &TFormImageWin::ZoomIn, "150"},
        {"100", &TFormImageWin::ZoomOut, "75"},
        {"1600", &TFormImageWin::ZoomIn, "1600"},
        {"25", &TFormImageWin::ZoomOut, "25"},
        {"120", &TFormImageWin::ZoomIn, "150"},
        {"120", &TFormImageWin::ZoomOut, "100"},
    };
    for (const Case& c : cases) {
        Type(w->ComboBox2, c.start);
        (w->*c.key)();
        EXPECT_EQ(w->ComboBox2->currentText().toStdString(), c.text) << c.start;
    }

    // A small picture fits at 100 %, never larger.
    TFormImageWin* small = Shown(Make<IntImage>(20, 10));
    // Starting from 400 makes the fit do something: it has to come down to 100 and stop there,
    // although the picture would fit at a larger zoom.
    Type(small->ComboBox2, "400");
    small->ZoomToFit();
    EXPECT_EQ(small->ComboBox2->currentText(), "100");
    EXPECT_EQ(small->Image1->size(), QSize(20, 10));
    // From the keyboard, in a floating window.
    small->activateWindow();
    QTest::keyClick(small, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(small->ComboBox2->currentText(), "150");
    QTest::keyClick(small, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(small->ComboBox2->currentText(), "100");
}

TEST_F(ImageWinTest, WhiteLevelAndGammaIgnoreValuesThatAreNotPositiveNumbers)
{
    FltImage* img = Make<FltImage>(4, 4);
    img->layer[0] = 0.25f;
    TFormImageWin* w = Shown(img);
    EXPECT_EQ(w->ComboBox3->currentText(), "1");
    // 0.25 at white level 1 is a quarter of full scale, shown as 64.
    EXPECT_EQ(qRed(PixelShown(w, 1, 1)), 64);
    // "nan" and "inf" can be read as floating-point numbers, and infinity is greater than zero, so
    // a check of the sign alone would not refuse them all. Both boxes must keep the image's value
    // for each text.
    for (const char* text : {"0", "-1", "abc", "", "nan", "inf"}) {
        Type(w->ComboBox3, text);
        EXPECT_EQ(img->whiteLevel, 1.0) << text;
        EXPECT_EQ(qRed(PixelShown(w, 1, 1)), 64) << text;
        Type(w->ComboBox4, text);
        EXPECT_EQ(img->gamma, 2.2) << text;
    }
    // Half the white level: twice the brightness.
    Type(w->ComboBox3, "0.5");
    EXPECT_EQ(img->whiteLevel, 0.5);
    // 0.25 divided by the white level 0.5 is half of full scale, shown as 128.
    EXPECT_EQ(qRed(PixelShown(w, 1, 1)), 128);

    IntImage* ints = Make<IntImage>(1, 1);
    ints->layer[0] = 64;
    TFormImageWin* wi = Shown(ints);
    Type(wi->ComboBox4, "1.0");
    EXPECT_EQ(ints->gamma, 1.0);
    // Gamma 1.0 treats the samples as linear and brightens them for display: 255 * (64 / 255)^(1 /
    // 2.2) is about 136. At 2.2 the sample 64 would stay 64.
    EXPECT_EQ(qRed(PixelShown(wi, 0, 0)), 136);

    // The boxes show the image's values in general format.
    ints->whiteLevel = 0.03125;
    ints->gamma = 2.2;
    wi->UpdateDisplay(false);
    EXPECT_EQ(wi->ComboBox3->currentText(), "0.03125");
    EXPECT_EQ(wi->ComboBox4->currentText(), "2.2");
}

TEST_F(ImageWinTest, AbsSwitchColoursItsBoxAndRemaps)
{
    IntImage* img = Make<IntImage>(2, 1);
    img->layer[0][0][0] = -100;
    TFormImageWin* w = Shown(img);
    // The Abs. box starts checked, so -100 is shown by its magnitude. The first click switches it
    // off and the negative sample is cut to 0.
    EXPECT_EQ(qRed(PixelShown(w, 0, 0)), 100);
    QTest::mouseClick(w->CheckBox4, Qt::LeftButton);
    EXPECT_EQ(qRed(PixelShown(w, 0, 0)), 0);
    EXPECT_EQ(w->CheckBox4->palette().color(QPalette::Window),
              w->palette().color(QPalette::Button));
    QTest::mouseClick(w->CheckBox4, Qt::LeftButton);
    // Red marks the box while magnitudes are shown; switched off, it takes the window's ordinary
    // button colour.
    EXPECT_EQ(w->CheckBox4->palette().color(QPalette::Window), QColor(Qt::red));
}

TEST_F(ImageWinTest, ToolWindowsFollowTheWindowOnViewAndLetGoOfItsImage)
{
    Int3chImage* a = Make<Int3chImage>(10, 10);
    ASSERT_NE(FormDump, nullptr);
    ASSERT_NE(FormHistogram, nullptr);
    TFormImageWin* wa = Shown(a);
    EXPECT_EQ(FormDump->boundImage, a);
    // The dump window holds the address of the window's own bitmap, not just the image, so both
    // pointers have to be let go before that window is destroyed.
    EXPECT_EQ(FormDump->boundBitmap, &wa->Image1->picture.GetBitmap());
    EXPECT_EQ(FormHistogram->FrameHistBox3->boundImage, a);

    Int3chImage* b = Make<Int3chImage>(10, 10);
    Shown(b);
    EXPECT_EQ(FormDump->boundImage, b);
    // Called directly, so the result does not depend on whether the desktop really gives the
    // window the focus.
    wa->FormActivate();
    EXPECT_EQ(FormDump->boundImage, a);
    EXPECT_EQ(FormHistogram->FrameHistBox1->boundImage, a);

    Destroy(b);  // unbinds whatever the tool windows showed
    // The tool windows were showing a at this point, not b, yet they are expected to be empty:
    // destroying an image clears the binding even when another, still living image is bound.
    EXPECT_EQ(FormDump->boundImage, nullptr);
    EXPECT_EQ(FormDump->boundBitmap, nullptr);
    EXPECT_EQ(FormHistogram->FrameHistBox1->boundImage, nullptr);
}

TEST(ImageWinText, GeneralFormatAndFileExtensions)
{
    EXPECT_EQ(GeneralFloatText(255), "255");
    EXPECT_EQ(GeneralFloatText(2.2), "2.2");
    EXPECT_EQ(GeneralFloatText(0.03125), "0.03125");
    // In double precision the sum is 0.30000000000000004. Cut to 15 significant digits and without
    // trailing zeros it reads 0.3.
    EXPECT_EQ(GeneralFloatText(0.1 + 0.2), "0.3");  // 15 significant digits at most

    EXPECT_EQ(ChangeFileExt("name.png", ".tif"), "name.tif");
    EXPECT_EQ(ChangeFileExt("name", ".tif"), "name.tif");
    // The dot in the folder name a.b does not start an extension. The file name has none, so the
    // new one is added at the end.
    EXPECT_EQ(ChangeFileExt("/tmp/a.b/name", ".hdr"), "/tmp/a.b/name.hdr");
    // Only the part after the last dot is replaced, so ".tar" stays.
    EXPECT_EQ(ChangeFileExt("/tmp/x.tar.gz", ".hdr"), "/tmp/x.tar.hdr");
}
