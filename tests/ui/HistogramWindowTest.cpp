#include "ui/FrmHistBox.h"
#include "ui/TFHistogram.h"

#include "model/Image.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kLime = qRgb(0, 255, 0);
const QRgb kBlack = qRgb(0, 0, 0);

// A frame whose paint box is 340 x 128: plot W = 290, H = 108.
class HistogramFrame : public ::testing::Test {
protected:
    static constexpr int W = 290;
    static constexpr int H = 108;

    void SetUp() override
    {
        frame = std::make_unique<TFrameHistBox>();
        frame->resize(346, 162);
        frame->show();  // hidden widgets get their resize events only when shown
        ASSERT_EQ(frame->PaintBox1->width(), 340);
        ASSERT_EQ(frame->PaintBox1->height(), 128);
    }

    // What the paint box shows, painted as the window system would.
    QImage Shot()
    {
        return frame->PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Rows of column x that hold the colour, as [first, last]; {-1, -1} when none.
    static std::pair<int, int> Run(const QImage& shot, int x, QRgb colour)
    {
        int first = -1, last = -1;
        for (int y = 0; y < shot.height(); ++y)
            if (shot.pixel(x, y) == colour) {
                if (first < 0) first = y;
                last = y;
            }
        return {first, last};
    }

    static bool AnyInStrip(const QImage& shot, int x0, int x1, int y0, int y1, QRgb colour)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (shot.pixel(x, y) == colour) return true;
        return false;
    }

    void Wheel(QWidget* target, int delta, bool* accepted = nullptr)
    {
        const QPointF pos(50, 50);
        QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
        if (accepted) *accepted = event.isAccepted();
    }

    std::unique_ptr<TFrameHistBox> frame;
};

std::string Boxes(const TFrameHistBox& f)
{
    return (f.Edit1->text() + " " + f.Edit2->text() + " " + f.Edit3->text()).toStdString();
}
}  // namespace

TEST_F(HistogramFrame, StartsWithTheEightBitAxes)
{
    EXPECT_EQ(frame->hist.origin, -10.5);
    EXPECT_EQ(frame->hist.binWidth, 1.0);
    EXPECT_EQ(frame->vScale, 0.01);
    EXPECT_EQ(frame->lastX, 0);
    EXPECT_EQ(frame->lastY, 50);
    EXPECT_FALSE(frame->dirty);
    EXPECT_EQ(frame->Button1->text(), "AutoScale");
    EXPECT_TRUE(frame->Edit1->isReadOnly());
    EXPECT_EQ(Boxes(*frame), "Edit1 Edit2 Edit3");
    EXPECT_EQ(frame->PaintBox1->cursor().shape(), Qt::PointingHandCursor);

    // The paint box follows the panel between 140 and 562 columns.
    for (auto [frameWidth, paintWidth] : {std::pair{1000, 562}, {100, 140}, {400, 394}}) {
        frame->resize(frameWidth, 200);
        EXPECT_EQ(frame->PaintBox1->width(), paintWidth) << frameWidth;
        EXPECT_EQ(frame->Panel1->geometry(), QRect(0, 66, frameWidth, 134));
    }
}

TEST_F(HistogramFrame, DrawsGridLabelsBarsAndBoxes)
{
    // 1000 pixels: five of 20 (0.5 %), the rest 30.
    IntImage img;
    img.Resize(1000, 1);
    img.Fill(30);
    for (int x = 0; x < 5; ++x) img.layer[0].rows[0][x] = 20;
    frame->BindImage(&img, 0, QColor(255, 0, 0));
    EXPECT_TRUE(frame->dirty);
    const QImage shot = Shot();
    EXPECT_FALSE(frame->dirty);

    // Value grid every 200 from 0: columns 10 and 210 (410 lies beyond W).
    // Each runs from row 0 down to the 0 % line in row H.
    EXPECT_EQ(Run(shot, 10, kLime), std::make_pair(0, H));
    EXPECT_EQ(Run(shot, 210, kLime), std::make_pair(0, H));
    EXPECT_EQ(shot.pixel(10, H + 1), qRgb(128, 128, 128));
    EXPECT_EQ(Run(shot, 110, kLime).first, H - 54);  // only the percentage lines cross it
    // Percentage grid every 0.5 %: rows H (0 %) and H - 54.
    for (int x : {0, 100, W - 1}) {
        EXPECT_EQ(shot.pixel(x, H - 54), kLime) << x;
        EXPECT_EQ(shot.pixel(x, H - 53), kBlack) << x;
    }
    EXPECT_EQ(shot.pixel(100, H), kLime);
    EXPECT_EQ(shot.pixel(W, H - 54), qRgb(128, 128, 128));
    // Value v sits in column v + 10: 0.5 % reaches half the plot, the rest
    // is clipped at its top.
    EXPECT_EQ(Run(shot, 30, kRed), std::make_pair(H - 54 + 1, H));
    EXPECT_EQ(Run(shot, 40, kRed), std::make_pair(1, H));
    EXPECT_EQ(Run(shot, 41, kRed).first, -1);
    // Labels: "0" under column 10, "200" under 210, percentages right of W.
    EXPECT_TRUE(AnyInStrip(shot, 10, 20, H + 1, 127, kLime));
    EXPECT_TRUE(AnyInStrip(shot, 210, 235, H + 1, 127, kLime));
    EXPECT_FALSE(AnyInStrip(shot, 60, 200, H + 1, 127, kLime));
    EXPECT_TRUE(AnyInStrip(shot, W + 4, 339, H - 54 - 10, H - 54 + 5, kLime));
    EXPECT_EQ(Boxes(*frame), "20 30 29.95");

    // Unbinding clears the counts: no bars, boxes at 0, grid still there.
    frame->BindImage(nullptr, 0, QColor(255, 0, 0));
    const QImage empty = Shot();
    EXPECT_EQ(Run(empty, 40, kRed).first, -1);
    EXPECT_EQ(Run(empty, 10, kLime), std::make_pair(0, H));
    EXPECT_EQ(Boxes(*frame), "0 0 0");
}

