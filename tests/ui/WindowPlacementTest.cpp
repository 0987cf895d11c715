/*
 * Checks where tool windows and an undocked image window land on the screen. Two table tests hand
 * PlaceToolFrame plain rectangles, with no window shown, and compare the frame it returns with the
 * expected one and with the work area. The other two drive the fixture's windows through their
 * click handlers, then measure the real frames against the primary screen's available geometry.
 */
#include "Unit1Fixture.h"

#include "ui/TFDump.h"
#include "ui/TFHistogram.h"
#include "ui/ToolWindows.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Gives "940,0 226x600" for a frame, so a failed comparison shows position and size at once.
std::string Text(const QRect& r)
{
    return std::to_string(r.left()) + "," + std::to_string(r.top()) + " " +
           std::to_string(r.width()) + "x" + std::to_string(r.height());
}

// Tool windows left on screen by earlier tests would take room.
void HideToolWindows()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowType() == Qt::Tool) w->hide();
}

// Tests each pair once. Frames that only touch count as apart: one ending at column 939 and one
// starting at 940 share no pixel. An empty or single-frame list gives true.
bool Disjoint(const std::vector<QRect>& frames)
{
    for (std::size_t i = 0; i < frames.size(); ++i)
        for (std::size_t j = i + 1; j < frames.size(); ++j)
            if (frames[i].intersects(frames[j])) return false;
    return true;
}

}  // namespace

TEST(WindowPlacement, ToolFramesGoBesideTheMainWindowWithoutCoveringEachOther)
{
    const QRect area(0, 0, 1600, 1000);
    const QRect mainFrame(90, 0, 850, 600);  // right edge at 939
    const QRect equalizer(940, 0, 226, 600);
    const QRect histogram(1166, 0, 334, 510);
    // Worked rows: the third frame cannot go right of both (1500 + 467 > 1600), so it starts at
    // row 600 and shrinks from 418 to the 400 rows left, still above its minimum of 200. In the
    // fourth, column 1274 is free only down to row 510, enough for a minimum of 480. The last is
    // held on the area at 1600 - 1500 = 100 and 1000 - 980 = 20.
    const struct {
        const char* what;
        QSize size;
        int minimumHeight;
        QRect anchor;
        std::vector<QRect> taken;
        QRect expected;
    } cases[] = {
        {"first window: right of the main window, tops aligned",
         {226, 600},
         400,
         mainFrame,
         {},
         {940, 0, 226, 600}},
        {"second: right of the first",
         {334, 510},
         420,
         mainFrame,
         {equalizer},
         {1166, 0, 334, 510}},
        {"too wide beside both: under the first, shortened to the area",
         {467, 418},
         200,
         mainFrame,
         {equalizer, histogram},
         {940, 600, 467, 400}},
        {"shortened to end above a frame below it",
         {226, 600},
         480,
         mainFrame,
         {{940, 0, 334, 510}, {940, 510, 467, 420}},
         {1274, 0, 226, 510}},
        {"no main window: the work area's top-right corner",
         {300, 400},
         400,
         QRect(),
         {},
         {1300, 0, 300, 400}},
        {"main window at the right edge: at its left, tops aligned",
         {467, 418},
         418,
         QRect(1350, 20, 200, 100),
         {},
         {883, 20, 467, 418}},
        {"no room that leaves the main window free: covering the least of it",
         {700, 900},
         900,
         mainFrame,
         {equalizer},
         {0, 100, 700, 900}},
        {"no room at all: cascaded from the last one, kept on the area",
         {1500, 980},
         980,
         mainFrame,
         {equalizer},
         {100, 20, 1500, 980}},
    };
    for (const auto& c : cases) {
        // The empty list means no part of the main window is kept clear, and no minimum width is
        // given; every row expects its full width back.
        const QRect placed = PlaceToolFrame({c.size, c.minimumHeight, c.anchor, c.taken, area, {}});
        EXPECT_EQ(Text(placed), Text(c.expected)) << c.what;
        EXPECT_TRUE(area.contains(placed)) << c.what;
    }
}

