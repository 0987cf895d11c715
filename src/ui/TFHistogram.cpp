// The histogram window (TFormHistogram), the "Histogram" tool window.
#include "ui/TFHistogram.h"

#include "ui/FrmHistBox.h"
#include "ui/ToolWindows.h"
#include "ui/WindowPlacement.h"

#include <QLabel>
#include <QShowEvent>
#include <QWheelEvent>
#include <algorithm>

// Stacks three histogram frames, one per channel, and hands the same image to each with its
// channel index and bar colour. Resizing splits the height between the frames, and wheel events
// become whole steps that are offered to the frames in turn. The constructor creates and sizes the
// frames before it binds null, so the window starts without an image.
TFormHistogram* FormHistogram = nullptr;

namespace {
const QColor kBarColour[3] = {QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255)};
}

TFormHistogram::TFormHistogram(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setWindowTitle("Histogram");
    setMinimumSize(120, 400);
    setMaximumWidth(589);
    FrameHistBox1 = new TFrameHistBox(this);
    FrameHistBox2 = new TFrameHistBox(this);
    FrameHistBox3 = new TFrameHistBox(this);
    FrameHistBox1->Label1->setText("Ch1");
    FrameHistBox2->Label1->setText("Ch2");
    FrameHistBox3->Label1->setText("Ch3");
    // The design width, or the width at which the frames' boxes show whole.
    resize(std::min(std::max(332, FrameHistBox1->TopRowWidth()), maximumWidth()), 486);
    // Shorter, the frames' plots would cover their boxes: the window is not
    // shortened to fit beside the others.
    SetUsableMinimumSize(this, QSize(0, 3 * FrameHistBox1->height()));
    PlaceAtWorkAreaTopRight(this);
    BindImage(nullptr);
}

void TFormHistogram::BindImage(Image* image)
{
    TFrameHistBox* frames[3] = {FrameHistBox1, FrameHistBox2, FrameHistBox3};
    for (int k = 0; k < 3; ++k) frames[k]->BindImage(image, k, kBarColour[k]);
}

void TFormHistogram::FormShow() { PlaceBesideMainWindow(this); }

void TFormHistogram::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; skipping them leaves the window where the user put it.
    if (!event->spontaneous()) FormShow();
}

void TFormHistogram::FormResize()
{
    const int third = height() / 3;
    FrameHistBox1->setGeometry(0, 0, width(), third);
    FrameHistBox2->setGeometry(0, third, width(), third);
    // The last frame takes what the division leaves over: at a height of 500 the first two get 166
    // and this one 168.
    FrameHistBox3->setGeometry(0, 2 * third, width(), height() - 2 * third);
}

void TFormHistogram::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

bool TFormHistogram::FormMouseWheelUp()
{
    bool handled = false;
    // The call stands left of the ||, so each frame is asked even after an earlier one has handled
    // the turn.
    for (TFrameHistBox* frame : {FrameHistBox1, FrameHistBox2, FrameHistBox3})
        handled = frame->FrameMouseWheelUp() || handled;
    return handled;
}

bool TFormHistogram::FormMouseWheelDown()
{
    bool handled = false;
    for (TFrameHistBox* frame : {FrameHistBox1, FrameHistBox2, FrameHistBox3})
        handled = frame->FrameMouseWheelDown() || handled;
    return handled;
}

void TFormHistogram::wheelEvent(QWheelEvent* event)
{
    bool handled = false;
    // Counts towards zero from either side: 2 makes two up calls, -2 two down calls.
    for (int steps = WheelSteps(event, wheelRemainder_); steps != 0; steps += steps > 0 ? -1 : 1)
        handled = (steps > 0 ? FormMouseWheelUp() : FormMouseWheelDown()) || handled;
    event->setAccepted(handled);
}
