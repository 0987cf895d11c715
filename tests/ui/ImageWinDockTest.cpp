// Docking image windows as tabs of the main window's tab area, floating
// them, hiding and showing them.
#include "ImageWinFixture.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>

TEST_F(ImageWinTest, WindowsDockUndockAndDockAgain)
{
    QTabWidget site;
    site.resize(600, 400);
    site.show();
    SetMainDockSite(&site);
    IntImage* img = Make<IntImage>(50, 40);
    TFormImageWin* w = Win(img);

    // A new window docks at once, as a hidden tab until its image shows it.
    ASSERT_EQ(w->dockSite, &site);
    ASSERT_EQ(site.indexOf(w), 0);
    EXPECT_FALSE(site.isTabVisible(0));
    EXPECT_EQ(site.tabText(0), "Image0");
    EXPECT_FALSE(w->menuBar()->isVisibleTo(w));
    EXPECT_TRUE(w->MenuCopy->shortcut().isEmpty());
    img->ShowImageWin();
    EXPECT_TRUE(img->IsImageWinVisible());
    EXPECT_TRUE(site.isTabVisible(0));
    EXPECT_EQ(site.currentWidget(), w);
    EXPECT_EQ(w->statusPanels[0]->text(), "50 x 40");
    w->SetCaption("Frequency");
    EXPECT_EQ(site.tabText(0), "Frequency");

    // Undocked, it floats at the work area's top-left with its own menu.
    w->MenuUndockWindow->trigger();
    EXPECT_EQ(w->dockSite, nullptr);
    EXPECT_EQ(site.count(), 0);
    EXPECT_TRUE(w->isWindow());
    EXPECT_TRUE(w->isVisible());
    const QRect area = w->screen()->availableGeometry();
    EXPECT_EQ(w->pos(), area.topLeft());
    EXPECT_TRUE(w->menuBar()->isVisibleTo(w));
    EXPECT_FALSE(w->MenuCopy->shortcut().isEmpty());

    // Undocking a floating window moves it back to the corner.
    w->move(area.left() + 100, area.top() + 50);
    w->MenuUndockWindowClick();
    EXPECT_EQ(w->pos(), area.topLeft());

    w->MenuDockWindow->trigger();
    EXPECT_EQ(w->dockSite, &site);
    EXPECT_EQ(site.indexOf(w), 0);
    EXPECT_TRUE(site.isTabVisible(0));
    EXPECT_FALSE(w->isWindow());

    // "Close" hides the tab; the window and its image stay.
    w->MenuHide->trigger();
    EXPECT_FALSE(img->IsImageWinVisible());
    EXPECT_FALSE(site.isTabVisible(0));
    img->ShowImageWin();
    EXPECT_TRUE(site.isTabVisible(0));

    // Destroying the image removes its tab.
    Destroy(img);
    EXPECT_EQ(site.count(), 0);
}

TEST_F(ImageWinTest, DockWindowWithoutADockSiteDoesNothing)
{
    TFormImageWin* w = Shown(Make<IntImage>(10, 10));
    w->MenuDockWindowClick();
    EXPECT_EQ(w->dockSite, nullptr);
    EXPECT_TRUE(w->isWindow());
    w->DockInto(nullptr);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(ImageWinTest, ClosingAFloatingWindowOnlyHidesIt)
{
    IntImage* img = Make<IntImage>(10, 10);
    TFormImageWin* w = Shown(img);
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(img->IsImageWinVisible());
    EXPECT_EQ(Win(img), w);
    img->ShowImageWin();
    EXPECT_TRUE(w->isVisible());
    img->HideImageWin();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(ImageWinTest, ADockSiteThatGoesFirstLeavesTheImageSafe)
{
    auto site = std::make_unique<QTabWidget>();
    SetMainDockSite(site.get());
    IntImage* img = Make<IntImage>(10, 10);
    ASSERT_EQ(Win(img)->dockSite, site.get());
    site.reset();  // takes its pages with it
    EXPECT_EQ(img->imageWin, nullptr);
    EXPECT_EQ(MainDockSite, nullptr);
    for (TFormImageWin* w : ImageWins) EXPECT_EQ(w, nullptr);
}
