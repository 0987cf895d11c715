// The program's windows together: the main menu's shortcuts from every
// window, the tool windows following the image on view, and the mouse wheel
// and keyboard focus between the main window's boxes and the image windows.
#include "Unit1Fixture.h"

#include "ui/FrmHistBox.h"
#include "ui/Seams.h"
#include "ui/TFDump.h"
#include "ui/TFHistogram.h"
#include "ui/ToolWindows.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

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
}  // namespace

TEST_F(MainWindowTest, MainMenuShortcutsWorkFromEveryWindow)
{
    OpenStartupImage(*form1, {"ondelle"});
    form1->show();
    form1->BitBtn1Click();
    ASSERT_NE(FormDump, nullptr);
    TFormImageWin* floating = WindowOf(form1->freqImage);
    floating->MenuUndockWindowClick();
    floating->ShowAndActivate();

    for (QWidget* window : {static_cast<QWidget*>(FormDump), static_cast<QWidget*>(FormHistogram),
                            static_cast<QWidget*>(form2.get()), static_cast<QWidget*>(floating)}) {
        const std::string name = window->windowTitle().toStdString();
        FormHistogram->hide();
        FormDump->hide();
        ASSERT_TRUE(Activate(window)) << name;
        QTest::keyClick(window, Qt::Key_H, Qt::ControlModifier);
        EXPECT_TRUE(FormHistogram->isVisible()) << "Ctrl+H from " << name;
        ASSERT_TRUE(Activate(window)) << name;
        QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
        EXPECT_TRUE(FormDump->isVisible()) << "Ctrl+P from " << name;
    }

    // A floating image window's own Copy goes first: it copies its own picture.
    SetClipboardImage(QImage());
    ASSERT_TRUE(Activate(floating));
    QTest::keyClick(floating, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ClipboardImage().size(), QSize(640, 480));
    // From a tool window the main menu's Copy takes the docked image on view.
    SetClipboardImage(QImage());
    form1->workImage->selection = Rect{0, 0, 30, 20};
    ASSERT_TRUE(Activate(FormDump));
    QTest::keyClick(FormDump, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ClipboardImage().size(), QSize(30, 20));

    FormDump->hide();
    FormHistogram->hide();
}