TEST_F(HistogramFrame, DeepDataStartsTheAxisFromItsWhiteLevel)
{
    // A 16-bit picture: 1000 values spread over 0 ... 64935.
    IntImage deep;
    deep.Resize(1000, 1);
    for (int x = 0; x < 1000; ++x) deep.layer[0].rows[0][x] = x * 65;
    deep.whiteLevel = 65535;
    deep.selection = {0, 0, 1000, 1};
    frame->BindImage(&deep, 0, QColor(255, 0, 0));
    EXPECT_EQ(frame->hist.binWidth, 65535 / 500.0);
    EXPECT_EQ(frame->hist.origin, -65535 / 500.0 * 10.5);
    Shot();
    int counted = 0;
    for (int c : frame->hist.count) counted += c;
    EXPECT_EQ(counted, 1000);
    EXPECT_EQ(frame->hist.below + frame->hist.above, 0);

    // Rebinding the same depth keeps the axis the user moved to.
    frame->hist.origin = 5000;
    frame->BindImage(&deep, 0, QColor(255, 0, 0));
    EXPECT_EQ(frame->hist.origin, 5000);

    // An 8-bit picture is on the 8-bit axis again.
    IntImage eight;
    eight.Resize(4, 1);
    eight.Fill(7);
    frame->BindImage(&eight, 0, QColor(255, 0, 0));
    EXPECT_EQ(frame->hist.origin, -10.5);
    EXPECT_EQ(frame->hist.binWidth, 1.0);

    // Float samples of 0 ... 1 would all fall into the 8-bit axis's first bin.
    FltImage floats;
    floats.Resize(100, 1);
    for (int x = 0; x < 100; ++x) floats.layer[0].rows[0][x] = x / 100.0f;
    floats.whiteLevel = 1.0;
    floats.selection = {0, 0, 100, 1};
    frame->BindImage(&floats, 0, QColor(255, 0, 0));
    EXPECT_EQ(frame->hist.binWidth, 1.0 / 500.0);
    Shot();
    int filled = 0;
    for (int c : frame->hist.count) filled += c > 0;
    EXPECT_EQ(filled, 100);
}

TEST_F(HistogramFrame, BoxesShowTheLongestValuesWhole)
{
    for (const char* text : {"-1.2346e-308", "3.7987e+38", "-65535"}) {
        frame->Edit2->setText(text);
        const int room = frame->Edit2->contentsRect().width();
        EXPECT_LE(frame->Edit2->fontMetrics().horizontalAdvance(text), room - 4) << text;
    }
}

