// The program's windows together: the main menu's shortcuts from every
// window, the tool windows following the image on view, and the mouse wheel
// and keyboard focus between the main window's boxes and the image windows.
#include "Unit1Fixture.h"

#include "ui/FrmHistBox.h"
#include "ui/Readability.h"
#include "ui/Seams.h"
#include "ui/StringGrid.h"
#include "ui/TFDump.h"
#include "ui/TFHistogram.h"
#include "ui/ToolWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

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

TEST_F(MainWindowTest, CommandKeysWorkFromEveryWindowAndTheButtonsTellThem)
{
    EXPECT_TRUE(form1->BitBtn1->toolTip().contains("F5"));
    EXPECT_TRUE(form2->BitBtn1->toolTip().contains("F6"));
    OpenStartupImage(*form1, {"ondelle"});
    form1->show();
    form1->MenuPixelWinClick();
    // F5 from the pixel viewer runs Forward; F6 from the histogram runs the
    // equalizer's Inverse, which makes a new working image.
    ASSERT_TRUE(Activate(FormDump));
    QTest::keyClick(FormDump, Qt::Key_F5);
    ASSERT_NE(form1->freqImage, nullptr);
    EXPECT_GT(form1->freqImage->Width(), 0);
    const Image* before = form1->workImage.get();
    const std::string description = before->description;
    form1->MenuHistogramWinClick();
    ASSERT_TRUE(Activate(FormHistogram));
    QTest::keyClick(FormHistogram, Qt::Key_F6);
    EXPECT_NE(form1->workImage->description, description);

    // Ctrl+S saves what the active window holds, each in its own way.
    std::vector<FileDialogRequest> asked;
    SetSaveDialogHook([&](const FileDialogRequest& r) {
        asked.push_back(r);
        return std::string();
    });
    ASSERT_TRUE(Activate(FormDump));
    QTest::keyClick(FormDump, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(Activate(form1.get()));
    QTest::keyClick(form1.get(), Qt::Key_S, Qt::ControlModifier);
    SetSaveDialogHook(nullptr);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].defaultExt, "csv");
    EXPECT_EQ(asked[1].defaultExt, "tif");

    // F1 shows the tour and the keys; Ctrl+Q from a tool window ends the program.
    ASSERT_TRUE(Activate(FormHistogram));
    QTest::keyClick(FormHistogram, Qt::Key_F1);
    auto* help = form1->findChild<QPlainTextEdit*>("helpText");
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->toPlainText().contains("Ctrl+O"));
    EXPECT_TRUE(help->toPlainText().contains("A short tour"));
    bool closed = false;
    QObject::connect(form1.get(), &TForm1::Closed, [&closed] { closed = true; });
    ASSERT_TRUE(Activate(FormHistogram));
    QTest::keyClick(FormHistogram, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(closed);
    // The inverse's result was never saved: the question came first.
    EXPECT_EQ(saveChangesAsked.size(), 1u);
    FormDump->hide();
    FormHistogram->hide();
}

TEST_F(MainWindowTest, ToolWindowsFollowTheTabOnViewAndTheActiveFloatingWindow)
{
    OpenStartupImage(*form1, {"ondelle"});
    form1->BitBtn1Click();
    Image* work = form1->workImage.get();
    Image* spectrum = form1->freqImage.get();
    ASSERT_EQ(FormDump->boundImage, spectrum);

    form1->PageControl1->setCurrentWidget(WindowOf(form1->workImage));
    EXPECT_EQ(FormDump->boundImage, work);
    EXPECT_EQ(FormHistogram->FrameHistBox1->boundImage, work);
    form1->PageControl1->setCurrentWidget(WindowOf(form1->freqImage));
    EXPECT_EQ(FormDump->boundImage, spectrum);
    EXPECT_EQ(FormHistogram->FrameHistBox3->boundImage, spectrum);

    TFormImageWin* floating = WindowOf(form1->workImage);
    floating->MenuUndockWindowClick();
    ASSERT_TRUE(Activate(form1.get()));
    ASSERT_TRUE(Activate(floating));
    EXPECT_EQ(FormDump->boundImage, work);
    EXPECT_EQ(FormHistogram->FrameHistBox2->boundImage, work);
}

