// Selection, scrolling, wheel zoom, synchronisation and blinking of image
// windows, driven through the mouse.
#include "ImageWinFixture.h"

#include "ui/TFDump.h"

#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// Positions are in the widget's own coordinates, which equal image pixels at 100 % zoom. The press
// decides whether the drag draws a new selection or moves the present one, so a test must choose
// its start point with the current selection in mind.
void Drag(QWidget* w, QPoint from, QPoint to)
{
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QTest::mouseMove(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

// A delta of 120 is one notch, positive for turning in. The event is delivered before the function
// returns, so the result can be checked at once.
void Wheel(QWidget* w, int delta)
{
    const QPoint at = w->rect().center();
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// The selection tool is chosen as a user would choose it.
TFormImageWin* SelectMode(TFormImageWin* w)
{
    // A new window starts with the scroll tool, under which a left drag would pan the view and
    // leave the selection alone.
    QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);
    EXPECT_TRUE(w->SpeedButton2->isChecked());
    return w;
}

}  // namespace

TEST_F(ImageWinTest, DrawingASelectionIncludesBothCornerPixels)
{
    Int3chImage* img = Make<Int3chImage>(100, 60);
    TFormImageWin* w = SelectMode(Shown(img));
    // Dragged leftwards, so the corners must be sorted: columns 4 to 10 and rows 20 to 30 are
    // taken, and the exclusive right and bottom become 11 and 31.
    Drag(w->Image1, {10, 20}, {4, 30});
    EXPECT_EQ(img->selection, (Rect{4, 20, 11, 31}));
    EXPECT_EQ(w->dragMode, TFormImageWin::DragMode::Idle);
    EXPECT_TRUE(w->Timer1->isActive());
    // The release re-maps with the new selection: outside is at half level.
    EXPECT_EQ(w->RenderedWhole().planeR[40][50], img->layer[0][40][50] >> 1);
    EXPECT_EQ(w->RenderedWhole().planeR[25][6], img->layer[0][25][6]);

    // Dragging past the right edge stops at the image's edge.
    Drag(w->Image1, {90, 5}, {150, 8});
    // The press lies outside the previous selection and so starts a new one. Column 150 is clamped
    // to 99, which gives a right edge of 100.
    EXPECT_EQ(img->selection, (Rect{90, 5, 100, 9}));
}

TEST_F(ImageWinTest, DuringADrawTheFrameShowsInShiftedColours)
{
    Int3chImage* img = Make<Int3chImage>(100, 60);
    TFormImageWin* w = SelectMode(Shown(img));
    QTest::mousePress(w->Image1, Qt::LeftButton, {}, {10, 10});
    QTest::mouseMove(w->Image1, {30, 20});
    EXPECT_EQ(w->dragMode, TFormImageWin::DragMode::DrawingSelection);
    // The selection already follows the pointer before the button is released.
    EXPECT_EQ(img->selection, (Rect{10, 10, 31, 21}));
    const QImage& shown = w->Image1->picture.Graphic();
    // Column 10 is the frame's left edge. The expected value comes from the rendered plane, so
    // only the frame's shift is tested: a level of 105 would show as 233, and 200 would wrap to
    // 72. Column 20 lies between the edges and stays as rendered.
    EXPECT_EQ(qRed(shown.pixel(10, 15)), (w->RenderedWhole().planeR[15][10] + 128) % 256);
    EXPECT_EQ(qRed(shown.pixel(20, 15)), w->RenderedWhole().planeR[15][20]);
    QTest::mouseRelease(w->Image1, Qt::LeftButton, {}, {30, 20});
}

TEST_F(ImageWinTest, MovingASelectionKeepsItInsideTheImage)
{
    Int3chImage* img = Make<Int3chImage>(100, 60);
    TFormImageWin* w = SelectMode(Shown(img));
    img->selection = Rect{0, 0, 20, 10};
    // The press falls inside the selection, so it moves by (-4, +1). The left edge is already at 0
    // and cannot follow, but the row still changes: each axis is limited by itself and the size
    // stays 20 x 10.
    Drag(w->Image1, {5, 5}, {1, 6});
    EXPECT_EQ(img->selection, (Rect{0, 1, 20, 11}));

    img->selection = Rect{30, 30, 40, 40};
    // With room on all sides the whole move of (+10, -5) is applied.
    Drag(w->Image1, {35, 35}, {45, 30});
    EXPECT_EQ(img->selection, (Rect{40, 25, 50, 35}));

    // A selection as wide as the image cannot move sideways.
    img->selection = Rect{0, 10, 100, 20};
    Drag(w->Image1, {50, 15}, {70, 15});
    EXPECT_EQ(img->selection, (Rect{0, 10, 100, 20}));
}

TEST_F(ImageWinTest, AClickSelectsEverything)
{
    Int3chImage* img = Make<Int3chImage>(100, 60);
    TFormImageWin* w = SelectMode(Shown(img));
    QTest::mousePress(w->Image1, Qt::LeftButton, {}, {7, 8});
    // The press alone selects the one pixel under the pointer; only a release on that same pixel
    // widens this to the whole image.
    EXPECT_EQ(img->selection, (Rect{7, 8, 8, 9}));
    QTest::mouseRelease(w->Image1, Qt::LeftButton, {}, {7, 8});
    EXPECT_EQ(img->selection, (Rect{0, 0, 100, 60}));

    // Outside a partial selection a click starts a new one, which selects all.
    img->selection = Rect{10, 10, 50, 50};
    QTest::mouseClick(w->Image1, Qt::LeftButton, {}, {80, 55});
    EXPECT_EQ(img->selection, (Rect{0, 0, 100, 60}));
    // Inside it, a click is a move by nothing.
    img->selection = Rect{10, 10, 50, 50};
    QTest::mouseClick(w->Image1, Qt::LeftButton, {}, {20, 20}, 300);
    EXPECT_EQ(img->selection, (Rect{10, 10, 50, 50}));
}

TEST_F(ImageWinTest, PointerPicksPixelsByTheZoom)
{
    Int3chImage* img = Make<Int3chImage>(100, 60);
    TFormImageWin* w = SelectMode(Shown(img));
    struct Case {
        const char* zoom;
        int x;
        int pixel;
    } cases[] = {{"200", 15, 7}, {"25", 3, 12}, {"25", 500, 99}};
    for (const Case& c : cases) {
        Type(w->ComboBox2, c.zoom);
        // The pixel is x * 100 / zoom, rounded down: 15 at 200 % gives 7, 3 at 25 % gives 12, and
        // 500 at 25 % gives 2000, clamped to the last column, 99. The handler is called directly
        // because x = 500 lies outside the 25 columns the picture has at that zoom.
        w->Image1MouseDown(Qt::LeftButton, c.x, 1);
        EXPECT_EQ(w->pressPixelX, c.pixel) << c.zoom;
        EXPECT_EQ(w->lastPixelX, c.pixel) << c.zoom;
        // Ends the drag, so the next case starts from an idle window.
        w->Image1MouseUp(Qt::LeftButton, c.x, 1);
    }
}

TEST_F(ImageWinTest, ScrollToolDragsTheView)
{
    // The image is larger than the window in both directions, so the scroll bars have a range to
    // move in.
    TFormImageWin* w = Shown(Make<IntImage>(2000, 1500), 400, 300);
    ASSERT_TRUE(w->SpeedButton1->isChecked());
    HBar(w)->setValue(100);
    QTest::mousePress(w->Image1, Qt::LeftButton, {}, {200, 200});
    EXPECT_EQ(w->dragMode, TFormImageWin::DragMode::Scrolling);
    QTest::mouseMove(w->Image1, {170, 210});
    // The picture follows the pointer: 30 columns to the left add 30 to the scroll position of
    // 100.
    EXPECT_EQ(HBar(w)->value(), 130);
    QTest::mouseRelease(w->Image1, Qt::LeftButton, {}, {170, 210});
    EXPECT_EQ(w->dragMode, TFormImageWin::DragMode::Idle);

    // Positions beyond the range are clamped.
    HBar(w)->setValue(0);
    w->Image1MouseDown(Qt::LeftButton, 10, 10);
    // Moving 190 to the right asks for position -190.
    w->Image1MouseMove(200, 10);
    EXPECT_EQ(HBar(w)->value(), 0);
    w->Image1MouseUp(Qt::LeftButton, 200, 10);
}

TEST_F(ImageWinTest, RightPressOnlyStopsTheBlinking)
{
    Int3chImage* img = Make<Int3chImage>(100, 60);
    TFormImageWin* w = SelectMode(Shown(img));
    img->selection = Rect{10, 10, 20, 20};
    // The point lies outside the selection, where a left press would start a new one.
    w->Image1MouseDown(Qt::RightButton, 50, 50);
    EXPECT_EQ(w->dragMode, TFormImageWin::DragMode::Idle);
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_EQ(img->selection, (Rect{10, 10, 20, 20}));
    w->Image1MouseUp(Qt::RightButton, 50, 50);
    EXPECT_TRUE(w->Timer1->isActive());
}

TEST_F(ImageWinTest, WheelStepsThroughTheZoomItems)
{
    TFormImageWin* w = Shown(Make<Int3chImage>(100, 60));
    Wheel(w->Image1, 120);
    EXPECT_EQ(w->ComboBox2->currentText(), "150");
    EXPECT_EQ(w->zoom, 1.5);
    // Two notches in one event make two steps: from "150" past "100" to "75".
    Wheel(w->Image1, -240);
    EXPECT_EQ(w->ComboBox2->currentText(), "75");

    // At "25" turning out keeps the zoom but re-centres on the last pixel.
    TFormImageWin* big = Shown(Make<IntImage>(3000, 2000), 400, 300);
    Type(big->ComboBox2, "25");
    // Set by hand as the pixel last under the pointer; the view is to be centred on it.
    big->lastPixelX = 1600;
    big->lastPixelY = 1200;
    HBar(big)->setValue(0);
    Wheel(big->Image1, -120);
    EXPECT_EQ(big->ComboBox2->currentText(), "25");
    // Pixel 1600 lies at 400 in the picture at 25 %, and half the viewport's width is taken off to
    // bring it to the middle. Row 1200 lies at 300 in the same way.
    EXPECT_EQ(HBar(big)->value(), 400 - big->ScrollBox1->viewport()->width() / 2);
    EXPECT_EQ(VBar(big)->value(), 300 - big->ScrollBox1->viewport()->height() / 2);

    // A typed zoom has no item: turning in starts again at the first one.
    Type(big->ComboBox2, "250");
    Wheel(big->Image1, 120);
    EXPECT_EQ(big->ComboBox2->currentText(), "25");
}

TEST_F(ImageWinTest, WheelPastTheLargestZoomOpensThePixelViewer)
{
    Int3chImage* img = Make<Int3chImage>(100, 60);
    TFormImageWin* w = Shown(img);
    ASSERT_NE(FormDump, nullptr);
    // Hidden first, so that only the wheel can be the reason it is visible later.
    FormDump->hide();
    w->ComboBox2->setCurrentIndex(w->ComboBox2->count() - 1);
    w->lastPixelX = 40;
    w->lastPixelY = 30;
    Wheel(w->Image1, 120);
    // There is no larger item to step to, so the zoom itself stays.
    EXPECT_EQ(w->ComboBox2->currentText(), "1600");
    EXPECT_TRUE(FormDump->isVisible());
    EXPECT_EQ(FormDump->boundImage, img);
    // The viewer is reached through a global pointer and not through this window, so it is put
    // away for the tests that follow.
    FormDump->hide();
}

TEST_F(ImageWinTest, FocusedGammaOrWhiteLevelBoxKeepsTheWheel)
{
    TFormImageWin* w = Shown(Make<Int3chImage>(100, 60));
    w->activateWindow();
    // A widget has the keyboard focus only while its window is active, so the focus checks below
    // depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->ComboBox4->setFocus();
    ASSERT_TRUE(w->ComboBox4->hasFocus());
    bool handled = false;
    // Called directly to read the handled flag, which stays false when the focused box is to have
    // the wheel for itself.
    w->FormMouseWheel(Qt::NoModifier, 120, {}, handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(w->ComboBox2->currentText(), "100");

    // Focus in the zoom box does not hold the wheel back.
    w->ComboBox2->setFocus();
    w->FormMouseWheel(Qt::NoModifier, 120, {}, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(w->ComboBox2->currentText(), "150");
}

TEST_F(ImageWinTest, SyncMovesOnlyWindowsWithTheirOwnSyncChecked)
{
    TFormImageWin* first = Shown(Make<IntImage>(2000, 1500), 400, 300);
    TFormImageWin* second = Shown(Make<IntImage>(2000, 1500), 400, 300);
    // Both boxes start checked; this click clears the first one's. The box decides whether a
    // window follows, not whether it leads, so the first can still move the second.
    QTest::mouseClick(first->CheckBox5, Qt::LeftButton);
    ASSERT_FALSE(first->CheckBox5->isChecked());
    EXPECT_EQ(first->Label4->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(second->Label4->palette().color(QPalette::WindowText), QColor(Qt::red));

    // The first leads: zoom and scroll reach the second.
    first->ComboBox2->setCurrentIndex(6);  // "200"
    first->ComboBox2Change();
    EXPECT_EQ(second->ComboBox2->currentText(), "200");
    // 2000 columns at 200 %.
    EXPECT_EQ(second->Image1->width(), 4000);
    HBar(first)->setValue(321);
    VBar(first)->setValue(123);
    EXPECT_EQ(HBar(second)->value(), 321);
    EXPECT_EQ(VBar(second)->value(), 123);

    // The second leads: the first does not follow.
    second->ComboBox2->setCurrentIndex(4);
    second->ComboBox2Change();
    HBar(second)->setValue(10);
    EXPECT_EQ(first->ComboBox2->currentText(), "200");
    EXPECT_EQ(HBar(first)->value(), 321);
}

TEST_F(ImageWinTest, OnlyAProperPartOfThePictureBlinks)
{
    Int3chImage* img = Make<Int3chImage>(40, 30);
    TFormImageWin* w = Shown(img);
    // A separate copy, because the tick under test may draw into the window's picture.
    const QImage before = w->Image1->picture.Graphic().copy();
    // The selection still covers the whole image here, so there is no frame to blink.
    w->Timer1Timer();
    EXPECT_EQ(w->blinkPhase, 0);
    EXPECT_EQ(w->Image1->picture.Graphic(), before);

    img->selection = Rect{5, 5, 15, 10};
    w->UpdateDisplay(false);
    w->Timer1Timer();
    // The phase is the amount added to the frame's levels. Ticks switch it between 128 and 0, so
    // every second tick restores the picture.
    EXPECT_EQ(w->blinkPhase, 128);
    // Held by reference, so the check after the next tick sees the picture as it is then.
    const QImage& shown = w->Image1->picture.Graphic();
    EXPECT_EQ(qGreen(shown.pixel(5, 7)), (w->RenderedWhole().planeG[7][5] + 128) % 256);
    // Right and bottom are exclusive, so (14, 9) is the corner pixel of the frame, while (8, 7)
    // below lies inside it and keeps its level.
    EXPECT_EQ(qGreen(shown.pixel(14, 9)), (w->RenderedWhole().planeG[9][14] + 128) % 256);
    EXPECT_EQ(qGreen(shown.pixel(8, 7)), w->RenderedWhole().planeG[7][8]);
    w->Timer1Timer();
    EXPECT_EQ(w->blinkPhase, 0);
    EXPECT_EQ(qGreen(shown.pixel(5, 7)), w->RenderedWhole().planeG[7][5]);

    // A hidden window does not blink.
    w->HideWindow();
    // The phase was 0 before, so a tick that counted would leave 128.
    w->Timer1Timer();
    EXPECT_EQ(w->blinkPhase, 0);
}

TEST_F(ImageWinTest, SelectAllFromTheMenuRemaps)
{
    Int3chImage* img = Make<Int3chImage>(40, 30);
    TFormImageWin* w = Shown(img);
    img->selection = Rect{5, 5, 15, 10};
    w->UpdateDisplay(false);
    // Blue at the corner is 2 * 60 = 120, shown as 60 while it lies outside the selection and as
    // 120 again once everything is selected.
    EXPECT_EQ(w->RenderedWhole().planeB[0][0], img->layer[2][0][0] >> 1);
    w->MenuSelectAll->trigger();
    EXPECT_EQ(img->selection, (Rect{0, 0, 40, 30}));
    EXPECT_EQ(w->RenderedWhole().planeB[0][0], img->layer[2][0][0]);
}