TEST_F(HistogramFrame, AutoScaleFitsBothAxes)
{
    IntImage img;
    img.Resize(256, 1);
    for (int x = 0; x < 256; ++x) img.layer[0].rows[0][x] = x;
    frame->BindImage(&img, 0, QColor(255, 0, 0));
    frame->hist.origin = 500;  // far off; the fit brings the data back
    frame->hist.binWidth = 3;
    frame->Button1Click();
    EXPECT_EQ(frame->hist.binWidth, 1.0);
    EXPECT_EQ(frame->hist.origin, -10.5);
    EXPECT_DOUBLE_EQ(frame->vScale, 1.0 / 256 * 1.1);
    // The tallest bar ends at 98 of 108 rows, about 91 %.
    const QImage shot = Shot();
    EXPECT_EQ(Run(shot, 10, kRed), std::make_pair(H - 98 + 1, H));
    EXPECT_EQ(Run(shot, 265, kRed), std::make_pair(H - 98 + 1, H));
    EXPECT_EQ(Boxes(*frame), "0 255 127.5");

    // Empty selection: nothing changes.
    img.selection = Rect{3, 0, 3, 1};
    frame->hist.binWidth = 7;
    frame->Button1Click();
    EXPECT_EQ(frame->hist.binWidth, 7.0);
    // A constant image keeps the axes but fits the bar height. The image
    // window binds again after each change of the selection.
    img.selection = Rect{0, 0, 1, 1};
    frame->BindImage(&img, 0, QColor(255, 0, 0));
    frame->Button1Click();
    EXPECT_EQ(frame->hist.binWidth, 7.0);
    EXPECT_DOUBLE_EQ(frame->vScale, 1.1);
}

TEST_F(HistogramFrame, DragPansAndStretches)
{
    IntImage img;
    img.Resize(10, 10);
    img.Fill(50);
    frame->BindImage(&img, 0, QColor(255, 0, 0));
    EXPECT_NE(Run(Shot(), 60, kRed).first, -1);

    QTest::mousePress(frame->PaintBox1, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_TRUE(frame->dragging);
    QMouseEvent move(QEvent::MouseMove, QPointF(110, 50),
                     frame->PaintBox1->mapToGlobal(QPointF(110, 50)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(frame->PaintBox1, &move);
    EXPECT_EQ(frame->hist.origin, -20.5);
    EXPECT_EQ(frame->vScale, 0.01);
    const QImage shifted = Shot();
    EXPECT_EQ(Run(shifted, 60, kRed).first, -1);
    EXPECT_NE(Run(shifted, 70, kRed).first, -1);

    // Down shrinks the bars, up to 110 % for the top of the axis.
    frame->PaintBox1MouseMove(110, 100);
    EXPECT_DOUBLE_EQ(frame->vScale, 0.01 * (H - 50) / (H - 100));
    frame->vScale = 0.5;
    frame->PaintBox1MouseMove(110, 107);  // eight times: capped
    EXPECT_EQ(frame->vScale, 1.1);
    // Up makes them taller, without limit.
    frame->PaintBox1MouseMove(110, -5000);
    EXPECT_DOUBLE_EQ(frame->vScale, 1.1 * (H - 107) / (H + 5000));
    // Below the plot the vertical scale stays.
    const double scale = frame->vScale;
    frame->PaintBox1MouseMove(110, H + 5);
    frame->PaintBox1MouseMove(110, 10);
    EXPECT_EQ(frame->vScale, scale);

    QTest::mouseRelease(frame->PaintBox1, Qt::LeftButton, {}, QPoint(110, 10));
    EXPECT_FALSE(frame->dragging);
    frame->PaintBox1MouseMove(300, 10);
    EXPECT_EQ(frame->hist.origin, -20.5);
}

TEST_F(HistogramFrame, WheelZoomsAboutThePressedColumn)
{
    frame->PaintBox1MouseDown(100, 50);
    frame->PaintBox1MouseUp(100, 50);
    const double value = 100 * frame->hist.binWidth + frame->hist.origin;

    // Outside the plot the wheel is left to others. (Events made by a test
    // do not travel up from the paint box, so they go to the frame.)
    bool accepted = true;
    Wheel(frame.get(), 120, &accepted);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(frame->hist.binWidth, 1.0);

    QEnterEvent enter(QPointF(100, 50), QPointF(100, 50), QPointF(100, 50));
    QApplication::sendEvent(frame->PaintBox1, &enter);
    ASSERT_TRUE(frame->mouseInside);
    Wheel(frame.get(), 240, &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_DOUBLE_EQ(frame->hist.binWidth, 2.0);
    EXPECT_DOUBLE_EQ(100 * frame->hist.binWidth + frame->hist.origin, value);
    Wheel(frame.get(), -120);
    EXPECT_DOUBLE_EQ(frame->hist.binWidth, std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(100 * frame->hist.binWidth + frame->hist.origin, value);

    // At the limits the turn does nothing and is not taken.
    frame->hist.binWidth = 4194304.0;
    EXPECT_FALSE(frame->FrameMouseWheelUp());
    frame->hist.binWidth = 0.0000195;
    EXPECT_FALSE(frame->FrameMouseWheelDown());
    EXPECT_TRUE(frame->FrameMouseWheelUp());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(frame->PaintBox1, &leave);
    EXPECT_FALSE(frame->mouseInside);
}

namespace {
class HistogramWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tool windows left on screen by earlier tests would take its place.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowType() == Qt::Tool && w != form.get()) w->hide();
        form->show();
    }
    std::unique_ptr<TFormHistogram> form = std::make_unique<TFormHistogram>();
    TFrameHistBox* Frame(int k)
    {
        return k == 0 ? form->FrameHistBox1 : k == 1 ? form->FrameHistBox2 : form->FrameHistBox3;
    }
    int Bars(int k)
    {
        const QImage shot =
            Frame(k)->PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb colour = Frame(k)->penColor.rgb();
        int bars = 0;
        for (int x = 0; x < shot.width(); ++x)
            for (int y = 0; y < shot.height(); ++y)
                if (shot.pixel(x, y) == colour) {
                    ++bars;
                    break;
                }
        return bars;
    }
};
}  // namespace

TEST_F(HistogramWindow, ThreeFramesForThreeChannels)
{
    EXPECT_EQ(form->windowTitle(), "Histogram");
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    // The design size, widened where the desktop's font needs more room for
    // the frames' value boxes.
    EXPECT_EQ(form->size(), QSize(std::max(332, form->FrameHistBox1->TopRowWidth()), 486));
    EXPECT_EQ(form->minimumSize(), QSize(120, 400));
    EXPECT_EQ(form->maximumWidth(), 589);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(form->frameGeometry().right() + 1, area.left() + area.width());
    EXPECT_EQ(form->frameGeometry().top(), area.top());

    const QColor colours[] = {QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255)};
    const char* labels[] = {"Ch1", "Ch2", "Ch3"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Frame(k)->channel, k);
        EXPECT_EQ(Frame(k)->penColor, colours[k]);
        EXPECT_EQ(Frame(k)->Label1->text(), labels[k]);
    }

    form->resize(332, 487);
    EXPECT_EQ(Frame(0)->geometry(), QRect(0, 0, 332, 162));
    EXPECT_EQ(Frame(1)->geometry(), QRect(0, 162, 332, 162));
    EXPECT_EQ(Frame(2)->geometry(), QRect(0, 324, 332, 163));
}

