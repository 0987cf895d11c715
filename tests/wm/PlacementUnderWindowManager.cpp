// The tool windows under a real window manager, which frames each window
// after it is shown and may move it. Run by scripts/wm-placement.sh on a
// virtual X server of a given size: every order of opening the pixel viewer,
// the histogram and the equalizer (by Forward) leaves the three apart from
// each other, clear of the main window's title and menu bar, and on screen.
// The frames are the ones the window manager reports once it has framed them.
#include "ui/ImageWin.h"
#include "ui/MainWindows.h"
#include "ui/TFDump.h"
#include "ui/TFHistogram.h"
#include "ui/ToolWindows.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

enum class Tool { PixelViewer, Histogram, Forward };
using Order = std::array<Tool, 3>;

const char* NameOf(Tool tool)
{
    switch (tool) {
    case Tool::PixelViewer:
        return "PixelViewer";
    case Tool::Histogram:
        return "Histogram";
    case Tool::Forward:
        return "Forward";
    }
    return "";
}

std::string Text(const QRect& r)
{
    return std::to_string(r.left()) + "," + std::to_string(r.top()) + " " +
           std::to_string(r.width()) + "x" + std::to_string(r.height());
}

// The frame the window manager has put around a window, as the X server
// has it: the window's ancestor that is a child of the root window.
QRect XFrameOf(const QWidget* w)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return {};
    xcb_connection_t* c = x11->connection();
    xcb_window_t window = xcb_window_t(w->winId());
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree) return {};
        const bool top = tree->parent == tree->root;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (top) break;
        window = parent;
    }
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!g) return {};
    const QRect frame(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    std::free(g);
    return frame;
}

bool Framed(const QWidget* w)
{
    const QRect frame = XFrameOf(w);
    return frame.width() > w->width() && frame.height() > w->height();
}

// Waits until the window is on screen, framed, and has stopped moving: the
// window manager's frame arrives after the window is mapped, and the window
// may be placed once more then.
void WaitUntilSettled(QWidget* w)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w)) << w->windowTitle().toStdString();
    QElapsedTimer clock;
    clock.start();
    QRect last;
    int steady = 0;
    while (clock.elapsed() < 5000 && steady < 3) {
        QTest::qWait(60);
        const QRect now = XFrameOf(w);
        steady = Framed(w) && now == last ? steady + 1 : 0;
        last = now;
    }
    EXPECT_TRUE(Framed(w)) << w->windowTitle().toStdString() << " was never framed";
}

class PlacementUnderWindowManager : public ::testing::TestWithParam<Order> {
protected:
    void SetUp() override
    {
        InstallImageWindowFactory();
        form1 = std::make_unique<TForm1>();
        form2 = std::make_unique<TForm2>();
        ConnectMainWindows(*form1, *form2);
        OpenStartupImage(*form1, {"ondelle"});
        form1->show();
        WaitUntilSettled(form1.get());
    }

    void TearDown() override
    {
        DestroyToolWindows();
        form2.reset();
        form1.reset();
        SetImageWindowFactory(nullptr);
    }

    QWidget* Open(Tool tool)
    {
        switch (tool) {
        case Tool::PixelViewer:
            form1->MenuPixelWinClick();
            return FormDump;
        case Tool::Histogram:
            form1->MenuHistogramWinClick();
            return FormHistogram;
        case Tool::Forward:
            form1->BitBtn1Click();
            return form2.get();
        }
        return nullptr;
    }

    // The main window's title bar and menu bar: the strip at the top of its
    // frame down to the menu bar's bottom edge.
    QRect TitleAndMenu() const
    {
        const QRect frame = XFrameOf(form1.get());
        const QMenuBar* menu = form1->menuBar();
        const int bottom = menu->mapToGlobal(QPoint(0, menu->height() - 1)).y();
        return QRect(frame.topLeft(), QPoint(frame.right(), bottom));
    }

    void Shoot(const std::string& name) const
    {
        const QString dir = qEnvironmentVariable("ONDELLE_WM_SHOTS");
        if (dir.isEmpty()) return;
        QScreen* screen = QGuiApplication::primaryScreen();
        const QString size =
            QString("%1x%2").arg(screen->size().width()).arg(screen->size().height());
        screen->grabWindow(0).save(
            QDir(dir).filePath(size + "-" + QString::fromStdString(name) + ".png"));
    }

    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
};

TEST_P(PlacementUnderWindowManager, ToolWindowsStayApartOnScreenAndOffTheMainMenu)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    std::vector<QWidget*> shown;
    std::string steps;
    for (Tool tool : GetParam()) {
        QWidget* w = Open(tool);
        ASSERT_NE(w, nullptr);
        WaitUntilSettled(w);
        shown.push_back(w);
        if (qEnvironmentVariableIsSet("ONDELLE_WM_TRACE"))
            for (QWidget* s : shown)
                std::fprintf(stderr, "after %s: %s %s visible %d client %s X %s\n", NameOf(tool),
                             s->windowTitle().toUtf8().constData(),
                             Text(s->frameGeometry()).c_str(), int(s->isVisible()),
                             Text(s->geometry()).c_str(), Text(XFrameOf(s)).c_str());
        steps += std::string(steps.empty() ? "" : "-") + NameOf(tool);
        Shoot(steps);
    }
    // Every window again: a later one's placement must not have moved an
    // earlier one onto it, and the frames may have settled late.
    for (QWidget* w : shown) WaitUntilSettled(w);

    const QRect menu = TitleAndMenu();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QRect frame = XFrameOf(shown[i]);
        const std::string name = shown[i]->windowTitle().toStdString() + " at " + Text(frame);
        EXPECT_TRUE(area.contains(frame)) << name << " leaves the screen " << Text(area);
        EXPECT_FALSE(frame.intersects(menu)) << name << " covers the main menu " << Text(menu);
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(frame.intersects(XFrameOf(shown[j])))
                << name << " covers " << shown[j]->windowTitle().toStdString() << " at "
                << Text(XFrameOf(shown[j]));
    }
    EXPECT_TRUE(area.contains(XFrameOf(form1.get()))) << Text(XFrameOf(form1.get()));
}

std::vector<Order> EveryOrder()
{
    Order order{Tool::PixelViewer, Tool::Histogram, Tool::Forward};
    std::vector<Order> orders;
    do orders.push_back(order);
    while (std::next_permutation(order.begin(), order.end()));
    return orders;
}

std::string OrderName(const ::testing::TestParamInfo<Order>& info)
{
    std::string name;
    for (Tool tool : info.param) name += NameOf(tool);
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryOrder, PlacementUnderWindowManager, ::testing::ValuesIn(EveryOrder()),
                         OrderName);

}  // namespace
