// One channel's histogram (TFrameHistBox), a frame of the histogram window.
#include "ui/FrmHistBox.h"

#include "model/Image.h"
#include "ui/Readability.h"
#include "ui/ToolWindows.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

PaintBox::PaintBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void PaintBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (onPaint) onPaint(painter);
}

void PaintBox::mousePressEvent(QMouseEvent* event)
{
    if (onMouseDown) onMouseDown(int(event->position().x()), int(event->position().y()));
}

void PaintBox::mouseMoveEvent(QMouseEvent* event)
{
    if (onMouseMove) onMouseMove(int(event->position().x()), int(event->position().y()));
}

void PaintBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (onMouseUp) onMouseUp(int(event->position().x()), int(event->position().y()));
}

void PaintBox::enterEvent(QEnterEvent*)
{
    if (onMouseEnter) onMouseEnter();
}

void PaintBox::leaveEvent(QEvent*)
{
    if (onMouseLeave) onMouseLeave();
}

namespace {
constexpr int kPanelHeight = 134;
constexpr int kBevel = 3;
constexpr int kTopRowHeight = 28;
const QColor kGrey(128, 128, 128);
const QColor kLime(0, 255, 0);

// Limits of the wheel zoom: a bin no wider than the int range over the
// plot, and no narrower than a hundredth of a unit over it.
constexpr double kMaxBinWidth = 4194303.998046875;  // (2^31 - 1) / 512
constexpr double kMinBinWidth = 0.00001953125;      // 0.01 / 512

// Grid spacing for an axis spanning `span`: a power of ten, doubled when it
// would give five or more lines, halved when it would give at most 1.5.
bool GridStep(double span, double& step)
{
    if (!(span > 0.0) || !std::isfinite(span)) return false;
    // Adding 999 before truncating makes it round down for spans below 1.
    const double e = std::trunc(std::log10(span) + 999.0) - 999.0;
    step = std::pow(10.0, e);
    if (span / step >= 5.0) step = 2.0 * step;
    if (span / step <= 1.5) step = step / 2.0;
    return step > 0.0 && std::isfinite(step);
}

std::string Format(const char* format, double value)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// A line from (x0, y0) to (x1, y1) without its end point, horizontal or
// vertical, filled as pixels so that no pen geometry moves a grid line or a
// bar by half a pixel.
void LineTo(QPainter& p, int x0, int y0, int x1, int y1, const QColor& colour)
{
    if (x0 == x1 && y0 != y1)
        p.fillRect(x0, std::min(y0, y1 + 1), 1, std::abs(y1 - y0), colour);
    else if (y0 == y1 && x0 != x1)
        p.fillRect(std::min(x0, x1 + 1), y0, std::abs(x1 - x0), 1, colour);
}

void TextOut(QPainter& p, int x, int y, const std::string& text)
{
    p.drawText(x, y + p.fontMetrics().ascent(), QString::fromStdString(text));
}

QLineEdit* MakeBox(QWidget* parent, const char* text)
{
    auto* box = new QLineEdit(text, parent);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, kGrey);
    palette.setColor(QPalette::Text, kLime);
    box->setPalette(palette);
    QFont small = box->font();
    small.setPointSize(8);
    box->setFont(small);
    box->setTextMargins(0, 0, 0, 0);
    // Room for the longest text "%.5g" makes ("-1.2346e-308") in the
    // box's own small face.
    box->setMinimumWidth(std::max(40, LineEditWidthFor(box, QStringLiteral("-8.8888e-888"))));
    return box;
}
}  // namespace

int TFrameHistBox::TopRowWidth() const { return topRow_->minimumSizeHint().width(); }

TFrameHistBox::TFrameHistBox(QWidget* parent) : QFrame(parent)
{
    hist.origin = -10.5;
    hist.binWidth = 1.0;
    hist.Clear();

    // The top row keeps its natural width and is cut off by a narrow frame
    // rather than squeezed.
    auto* top = topRow_ = new QWidget(this);
    Label1 = new QLabel("Ch", top);
    Button1 = new QPushButton("AutoScale", top);
    Button1->setFixedWidth(Button1->fontMetrics().horizontalAdvance(Button1->text()) + 12);
    Label2 = new QLabel("Min", top);
    Edit1 = MakeBox(top, "Edit1");
    Label3 = new QLabel("Max", top);
    Edit2 = MakeBox(top, "Edit2");
    Label4 = new QLabel("Mean", top);
    Edit3 = MakeBox(top, "Edit3");
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(3, 2, 3, 2);
    row->setSpacing(3);
    row->addWidget(Label1);
    row->addWidget(Button1);
    for (auto [label, box] : {std::pair{Label2, Edit1}, {Label3, Edit2}, {Label4, Edit3}}) {
        row->addWidget(label);
        row->addWidget(box, 1);
    }
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(kBevel);
    Panel1->setAutoFillBackground(true);
    QPalette panelPalette = Panel1->palette();
    panelPalette.setColor(QPalette::Window, kGrey);
    Panel1->setPalette(panelPalette);

    PaintBox1 = new PaintBox(Panel1);
    PaintBox1->setCursor(Qt::PointingHandCursor);
    PaintBox1->onPaint = [this](QPainter& p) {
        PaintBox1Paint();
        p.drawImage(0, 0, plot_);
    };
    PaintBox1->onMouseDown = [this](int x, int y) { PaintBox1MouseDown(x, y); };
    PaintBox1->onMouseMove = [this](int x, int y) { PaintBox1MouseMove(x, y); };
    PaintBox1->onMouseUp = [this](int x, int y) { PaintBox1MouseUp(x, y); };
    PaintBox1->onMouseEnter = [this] { PaintBox1MouseEnter(); };
    PaintBox1->onMouseLeave = [this] { PaintBox1MouseLeave(); };
    Panel1->installEventFilter(this);

    resize(340, 162);
}