TEST_F(HistogramWindow, CountsByKindAndChannel)
{
    Int3chImage rgb;
    rgb.Resize(4, 1);
    for (int x = 0; x < 4; ++x) {
        rgb.layer[0].rows[0][x] = x;            // four bars
        rgb.layer[1].rows[0][x] = 2 * (x % 2);  // two bars
        rgb.layer[2].rows[0][x] = 7;            // one bar
    }
    form->BindImage(&rgb);
    EXPECT_EQ(Bars(0), 4);
    EXPECT_EQ(Bars(1), 2);
    EXPECT_EQ(Bars(2), 1);
    EXPECT_EQ(Boxes(*Frame(2)), "7 7 7");

    // One channel: bars in "Ch1" only; the others show 0.
    IntImage grey;
    grey.Resize(2, 1);
    grey.layer[0].rows[0][1] = 9;
    grey.layer[0].rows[0][0] = 3;
    form->BindImage(&grey);
    EXPECT_EQ(Bars(0), 2);
    EXPECT_EQ(Bars(1), 0);
    EXPECT_EQ(Bars(2), 0);
    EXPECT_EQ(Boxes(*Frame(1)), "0 0 0");
    EXPECT_EQ(Boxes(*Frame(2)), "0 0 0");

    // Complex: real and imaginary parts both count.
    CmplxImage spectrum;
    spectrum.Resize(1, 1);
    spectrum.layer[0] = ComplexFlt(3, -1);
    form->BindImage(&spectrum);
    EXPECT_EQ(Bars(0), 2);
    EXPECT_EQ(Boxes(*Frame(0)), "-1 3 1");
    int total = 0;
    for (int c : Frame(0)->hist.count) total += c;
    EXPECT_EQ(total, 2);

    form->BindImage(nullptr);
    EXPECT_EQ(Bars(0), 0);
    EXPECT_EQ(Frame(0)->boundImage, nullptr);
}

TEST_F(HistogramWindow, WheelGoesToTheFrameUnderThePointer)
{
    Frame(1)->PaintBox1MouseEnter();
    EXPECT_TRUE(form->FormMouseWheelUp());
    EXPECT_EQ(Frame(0)->hist.binWidth, 1.0);
    EXPECT_DOUBLE_EQ(Frame(1)->hist.binWidth, std::sqrt(2.0));
    EXPECT_EQ(Frame(2)->hist.binWidth, 1.0);
    Frame(1)->PaintBox1MouseLeave();
    EXPECT_FALSE(form->FormMouseWheelDown());
    EXPECT_DOUBLE_EQ(Frame(1)->hist.binWidth, std::sqrt(2.0));
}