TEST(WindowPlacement, WithoutRoomBesideTheMainWindowAFrameCoversItsImageAreaOnly)
{
    // A small screen: the main window leaves a strip at its right.
    const QRect area(0, 0, 1366, 768);
    const QRect mainFrame(90, 0, 850, 600);
    // A strip across the top and a panel at the left; the image area between them starts at column
    // 91 + 138 = 229 and row 39.
    const std::vector<QRect> keepClear{{90, 0, 850, 39}, {91, 39, 138, 556}};
    const QRect equalizer(940, 0, 226, 699);
    const QRect histogram(567, 39, 373, 511);
    // The strip at the right is 1366 - 940 = 426 wide, too little for 467, so the first frame sits
    // at 1366 - 467 = 899 and 768 - 279 = 489. The third gets columns 229 to 566, hence its width
    // of 338.
    const struct {
        const char* what;
        QSize size;
        QSize minimum;
        std::vector<QRect> taken;
        QRect expected;
    } cases[] = {
        {"too wide for the strip: over the image area, shortened and on the bottom edge, "
         "nearest the right, where it covers least",
         {467, 419},
         {467, 279},
         {},
         {899, 489, 467, 279}},
        {"beside the equalizer over the image area, shortened",
         {373, 511},
         {373, 425},
         {equalizer},
         {567, 343, 373, 425}},
        {"narrowed to the room between the panel and the histogram",
         {467, 419},
         {332, 275},
         {equalizer, histogram},
         {229, 493, 338, 275}},
        {"no room at all: cascaded, yet below the title and menu bar",
         {1300, 700},
         {1300, 700},
         {equalizer},
         {66, 39, 1300, 700}},
    };
    for (const auto& c : cases) {
        ToolPlacementRequest request{c.size, c.minimum.height(), mainFrame,        c.taken,
                                     area,   keepClear,          c.minimum.width()};
        const QRect placed = PlaceToolFrame(request);
        EXPECT_EQ(Text(placed), Text(c.expected)) << c.what;
        EXPECT_TRUE(area.contains(placed)) << c.what;
        // Only the top strip is checked, because the cascaded last row, from column 66 on, does
        // cross the left panel.
        EXPECT_FALSE(placed.intersects(keepClear[0])) << c.what;
    }
}

TEST_F(MainWindowTest, ShownToolWindowsStayOnTheWorkAreaApartFromEachOther)
{
    CreateToolWindows();
    HideToolWindows();
    // The test screen is small (800 x 600): the pixel viewer and histogram
    // are made as small as a user could make them, so that all three fit
    // beside each other there.
    const QSize dumpSize = FormDump->size();
    const QSize histogramSize = FormHistogram->size();
    FormDump->resize(300, 250);
    FormHistogram->resize(200, 420);
    form1->show();
    OpenStartupImage(*form1, {"ondelle"});
    form1->BitBtn1Click();  // the equalizer shows with the new spectrum
    form1->MenuPixelWinClick();
    form1->MenuHistogramWinClick();

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    std::vector<QRect> frames;
    for (QWidget* tool : {static_cast<QWidget*>(form2.get()), static_cast<QWidget*>(FormDump),
                          static_cast<QWidget*>(FormHistogram)}) {
        ASSERT_TRUE(tool->isVisible()) << tool->windowTitle().toStdString();
        // The frame includes title bar and borders, which a check of the client area alone would
        // miss.
        frames.push_back(tool->frameGeometry());
        EXPECT_TRUE(area.contains(tool->frameGeometry()))
            << tool->windowTitle().toStdString() << " at " << Text(tool->frameGeometry());
    }
    // The order is equalizer, pixel viewer, histogram; the assertion in the loop ends the test
    // early, so three entries exist here.
    EXPECT_TRUE(Disjoint(frames)) << Text(frames[0]) << " | " << Text(frames[1]) << " | "
                                  << Text(frames[2]);
    EXPECT_TRUE(area.contains(form1->frameGeometry())) << Text(form1->frameGeometry());
    FormDump->resize(dumpSize);
    FormHistogram->resize(histogramSize);
    FormDump->hide();
    FormHistogram->hide();
}

TEST_F(MainWindowTest, AnUndockedWindowLeavesTheMainWindowsMenuAndPanelFree)
{
    // Small enough for the undocked window, as large as its tab, to fit
    // beside the panel on the small test screen.
    form1->resize(520, 420);
    form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form1.get()));
    OpenStartupImage(*form1, {"ondelle"});
    form1->BitBtn1Click();
    auto* spectrum = dynamic_cast<TFormImageWin*>(form1->freqImage->imageWin.get());
    ASSERT_NE(spectrum, nullptr);
    spectrum->MenuUndockWindowClick();
    ASSERT_TRUE(spectrum->isWindow());
    const QRect frame = FrameRectOf(spectrum);
    // Unlike the cascaded table row, this frame must miss every rectangle in the list.
    for (const QRect& clear : MainWindowKeepClear(form1.get()))
        EXPECT_FALSE(frame.intersects(clear)) << Text(frame) << " over " << Text(clear);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(frame))
        << Text(frame);
}