TEST_F(MainWindowTest, HistogramShowsTheStatisticsOfTheTabBroughtToTheFront)
{
    PutWorkImage(64, 32, [](int c, int x, int) { return c * 10 + x; });  // maximum 63
    form1->show();
    form1->BitBtn1Click();
    form1->MenuHistogramWinClick();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FormHistogram));
    QTest::qWait(20);
    TFrameHistBox* ch1 = FormHistogram->FrameHistBox1;
    ASSERT_NE(ch1->Edit2->text(), "63");  // the spectrum's own maximum

    form1->PageControl1->setCurrentWidget(WindowOf(form1->workImage));
    QTest::qWait(20);
    EXPECT_EQ(ch1->Edit1->text(), "0");
    EXPECT_EQ(ch1->Edit2->text(), "63");
    form1->PageControl1->setCurrentWidget(WindowOf(form1->freqImage));
    QTest::qWait(20);
    EXPECT_NE(ch1->Edit2->text(), "63");
}

TEST_F(MainWindowTest, TabsKeepTheirOrderAndADockedWindowComesToTheFront)
{
    OpenStartupImage(*form1, {"ondelle"});
    form1->BitBtn1Click();
    const auto tabTexts = [this] {
        QStringList texts;
        for (int i = 0; i < form1->PageControl1->count(); ++i)
            texts << form1->PageControl1->tabText(i);
        return texts.join(' ');
    };
    ASSERT_EQ(tabTexts(), "Image Frequency");

    // The grey image's new window takes the place of the colour one's.
    form1->MenuToGrayscaleClick();
    EXPECT_EQ(tabTexts(), "Image Frequency");
    EXPECT_EQ(form1->PageControl1->widget(0), WindowOf(form1->workImage));
    EXPECT_EQ(form1->PageControl1->currentWidget(), WindowOf(form1->workImage));

    TFormImageWin* image = WindowOf(form1->workImage);
    image->MenuUndockWindowClick();
    form1->PageControl1->setCurrentWidget(WindowOf(form1->freqImage));
    image->MenuDockWindowClick();
    EXPECT_EQ(form1->PageControl1->currentWidget(), image);
    EXPECT_EQ(FormDump->boundImage, form1->workImage.get());
}

TEST_F(MainWindowTest, PixelViewerStaysOnTheImageWhenItShrinks)
{
    PutConstantWorkImage(300, 200, 7);
    FormDump->show();
    FormDump->CenterOn(290, 190);
    StringGrid* grid = FormDump->StringGrid1;
    ASSERT_GT(grid->LeftCol(), 200);

    PutConstantWorkImage(20, 10, 9);  // the same window, re-rendered at the new size
    ASSERT_EQ(grid->ColCount(), 22);
    EXPECT_EQ(grid->LeftCol(), std::max(1, grid->ColCount() - grid->VisibleColCount()));
    EXPECT_EQ(grid->TopRow(), std::max(1, grid->RowCount() - grid->VisibleRowCount()));
    EXPECT_LE(grid->LeftCol(), 20);
    EXPECT_LE(grid->TopRow(), 10);
    FormDump->hide();
}

namespace {
// One notch of the wheel, turned up, over the middle of `target`, as the
// window system delivers it: to the window, which gives the focus to a
// widget that takes it by the wheel and passes the event on from the widget
// under the pointer to its parents until one takes it.
void WheelOver(QWidget* target)
{
    QWidget* window = target->window();
    ASSERT_NE(window->windowHandle(), nullptr);
    const QPoint centre(target->width() / 2, target->height() / 2);
    const QPointF at = target->mapTo(window, centre);
    QWheelEvent wheel(at, target->mapToGlobal(QPointF(centre)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::sendEvent(window->windowHandle(), &wheel);
}
}  // namespace

TEST_F(MainWindowTest, TheWheelChangesABoxOnlyWhileTheUserIsInIt)
{
    PutConstantWorkImage(200, 100, 5);
    TFormImageWin* win = WindowOf(form1->workImage);
    ASSERT_TRUE(Activate(form1.get()));
    form1->BitBtn1->setFocus();
    const int zoom = win->ComboBox2->currentIndex();
    const QString sizeText = form1->ComboBox1->currentText();

    // Over an unfocused size box the wheel zooms the docked window instead.
    WheelOver(form1->ComboBox1);
    EXPECT_EQ(form1->ComboBox1->currentText(), sizeText);
    EXPECT_EQ(form1->workImage->selection.Width(), 200);
    EXPECT_EQ(win->ComboBox2->currentIndex(), zoom + 1);

    // The equalizer's angle box passes it on as well.
    form2->show();
    WheelOver(form2->ComboBox1);
    EXPECT_EQ(form2->ComboBox1->currentText(), "0");
    EXPECT_FALSE(form2->RadioButton2->isChecked());

    // While the user is in a size box, the docked window does not zoom.
    form1->ComboBox1->setFocus();
    ASSERT_TRUE(form1->ComboBox1->hasFocus());
    WheelOver(win->Image1);
    EXPECT_EQ(win->ComboBox2->currentIndex(), zoom + 1);
}

TEST_F(MainWindowTest, OpeningASizeListKeepsItAndTheTypedText)
{
    PutConstantWorkImage(200, 100, 5);
    ASSERT_TRUE(Activate(form1.get()));
    QComboBox* box = form1->ComboBox1;
    box->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), "150x");
    const int items = box->count();