void TFrameHistBox::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    topRow_->setGeometry(0, 0, std::max(width(), topRow_->minimumSizeHint().width()),
                         kTopRowHeight);
    Panel1->setGeometry(0, height() - kPanelHeight, width(), kPanelHeight);
}

bool TFrameHistBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Panel1 && event->type() == QEvent::Resize) {
        // The paint box fills the panel inside its bevel, within its width limits.
        const int inner = Panel1->width() - 2 * kBevel;
        PaintBox1->setGeometry(kBevel, kBevel, std::clamp(inner, kMinPaintWidth, kMaxPaintWidth),
                               std::max(0, Panel1->height() - 2 * kBevel));
        Panel1Resize();
    }
    return QFrame::eventFilter(watched, event);
}

void TFrameHistBox::Panel1Resize() { PaintBox1->update(); }

void TFrameHistBox::StartAxisFor(const Image* image)
{
    if (!image) return;
    // 8-bit samples keep the axis the user left them with; deeper data
    // (16-bit pictures, floats with a large white level) would fall beyond
    // the 8-bit axis and show an empty plot, and float samples of 0 … 1 would
    // all fall into its first bin, so they start from an axis that spans
    // their white level with the same margin of ten and a half bins.
    const ImageKind kind = image->KindId();
    const bool floats = kind == ImageKind::Float || kind == ImageKind::Float3ch;
    const double wanted =
        image->whiteLevel > 255.0 || (floats && image->whiteLevel > 0.0) ? image->whiteLevel : 0.0;
    if (wanted == axisStartedFor) return;
    axisStartedFor = wanted;
    hist.binWidth = wanted > 0.0 ? wanted / 500.0 : 1.0;
    hist.origin = -hist.binWidth * 10.5;
}

void TFrameHistBox::BindImage(Image* image, int channelIndex, const QColor& color)
{
    StartAxisFor(image);
    boundImage = image;
    channel = channelIndex;
    penColor = color;
    dirty = true;
    PaintBox1->update();
}

double TFrameHistBox::SelectionArea() const
{
    if (!boundImage) return 0.0;
    const Rect& s = boundImage->selection;
    return double(std::max(0, s.Width())) * double(std::max(0, s.Height()));
}

void TFrameHistBox::Recompute()
{
    hist.Clear();
    Image* image = boundImage;
    if (!image) return;
    const Rect& s = image->selection;
    VisitImage(image, [&](const auto& kind) {
        using K = std::remove_cv_t<std::remove_reference_t<decltype(kind)>>;
        // Only the channels the kind has are counted.
        if (channel >= 0 && channel < K::kChannels)
            hist.ComputeHistogram(kind.layer[channel], s.left, s.top, s.right, s.bottom);
    });
}

void TFrameHistBox::PaintBox1Paint()
{
    if (dirty) {
        Recompute();
        dirty = false;
    }
    Draw();
}

