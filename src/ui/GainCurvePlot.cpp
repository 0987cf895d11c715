/*
 * Draws an equalizer's gain rule as a curve in a small fixed-height widget, with log2 gain upwards
 * and frequency from 0 to 0.5 cycles per dot across. The setters store their input, resample where
 * the curves depend on it and ask for a repaint. Painting then works from the stored samples, and
 * makes them again if the plot's width has changed since. Grid, curves and band points all go
 * through the same mapping from gain and frequency to widget position, so they line up.
 */
#include "ui/GainCurvePlot.h"

#include "stats/FrequencyUnits.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
// Gains run from 0 (a cut band) to 16; a log2 axis from 1/16 to 16 keeps
// halvings and doublings the same size, which is how the bars move them.
// Anything below 1/16 (only the ramps into a cut band) sits on the bottom.
constexpr double kLog2Top = 4.0;
constexpr double kLog2Bottom = -4.0;
constexpr double kMaxFrequency = 0.5;
constexpr int kLeftMargin = 30;
constexpr int kRightMargin = 6;
constexpr int kTopMargin = 4;
constexpr int kBottomMargin = 28;
// A row of labels in the unit takes this from the plot's height.
constexpr int kUnitRow = 12;
// The frequencies labelled under the axis, in cycles per dot.
const double kLabelledFrequencies[] = {0, 0.125, 0.25, 0.5};

// Gives the height of a gain on the axis as a fraction from 0 (bottom) to 1 (top). A gain of 1 has
// log2 0, so (0 + 4) / 8 puts it at 0.5; 4 lands at 0.75 and 16 at 1.
double AxisPosition(double gain)
{
    // A gain that is not above 0 never reaches log2, whose NaN for a negative number would pass
    // through the clamp and spoil the path.
    const double l = gain > 0.0 ? std::log2(gain) : kLog2Bottom;
    return (std::clamp(l, kLog2Bottom, kLog2Top) - kLog2Bottom) / (kLog2Top - kLog2Bottom);
}

QFont SmallFont(const QFont& base)
{
    QFont small = base;
    small.setPointSizeF(base.pointSizeF() * 0.75);
    return small;
}
}  // namespace

GainCurvePlot::GainCurvePlot(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(sizeHint().height());
    setToolTip("Gain of the equalizer against frequency (log scale)");
    // The final width is not known before layout, so this is only a coarse curve; the first paint
    // replaces it once the sizes differ.
    samples_ = GainCurveSamples(settings_, 1);
}

QSize GainCurvePlot::sizeHint() const { return QSize(200, kHeight); }

void GainCurvePlot::SetSettings(const EqualizerSettings& settings)
{
    settings_ = settings;
    // The count is one less than the columns because it counts the steps between points: 200
    // columns have 199 steps. The lower limit of 1 keeps at least one step.
    samples_ = GainCurveSamples(settings_, std::max(1, PlotArea().width() - 1));
    maskedSamples_ = MaskedGainCurveSamples(settings_, mask_, std::max(1, PlotArea().width() - 1));
    update();
}

void GainCurvePlot::SetMask(const SpectrumMask& mask)
{
    mask_ = mask;
    // The plain curve does not depend on the mask, so only the masked one is made again. It reads
    // the stored settings, so the two setters may be called in either order.
    maskedSamples_ = MaskedGainCurveSamples(settings_, mask_, std::max(1, PlotArea().width() - 1));
    update();
}

void GainCurvePlot::SetPixelSize(const PixelSize& size)
{
    if (size == pixelSize_) return;
    pixelSize_ = size;
    // No resampling is needed: the unit changes the labels and the plot's height, while the
    // samples depend on its width.
    update();
}

QString GainCurvePlot::AxisText() const
{
    return QString::fromStdString(GainAxisTitle(settings_, pixelSize_));
}

QStringList GainCurvePlot::UnitLabels() const
{
    const RadialUnit unit = GainAxisUnit(settings_, pixelSize_);
    QStringList labels;
    // An empty list also tells DrawGrid to leave out the second row. PlotArea makes the same
    // InLength test, so space is reserved exactly when labels exist.
    if (!unit.InLength()) return labels;
    for (double f : kLabelledFrequencies)
        labels << QString::fromStdString(GainAxisUnitLabel(f, unit));
    return labels;
}

QRect GainCurvePlot::PlotArea() const
{
    // The curve's height keeps the equalizer's layout as it is; a row of
    // labels in the unit is taken from the plot.
    const int bottom =
        kBottomMargin + (GainAxisUnit(settings_, pixelSize_).InLength() ? kUnitRow : 0);
    // Both sides are at least 2 pixels, so the width - 1 and height - 1 that Place scales by stay
    // positive in a tiny widget.
    return QRect(kLeftMargin, kTopMargin, std::max(2, width() - kLeftMargin - kRightMargin),
                 std::max(2, height() - kTopMargin - bottom));
}

// Maps to pixel positions, with the ends on the first and last column and row. In an area 200 wide
// starting at x = 30, frequency 0.25 gives 30 + 0.5 * 199 = 129.5.
QPointF GainCurvePlot::Place(const GainCurvePoint& point, const QRect& area) const
{
    const double x = area.left() + point.frequency / kMaxFrequency * (area.width() - 1);
    const double y = area.bottom() - AxisPosition(point.gain) * (area.height() - 1);
    return QPointF(x, y);
}

void GainCurvePlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area = PlotArea();
    painter.fillRect(area, palette().base());
    DrawGrid(painter, area);
    DrawCurve(painter, area);
    // Comes last because its filled disc has to cover the grid and curve behind it.
    if (settings_.mode == EqualizerMode::Directional) DrawCompass(painter, area);
}

void GainCurvePlot::DrawGrid(QPainter& painter, const QRect& area) const
{
    painter.setFont(SmallFont(font()));
    const QColor grid = palette().mid().color();
    const QColor text = palette().windowText().color();
    const struct {
        double gain;
        const char* label;
    } gains[] = {{16, "×16"}, {4, nullptr}, {1, "×1"}, {0.25, nullptr}, {0.0625, "×1/16"}};
    for (const auto& g : gains) {
        // Only y is used here, so the frequency of 0 is arbitrary; the vertical lines below
        // likewise pass a gain they ignore.
        const double y = Place({0, g.gain}, area).y();
        painter.setPen(QPen(grid, g.gain == 1 ? 1.0 : 0.5, Qt::DotLine));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        if (!g.label) continue;
        painter.setPen(text);
        painter.drawText(QRectF(0, y - 7, kLeftMargin - 3, 14), Qt::AlignRight | Qt::AlignVCenter,
                         g.label);
    }
    const struct {
        double frequency;
        const char* label;
    } frequencies[] = {{0, "0"}, {0.125, "1/8"}, {0.25, "1/4"}, {0.375, nullptr}, {0.5, "1/2"}};
    for (const auto& f : frequencies) {
        const double x = Place({f.frequency, 1}, area).x();
        painter.setPen(QPen(grid, 0.5, Qt::DotLine));
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        if (!f.label) continue;
        painter.setPen(text);
        painter.drawText(QRectF(x - 20, area.bottom() + 1, 40, 12), Qt::AlignCenter, f.label);
    }
    const QStringList unitLabels = UnitLabels();
    for (int i = 0; i < unitLabels.size(); ++i) {
        const double x = Place({kLabelledFrequencies[i], 1}, area).x();
        // The pen still has the text colour from the last entry of the frequency loop, which has a
        // label. If that entry had none, these labels and the title would come out in the grid
        // colour.
        painter.drawText(QRectF(x - 20, area.bottom() + 1 + kUnitRow, 40, 12), Qt::AlignCenter,
                         unitLabels[i]);
    }
    // The title stays put with or without the unit row: at a height of 96 the area's bottom is 67
    // or 55, and 67 + 13 and 55 + 13 + 12 are both 80.
    const int titleRow = area.bottom() + 13 + (unitLabels.isEmpty() ? 0 : kUnitRow);
    painter.drawText(QRect(0, titleRow, width(), 13), Qt::AlignCenter, AxisText());
    painter.setPen(grid);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area);
}

QPainterPath GainCurvePlot::CurvePath(const std::vector<GainCurvePoint>& points,
                                      const QRect& area) const
{
    QPainterPath path;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF p = Place(points[i], area);
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    return path;
}

void GainCurvePlot::DrawCurve(QPainter& painter, const QRect& area)
{
    // The samples follow the plot's width: one per pixel column.
    if (samples_.size() != std::size_t(std::max(2, area.width()))) {
        // A resize has no handler of its own; it is noticed here at the next paint, which is why
        // this method is not const. Both curves are remade together to keep the same columns.
        samples_ = GainCurveSamples(settings_, std::max(1, area.width() - 1));
        maskedSamples_ = MaskedGainCurveSamples(settings_, mask_, std::max(1, area.width() - 1));
    }
    painter.setBrush(Qt::NoBrush);
    if (!maskedSamples_.empty()) {
        // What the mask leaves of the equalizer's gain, under the plain curve.
        painter.setPen(QPen(QColor(200, 40, 40), 1.2, Qt::DashLine));
        painter.drawPath(CurvePath(maskedSamples_, area));
    }
    painter.setPen(QPen(palette().highlight().color(), 1.5));
    painter.drawPath(CurvePath(samples_, area));
    painter.setBrush(palette().highlight());
    painter.setPen(Qt::NoPen);
    for (const GainCurvePoint& point : GainCurveBandPoints(settings_))
        painter.drawEllipse(Place(point, area), 2.5, 2.5);
}

// The direction as the spectrum shows it (rows grow downwards); a component
// and its opposite get the same gain, so the line runs both ways.
void GainCurvePlot::DrawCompass(QPainter& painter, const QRect& area) const
{
    constexpr double kRadius = 10.0;
    const QPointF centre(area.right() - kRadius - 3, area.top() + kRadius + 3);
    const double theta = settings_.directionAngle * M_PI / 180.0;
    // Widget y also grows downwards, so positive angles turn clockwise on screen: 90 degrees gives
    // an arm of (0, 10), straight down.
    const QPointF arm(kRadius * std::cos(theta), kRadius * std::sin(theta));
    painter.setBrush(palette().base());
    painter.setPen(QPen(palette().mid().color(), 1.0));
    painter.drawEllipse(centre, kRadius, kRadius);
    painter.setPen(QPen(palette().text().color(), 1.5));
    painter.drawLine(centre - arm, centre + arm);
}