    box->showPopup();
    form1->Timer1Timer();
    EXPECT_EQ(box->currentText(), "150x");
    EXPECT_EQ(box->count(), items);
    box->hidePopup();
    EXPECT_EQ(box->currentText(), "150x");

    // Leaving the box refreshes the list for the selection it set.
    form1->BitBtn1->setFocus();
    EXPECT_EQ(box->currentText(), "150");
}

TEST(EqualizerBars, TooltipsTellTheGainAndTheFillGrowsWithIt)
{
    const struct {
        int position;
        const char* text;
    } cases[] = {{-20, "\u00d716"}, {-5, "\u00d72"},    {0, "\u00d71"},
                 {5, "\u00d70.5"},  {19, "\u00d70.07"}, {20, "cut"}};
    for (const auto& c : cases) EXPECT_EQ(GainText(c.position).toStdString(), c.text) << c.position;

    TForm2 equalizer;
    QSlider* bar = equalizer.TrackBar3;
    bar->setValue(-20);
    EXPECT_EQ(bar->toolTip().toStdString(), "\u00d716");
    // Pixels of the fill colour in the bar as drawn: many at the top gain,
    // none for a cut band.
    const auto filled = [bar] {
        const QImage drawn = bar->grab().toImage();
        const QColor fill = bar->palette().color(QPalette::Highlight);
        int count = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor c = drawn.pixelColor(x, y);
                if (std::abs(c.hue() - fill.hue()) < 20 && c.saturation() > 80) ++count;
            }
        return count;
    };
    const int atTop = filled();
    bar->setValue(20);
    EXPECT_EQ(bar->toolTip().toStdString(), "cut");
    const int cut = filled();
    EXPECT_GT(atTop, 4 * bar->height());
    EXPECT_LT(cut, atTop / 10);
    equalizer.ButtonResetEQClick();
    EXPECT_EQ(bar->toolTip().toStdString(), "\u00d71");
}

TEST_F(MainWindowTest, BoxesAreWideEnoughForTheirTexts)
{
    form1->show();
    const QFontMetrics sizeFont = form1->ComboBox1->fontMetrics();
    EXPECT_GE(form1->ComboBox1->lineEdit()->width(), sizeFont.horizontalAdvance("1875 (8.71 sec)"));

    CreateToolWindows();
    FormHistogram->show();
    for (TFrameHistBox* frame : {FormHistogram->FrameHistBox1, FormHistogram->FrameHistBox3}) {
        for (QLineEdit* box : {frame->Edit1, frame->Edit2, frame->Edit3})
            EXPECT_GE(box->contentsRect().width(), box->fontMetrics().horizontalAdvance("-1842.9"));
        // The row is not cut off by the frame's edge.
        EXPECT_LE(frame->Edit3->mapTo(frame, QPoint(frame->Edit3->width(), 0)).x(), frame->width());
    }
    FormHistogram->hide();

    // A one-channel spectrum keeps its captions and explains them in English.
    PutConstantWorkImage(8, 8, 1);
    Int3chImage* colour = ImageCast<Int3chImage>(form1->workImage.get());
    ASSERT_NE(colour, nullptr);
    form1->MenuToGrayscaleClick();
    form1->BitBtn1Click();
    TFormImageWin* spectrum = WindowOf(form1->freqImage);
    ASSERT_EQ(form1->freqImage->Kind(), 3);
    EXPECT_EQ(spectrum->CheckBox1->text(), QString::fromUtf8("絶対値"));
    EXPECT_EQ(spectrum->CheckBox2->text(), QString::fromUtf8("実数Cr"));
    EXPECT_EQ(spectrum->CheckBox3->text(), QString::fromUtf8("虚数Cb"));
    for (QCheckBox* box : {spectrum->CheckBox1, spectrum->CheckBox2, spectrum->CheckBox3})
        EXPECT_TRUE(box->toolTip().contains("part") || box->toolTip().contains("Absolute"))
            << box->toolTip().toStdString();
}