void TFrameHistBox::Draw()
{
    const int pw = std::max(1, PaintBox1->width());
    const int ph = std::max(1, PaintBox1->height());
    const int h = ph - 20;
    const int w = pw - 50;
    const double n = SelectionArea();
    if (plot_.width() != pw || plot_.height() != ph) plot_ = QImage(pw, ph, QImage::Format_RGB32);

    QPainter p(&plot_);
    p.setFont(font());
    p.fillRect(0, 0, pw, ph, kGrey);
    if (w > 0 && h > 0) p.fillRect(0, 0, w, h, Qt::black);

    // Value grid: positions and values, kept for the labels.
    std::vector<std::pair<int, double>> valueLines;
    double step = 0.0;
    if (hist.binWidth > 0.0 && GridStep(HistogramData::kBins * hist.binWidth, step)) {
        const double g = std::trunc(hist.origin / step) * step;
        // Far from zero a step can vanish in the value's precision; the plot
        // never holds more lines than columns.
        for (int k = 0; k <= kMaxPaintWidth; ++k) {
            const double v = g + k * step;
            const double x = std::trunc((v - hist.origin) / hist.binWidth);
            if (!(x <= w)) break;
            if (x < -kMaxPaintWidth) continue;
            valueLines.emplace_back(int(x), v);
            LineTo(p, int(x), 0, int(x), h, kLime);
        }
    }
    // Percentage grid.
    std::vector<std::pair<int, double>> shareLines;
    double step2 = 0.0;
    if (GridStep(vScale, step2)) {
        for (int k = 0; k <= ph; ++k) {
            const double f = k * step2;
            if (!(f < vScale)) break;
            const int y = int(std::trunc(h * f / vScale));
            shareLines.emplace_back(y, f);
            LineTo(p, 0, h - y, w, h - y, kLime);
        }
    }
    // Bars.
    if (n > 0.0 && vScale > 0.0) {
        const int bars = std::min(w, HistogramData::kBins);
        for (int i = 0; i < bars; ++i) {
            const double t = std::trunc(double(h) * hist.count[i] / n / vScale);
            const int length = int(std::min(double(h), t));
            LineTo(p, i, h, i, h - length, penColor);
        }
    }
    // Labels.
    p.setPen(kLime);
    p.setBrush(Qt::NoBrush);
    for (const auto& [y, f] : shareLines)
        TextOut(p, w + 4, h - y - 10, Format("%.5g %%", f * 100.0));
    for (const auto& [x, v] : valueLines) TextOut(p, x, ph - 16, Format("%.5g", v));
    p.end();

    const std::pair<QLineEdit*, double> boxes[] = {
        {Edit1, hist.minimum}, {Edit2, hist.maximum}, {Edit3, hist.mean}};
    for (const auto& [box, value] : boxes) {
        box->setText(QString::fromStdString(Format("%.5g", value)));
        box->setCursorPosition(0);  // a long number shows its leading digits
    }
}

void TFrameHistBox::Button1Click()
{
    const double n = SelectionArea();
    if (n <= 0.0) return;
    // Fit to the bound image even when it was bound since the last paint.
    if (dirty) {
        Recompute();
        dirty = false;
    }
    hist.AutoRange(PaintBox1->width() - 50);
    Recompute();
    const int m = hist.MaxCount();
    if (m > 0) vScale = m / n * 1.1;
    Draw();
    PaintBox1->update();
}

void TFrameHistBox::PaintBox1MouseDown(int x, int y)
{
    dragging = true;
    lastX = x;
    lastY = y;
}

void TFrameHistBox::PaintBox1MouseMove(int x, int y)
{
    if (!dragging) return;
    hist.origin -= (x - lastX) * hist.binWidth;
    const int h = PaintBox1->height() - 20;
    if (lastY < h && y < h) {
        const double stretched = vScale * (double(h - lastY) / double(h - y));
        // Dragging up makes bars taller without limit, but a scale that
        // reaches zero would leave nothing to draw.
        if (stretched > 0.0) vScale = std::min(stretched, 1.1);
    }
    dirty = true;
    PaintBox1->update();
    lastX = x;
    lastY = y;
}

void TFrameHistBox::PaintBox1MouseUp(int, int) { dragging = false; }
void TFrameHistBox::PaintBox1MouseEnter() { mouseInside = true; }
void TFrameHistBox::PaintBox1MouseLeave() { mouseInside = false; }

void TFrameHistBox::Zoom(double factor)
{
    // The value under the last pressed column stays where it is.
    const double a = lastX * hist.binWidth + hist.origin;
    hist.origin = a + (hist.origin - a) * factor;
    hist.binWidth = hist.binWidth * factor;
    dirty = true;
    PaintBox1->update();
}

bool TFrameHistBox::FrameMouseWheelUp()
{
    if (!mouseInside || !(hist.binWidth < kMaxBinWidth)) return false;
    Zoom(std::sqrt(2.0));
    return true;
}

bool TFrameHistBox::FrameMouseWheelDown()
{
    if (!mouseInside || !(hist.binWidth > kMinBinWidth)) return false;
    Zoom(1.0 / std::sqrt(2.0));
    return true;
}

void TFrameHistBox::wheelEvent(QWheelEvent* event)
{
    int steps = WheelSteps(event, wheelRemainder_);
    // A part of a notch over the plot is kept here, not passed on.
    bool handled = steps == 0 && mouseInside;
    for (; steps != 0; steps += steps > 0 ? -1 : 1)
        handled = (steps > 0 ? FrameMouseWheelUp() : FrameMouseWheelDown()) || handled;
    // Unhandled turns go on to the window.
    event->setAccepted(handled);
}
