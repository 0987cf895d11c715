// The spectrum profile window (TFormProfile), the "Spectrum profile" tool window.
#include "ui/TFProfile.h"

#include "fileio/AtomicFile.h"
#include "fileio/PngWriter.h"
#include "stats/FrequencyUnits.h"
#include "stats/ProfileTable.h"
#include "ui/Application.h"
#include "ui/Seams.h"
#include "ui/ToolWindows.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

// Plots the power of a spectrum over radial frequency and over direction, with a slope fit per
// channel, a readout under the pointer, and export as text or picture. Workspace events and
// BindSpectrum set the spectrum and mark the profile stale; Refresh measures it again only while
// the window is visible, and Redraw then rebuilds both charts from the stored profile. Fits are
// made in cycles per dot, and axisUnit_ converts to the unit shown on the axis and in the fit
// boxes, so Redraw settles that unit before it fits or draws.
TFormProfile* FormProfile = nullptr;

namespace {
const QColor kCurveColour[3] = {QColor(220, 0, 0), QColor(0, 140, 0), QColor(0, 0, 230)};
// The fitted lines lie on their curves; colours apart from the curves' keep them visible.
const QColor kFitColour[3] = {QColor(255, 150, 0), QColor(0, 200, 210), QColor(210, 0, 210)};
constexpr int kFitSamples = 64;

// The smallest rectangle around the points plotted, in axis values.
struct Bounds {
    // Starts inverted, with infinite minima and minus infinite maxima, so the first point sets all
    // four sides and Empty holds until then. The later initialisers read x0, which must stay the
    // first member.
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
    void Include(const QList<QPointF>& points)
    {
        for (const QPointF& p : points) {
            x0 = std::min(x0, p.x()), x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y()), y1 = std::max(y1, p.y());
        }
    }
    bool Empty() const { return !(x0 <= x1 && y0 <= y1); }
};

// A bin's mean power per point at its position in the axis' unit (degrees
// for angular bins); a logarithmic axis cannot show zero.
QList<QPointF> BinPoints(const std::vector<ProfileBin>& bins, int channel, bool skipZero, bool logY,
                         const RadialUnit& unit = RadialUnit())
{
    QList<QPointF> points;
    for (const ProfileBin& bin : bins) {
        const double power = bin.PowerMean(channel);
        // Bins dropped here are missing from the list altogether, so the line joins their
        // neighbours directly.
        if (!std::isfinite(power) || (skipZero && bin.position <= 0) || (logY && power <= 0))
            continue;
        points.append(QPointF(unit.FromDots(bin.position), power));
    }
    return points;
}

QString ChannelName(int channel, int channels)
{
    return channels == 1 ? QString("Power") : QString("Ch%1").arg(channel + 1);
}

QColor CurveColour(int channel, int channels)
{
    return channels == 1 ? QColor(Qt::black) : kCurveColour[channel];
}

QLineSeries* AddLine(QChart* chart, const QString& name, const QList<QPointF>& points, QPen pen)
{
    auto* series = new QLineSeries;
    series->setName(name);
    series->setPen(pen);
    series->replace(points);
    // The chart takes ownership of the series and deletes it in removeAllSeries; a pointer kept
    // from here is valid only until the next ClearChart.
    chart->addSeries(series);
    return series;
}

// The line under the pointer, drawn by ShowCursorAt; not in the legend.
QLineSeries* AddCursor(QChart* chart)
{
    QLineSeries* cursor = AddLine(chart, "cursor", {}, QPen(QColor(120, 120, 120), 1.0));
    // The legend has a marker for the line only once it is in the chart, so hiding it has to
    // follow AddLine.
    for (QLegendMarker* marker : chart->legend()->markers(cursor)) marker->setVisible(false);
    return cursor;
}

// An axis over [lo, hi] with room around the values; a logarithmic one by decades.
QAbstractAxis* MakeAxis(bool logarithmic, const QString& title, double lo, double hi)
{
    QAbstractAxis* axis;
    if (logarithmic) {
        auto* log = new QLogValueAxis;
        log->setBase(10);
        log->setLabelFormat("%g");
        log->setMinorTickCount(8);
        log->setMinorGridLinePen(QPen(QColor(236, 236, 236), 1.0));
        // The margin is a factor, which gives equal room at both ends of a logarithmic scale: 1 to
        // 1000 becomes about 0.67 to 1500. lo must be above zero; the callers take it from points
        // that BinPoints has filtered for this.
        log->setRange(lo / 1.5, hi * 1.5);
        axis = log;
    } else {
        auto* linear = new QValueAxis;
        linear->setLabelFormat("%g");
        // Starts at zero unless values lie below it, and leaves 5 % above: a maximum of 200 gives
        // 210 before applyNiceNumbers widens the range to round ticks. A maximum of zero or less
        // gets 1, so the range is never empty.
        linear->setRange(std::min(lo, 0.0), hi > 0 ? hi * 1.05 : 1.0);
        linear->applyNiceNumbers();
        axis = linear;
    }
    axis->setTitleText(title);
    // Powers span many decades; their labels must show whole.
    axis->setTruncateLabels(false);
    return axis;
}

void ClearChart(QChart* chart)
{
    // Deletes the series, cursor lines included, so the caller must reset its cursor pointer
    // afterwards.
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        // removeAxis hands ownership back to the caller, hence the delete. The loop runs over a
        // list returned by value, so removing axes does not disturb it.
        chart->removeAxis(axis);
        delete axis;
    }
}

void AttachAxes(QChart* chart, QAbstractAxis* x, QAbstractAxis* y)
{
    // A series can attach only to axes the chart already has. Only the series present at this
    // moment are attached, so this has to come after the last AddLine of a drawing.
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(x);
        series->attachAxis(y);
    }
}

QChartView* MakeView(QWidget* parent)
{
    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMouseTracking(true);
    // Without tracking, moves would arrive only while a button is held. The view is a scroll area
    // whose mouse events go to its viewport, so the viewport needs the setting as well.
    view->viewport()->setMouseTracking(true);
    return view;
}

QDoubleSpinBox* MakeFrequencyBox(double value, QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    // The decimals come first because the box rounds its range and value to them.
    box->setDecimals(4);
    box->setRange(0.0, 0.75);
    box->setSingleStep(0.01);
    box->setValue(value);
    box->setSuffix(" cycle/dot");
    return box;
}

// Puts a fit box into the axis' unit, keeping the frequency it holds.
void ShowInUnit(QDoubleSpinBox* box, const RadialUnit& from, const RadialUnit& to)
{
    // Redraw calls this, and valueChanged is connected to Redraw: without the blocker, a changed
    // value would start Redraw again from inside itself.
    const QSignalBlocker quiet(box);
    // Read before the new decimals and range go in, since they would round or clamp the old value.
    // The decimals then grow with the unit: a side of 20 gives 4 + 2 = 6, a side of 1 stays at 4.
    const double cyclesPerDot = from.ToDots(box->value());
    // As many decimals as cycles per dot have in four.
    box->setDecimals(std::clamp(4 + int(std::ceil(std::log10(to.side))), 4, 12));
    box->setRange(0.0, to.FromDots(0.75));
    box->setSingleStep(to.FromDots(0.01));
    box->setSuffix(QString::fromStdString(" " + to.CycleName()));
    box->setValue(to.FromDots(cyclesPerDot));
}

// Through the same writer as every other PNG the program makes; the grab
// of the view is opaque, so its RGB is all the file needs.
QByteArray PngOf(QWidget* view)
{
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.isNull()) return QByteArray();
    // Only points into the pixels of shown, which must therefore live until EncodePng has
    // returned.
    const PngPixels pixels{shown.width(), shown.height(), PngSamples::Xrgb32, shown.constBits(),
                           shown.bytesPerLine()};
    const std::vector<unsigned char> bytes = EncodePng(pixels);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

QByteArray SvgOf(QWidget* view)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(view->size());
    svg.setViewBox(view->rect());
    svg.setTitle("Spectrum profile");
    {
        // The inner block ends the painter before the buffer is read; the generator completes the
        // SVG document only when painting ends.
        QPainter painter(&svg);
        view->render(&painter);
    }
    return buffer.data();
}

bool IsSpectrum(const Image* image)
{
    // Null counts as no spectrum, so a caller may dereference the image after this one test.
    return image &&
           (image->KindId() == ImageKind::Complex || image->KindId() == ImageKind::Complex3ch);
}
}  // namespace

TFormProfile::TFormProfile(Workspace* workspace, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), workspace_(workspace)
{
    setWindowTitle("Spectrum profile");
    setMinimumSize(360, 320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    PageControl1 = new QTabWidget(this);
    RadialView = MakeView(PageControl1);
    AngularView = MakeView(PageControl1);
    PageControl1->addTab(RadialView, "Radial");
    PageControl1->addTab(AngularView, "Angular");
    layout->addWidget(PageControl1, 1);
    layout->addWidget(BuildControls());
    // eventFilter compares its sender with the same viewport objects, so the filter must sit on
    // them and not on the views.
    for (QChartView* view : {RadialView, AngularView}) view->viewport()->installEventFilter(this);
    resize(600, 560);
    // The first window made becomes the global one, and the destructor clears the pointer only if
    // it is still its own.
    if (!FormProfile) FormProfile = this;
    if (workspace_) {
        workspace_->AddListener(this);
        // A listener hears only of later changes, so the image already in the slot is fetched
        // here. Measuring waits until showEvent calls Refresh.
        spectrum_ = workspace_->FrequencyImage();
    }
}

TFormProfile::~TFormProfile()
{
    // After WorkspaceClosing the pointer is null and there is no list left to leave.
    if (workspace_) workspace_->RemoveListener(this);
    if (FormProfile == this) FormProfile = nullptr;
}

QWidget* TFormProfile::BuildControls()
{
    auto* panel = new QWidget(this);
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* fitRow = new QHBoxLayout;
    CheckBoxLinear = new QCheckBox("Linear axes", panel);
    EditFitFrom = MakeFrequencyBox(0.02, panel);
    EditFitTo = MakeFrequencyBox(0.4, panel);
    fitRow->addWidget(CheckBoxLinear);
    fitRow->addSpacing(12);
    fitRow->addWidget(new QLabel("Fit from", panel));
    fitRow->addWidget(EditFitFrom);
    fitRow->addWidget(new QLabel("to", panel));
    fitRow->addWidget(EditFitTo);
    fitRow->addStretch(1);
    LabelFit = new QLabel(panel);
    LabelFit->setWordWrap(true);
    LabelCursor = new QLabel(panel);
    LabelCursor->setWordWrap(true);
    LabelCursor->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttonRow = new QHBoxLayout;
    ButtonCopy = new QPushButton("Copy", panel);
    ButtonSaveCsv = new QPushButton("Save CSV...", panel);
    ButtonSavePicture = new QPushButton("Save picture...", panel);
    buttonRow->addStretch(1);
    for (QPushButton* b : {ButtonCopy, ButtonSaveCsv, ButtonSavePicture}) buttonRow->addWidget(b);
    rows->addLayout(fitRow);
    rows->addWidget(LabelFit);
    rows->addWidget(LabelCursor);
    rows->addLayout(buttonRow);

    // Connected only after the boxes have their starting values and the labels exist, so building
    // the panel does not trigger a Redraw.
    connect(CheckBoxLinear, &QCheckBox::toggled, this, [this] { Redraw(); });
    for (QDoubleSpinBox* box : {EditFitFrom, EditFitTo})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { Redraw(); });
    connect(ButtonCopy, &QPushButton::clicked, this, [this] { ButtonCopyClick(); });
    connect(ButtonSaveCsv, &QPushButton::clicked, this, [this] { ButtonSaveCsvClick(); });
    connect(ButtonSavePicture, &QPushButton::clicked, this, [this] { ButtonSavePictureClick(); });
    return panel;
}

// ------------------------------------------------------------ following

void TFormProfile::BindSpectrum(const Image* spectrum, const std::array<bool, 3>& shown)
{
    // Null or an image of another kind is ignored, and the spectrum bound before stays on view.
    if (!IsSpectrum(spectrum)) return;
    const bool moved = spectrum != spectrum_;
    const bool reshown = shown != shown_;
    // Images are compared by address, and only a different one needs measuring. Changed channel
    // flags just need a redraw, since the profile holds the hidden channels too.
    if (moved) stale_ = true;
    spectrum_ = spectrum;
    shown_ = shown;
    if (moved || reshown) Refresh();
}

void TFormProfile::SlotChanged(const SlotEvent& event)
{
    if (event.slot != SlotId::Frequency) return;
    // Taken over even when the slot was only replaced, so that no later Refresh reads the previous
    // image.
    spectrum_ = event.image;
    stale_ = true;
    // A replaced slot is still empty; its content comes with the presentation.
    if (event.change != SlotChange::Replaced) Refresh();
}

void TFormProfile::PixelSizeChanged(const Image* image)
{
    // stale_ is left as it is: a new pixel size changes the axis unit, for which redrawing the
    // stored profile is enough.
    if (image == spectrum_) Refresh();
}

void TFormProfile::WorkspaceClosing()
{
    // Keeps the destructor from calling a workspace that has gone. With the spectrum cleared and
    // the profile stale, the next Refresh of a visible window shows empty charts.
    workspace_ = nullptr;
    spectrum_ = nullptr;
    stale_ = true;
}

void TFormProfile::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    PlaceBesideMainWindow(this);
    // The window already counts as visible here, so Refresh gets past its check and makes up for
    // changes that came while it was hidden.
    Refresh();
}

// A hidden window keeps its profile stale and measures once it is shown.
void TFormProfile::Refresh()
{
    if (!isVisible()) return;
    if (stale_) Recompute();
    Redraw();
}

void TFormProfile::Recompute()
{
    stale_ = false;
    // Reset before the check, so that without a spectrum no old curves remain; the drawing and the
    // buttons take a profile with no channels as nothing to show.
    profile_ = SpectrumProfile{};
    if (!IsSpectrum(spectrum_)) return;
    ProfileOptions options;
    profile_ = ComputeSpectrumProfile(*spectrum_, options);
}

std::vector<int> TFormProfile::ShownChannels() const
{
    std::vector<int> channels;
    // Flags of true, false, true give channels 0 and 2. A single channel is listed whatever its
    // flag says, as it would otherwise leave the charts blank.
    for (int c = 0; c < profile_.channels; ++c)
        if (shown_[std::size_t(c)] || profile_.channels == 1) channels.push_back(c);
    return channels;
}

bool TFormProfile::AngularOnView() const { return PageControl1->currentWidget() == AngularView; }

QChartView* TFormProfile::ViewOnTab() const { return AngularOnView() ? AngularView : RadialView; }

// ------------------------------------------------------------ drawing

void TFormProfile::Redraw()
{
    const RadialUnit unit = RadialUnitOf(SpectrumPixelSize());
    if (unit != axisUnit_)
        for (QDoubleSpinBox* box : {EditFitFrom, EditFitTo}) ShowInUnit(box, axisUnit_, unit);
    // Replaced only after the boxes have been converted, which needs the old unit as the source.
    // From here on FitFrom and FitTo read the boxes through the new one.
    axisUnit_ = unit;
    // Holds a fit for each channel, hidden ones included, so that the channel number can serve as
    // the index.
    fits_.clear();
    for (int c = 0; c < profile_.channels; ++c)
        fits_.push_back(FitSpectralSlope(profile_, c, FitFrom(), FitTo()));
    DrawRadial();
    DrawAngular();
    ShowFitText();
    LabelCursor->setText(profile_.channels ? "Point at the curves to read them."
                                           : "No spectrum on view.");
}

void TFormProfile::DrawRadial()
{
    QChart* chart = RadialView->chart();
    ClearChart(chart);
    // ClearChart has deleted the old line. Null makes ShowCursorAt leave it alone if the return
    // below comes before a new one is made.
    radialCursor_ = nullptr;
    const bool logarithmic = !CheckBoxLinear->isChecked();
    Bounds bounds;
    for (int c : ShownChannels()) {
        // Zero frequency, the picture's mean, would flatten a linear plot.
        const QList<QPointF> points = BinPoints(profile_.radial, c, true, logarithmic, axisUnit_);
        bounds.Include(points);
        AddLine(chart, ChannelName(c, profile_.channels), points,
                QPen(CurveColour(c, profile_.channels), 1.2));
    }
    // Without a point there is no range to build axes from. radialRange_ then keeps its old value,
    // which is not used while the cursor is null.
    if (bounds.Empty()) return;
    // Built from minimum to maximum, so top() is the lowest power and bottom() the highest, the
    // reverse of what the names suggest on screen.
    radialRange_ = QRectF(QPointF(bounds.x0, bounds.y0), QPointF(bounds.x1, bounds.y1));
    // Fits and marks are added after the range is fixed, so they do not widen it, and before
    // AttachAxes, which reaches only series already in the chart.
    DrawFits(chart);
    DrawMarks(chart, radialRange_);
    const QString title = QString::fromStdString(RadialAxisTitle(axisUnit_));
    AttachAxes(chart, MakeAxis(logarithmic, title, radialRange_.left(), radialRange_.right()),
               MakeAxis(logarithmic, "power", radialRange_.top(), radialRange_.bottom()));
    chart->setTitle(QString::fromStdString(
        RadialChartTitle(std::max(profile_.width, profile_.height), axisUnit_)));
}

// The fitted line of each shown channel over the fit's range.
void TFormProfile::DrawFits(QChart* chart)
{
    // The box may hold zero, which the division by from below could not take, so the line starts
    // no lower than one bin width.
    const double from = std::max(FitFrom(), profile_.BinWidth());
    const double to = FitTo();
    if (!(to > from)) return;
    for (int c : ShownChannels()) {
        const SlopeFit& fit = fits_[std::size_t(c)];
        if (!fit.Valid()) continue;
        QList<QPointF> points;
        for (int k = 0; k <= kFitSamples; ++k) {
            // Steps by a constant factor, which spaces the samples evenly on a logarithmic axis.
            // From 0.02 to 0.4 the middle sample, k = 32, lies at 0.02 times the root of 20, about
            // 0.089.
            const double f = from * std::pow(to / from, double(k) / kFitSamples);
            // The fit is evaluated in cycles per dot; only the plotted position is converted to
            // the axis' unit.
            points.append(QPointF(axisUnit_.FromDots(f), fit.PowerAt(f)));
        }
        const QColor colour = profile_.channels == 1 ? kFitColour[0] : kFitColour[c];
        AddLine(chart, QString::fromUtf8("\u03b2 %1").arg(fit.beta, 0, 'f', 2), points,
                QPen(colour, 2.5, Qt::DashLine));
    }
}

// The Nyquist frequency and the cursor, spanning the power range.
void TFormProfile::DrawMarks(QChart* chart, const QRectF& range)
{
    const double x = axisUnit_.FromDots(0.5);
    const QList<QPointF> nyquist = {QPointF(x, range.top()), QPointF(x, range.bottom())};
    // Left out when the plotted bins end below the Nyquist frequency, where it would fall outside
    // their range.
    if (range.right() >= x) AddLine(chart, "Nyquist", nyquist, QPen(Qt::gray, 1.0, Qt::DotLine));
    radialCursor_ = AddCursor(chart);
}

void TFormProfile::DrawAngular()
{
    QChart* chart = AngularView->chart();
    ClearChart(chart);
    angularCursor_ = nullptr;
    const bool logarithmic = !CheckBoxLinear->isChecked();
    Bounds bounds;
    for (int c : ShownChannels()) {
        // Zero degrees is an ordinary direction on a linear axis, so that bin is kept. Positions
        // are in degrees, so axisUnit_ is not passed.
        const QList<QPointF> points = BinPoints(profile_.angular, c, false, logarithmic);
        bounds.Include(points);
        AddLine(chart, ChannelName(c, profile_.channels), points,
                QPen(CurveColour(c, profile_.channels), 1.2));
    }
    if (bounds.Empty()) return;
    // The width is fixed at the half turn and does not depend on which bins were dropped; only the
    // power range follows the points.
    angularRange_ = QRectF(QPointF(0.0, bounds.y0), QPointF(180.0, bounds.y1));
    angularCursor_ = AddCursor(chart);
    auto* x = new QValueAxis;
    x->setRange(0, 180);
    // Seven ticks over 180 degrees put a label at every 30.
    x->setTickCount(7);
    x->setLabelFormat("%g");
    x->setTitleText(QString::fromUtf8("direction (\u00b0, 0 along +x, 90 along +y)"));
    AttachAxes(chart, x, MakeAxis(logarithmic, "power", bounds.y0, bounds.y1));
    // Chart titles are rich text: the less-than sign is written as an entity.
    chart->setTitle(QString::fromUtf8(
        "Angular power spectrum over 0 &lt; r \u2264 1/2 cycle/dot, bins of 1\u00b0"));
}

void TFormProfile::ShowFitText()
{
    QStringList parts;
    for (int c : ShownChannels()) {
        const SlopeFit& fit = fits_[std::size_t(c)];
        const QString name = ChannelName(c, profile_.channels);
        parts << (fit.Valid() ? QString::fromUtf8("%1: \u03b2 = %2 \u00b1 %3 (%4 bins)")
                                    .arg(name)
                                    .arg(fit.beta, 0, 'f', 3)
                                    .arg(fit.stdError, 0, 'f', 3)
                                    .arg(fit.bins)
                              : name + ": no fit (fewer than two bins with power)");
    }
    LabelFit->setText(parts.join("    "));
}

// ------------------------------------------------------------ cursor

double TFormProfile::FitFrom() const { return axisUnit_.ToDots(EditFitFrom->value()); }

double TFormProfile::FitTo() const { return axisUnit_.ToDots(EditFitTo->value()); }

PixelSize TFormProfile::SpectrumPixelSize() const
{
    // A default pixel size stands in when no spectrum is bound, so Redraw can ask for a unit at
    // any time.
    return IsSpectrum(spectrum_) ? spectrum_->pixelSize : PixelSize();
}

void TFormProfile::ShowCursorAt(double position)
{
    const bool angular = AngularOnView();
    const std::vector<ProfileBin>& bins = angular ? profile_.angular : profile_.radial;
    if (bins.empty()) return;
    const double step = angular ? 1.0 : profile_.BinWidth();
    // An angular bin covers the degree from its position upwards, so 37.6 falls into bin 37. A
    // radial bin is the nearest multiple of the bin width: with a width of 0.01, 0.126 gives 12.6
    // and so bin 13.
    const double index =
        angular ? std::floor(position) : std::round(axisUnit_.ToDots(position) / step);
    // The pointer may be outside the plot and give a negative or too large index. Clamping happens
    // in double, before the cast to an unsigned type that could not hold a negative one.
    const ProfileBin& bin = bins[std::size_t(std::clamp(index, 0.0, double(bins.size() - 1)))];
    QString text = angular ? QString::fromUtf8("direction %1\u00b0 .. %2\u00b0")
                                 .arg(bin.position)
                                 .arg(bin.position + 1)
                           : QString::fromStdString(RadialFrequencyText(bin.position, axisUnit_));
    if (!angular && bin.beyondNyquist) text += " (beyond Nyquist)";
    text += QString(", %1 samples, power").arg(bin.count);
    for (int c : ShownChannels()) {
        if (profile_.channels > 1) text += " " + ChannelName(c, profile_.channels).toLower();
        text += " " + QString::number(bin.PowerMean(c), 'g', 5);
    }
    LabelCursor->setText(text);
    QLineSeries* cursor = angular ? angularCursor_ : radialCursor_;
    const QRectF& range = angular ? angularRange_ : radialRange_;
    // Puts the line in the middle of an angular bin, at 37.5 for bin 37, and on the bin's own
    // frequency in the radial chart.
    const double x = angular ? bin.position + 0.5 : axisUnit_.FromDots(bin.position);
    if (cursor) cursor->replace({QPointF(x, range.top()), QPointF(x, range.bottom())});
}

bool TFormProfile::eventFilter(QObject* watched, QEvent* event)
{
    QChartView* view = ViewOnTab();
    if (event->type() != QEvent::MouseMove || watched != view->viewport())
        return QWidget::eventFilter(watched, event);
    QChart* chart = view->chart();
    // mapToValue needs a series to know which axis scale applies. The first one will do, as
    // AttachAxes gives them all the same axes.
    if (!chart->series().isEmpty()) {
        const QPointF at = static_cast<QMouseEvent*>(event)->position();
        // The position goes from viewport to scene to chart coordinates before it can be turned
        // into axis values.
        const QPointF inChart = chart->mapFromScene(view->mapToScene(at.toPoint()));
        ShowCursorAt(chart->mapToValue(inChart, chart->series().first()).x());
    }
    // The move is only observed; false lets the chart view handle it as well.
    return false;
}

// ------------------------------------------------------------ copy and save

void TFormProfile::ButtonCopyClick()
{
    if (!profile_.channels) return;
    // One object carries both forms, so the program pasted into can choose the table or the
    // picture. The clipboard takes ownership of it in setMimeData.
    auto* data = new QMimeData;
    data->setText(
        QString::fromStdString(ProfileCsv(profile_, AngularOnView(), SpectrumPixelSize())));
    data->setImageData(ViewOnTab()->grab().toImage());
    QApplication::clipboard()->setMimeData(data);
}

void TFormProfile::ButtonSaveCsvClick()
{
    if (!profile_.channels) return;
    FileDialogRequest request;
    request.title = "Save Spectrum Profile as \".csv\"";
    request.fileName = AngularOnView() ? "AngularSpectrum" : "RadialSpectrum";
    request.filter = "CSV table (*.csv)";
    request.defaultExt = "csv";
    const std::string chosen = RunSaveDialog(this, request);
    // An empty name ends the save without a message.
    if (chosen.empty()) return;
    WriteFile(chosen, QByteArray::fromStdString(
                          ProfileCsv(profile_, AngularOnView(), SpectrumPixelSize())));
}

void TFormProfile::ButtonSavePictureClick()
{
    if (!profile_.channels) return;
    FileDialogRequest request;
    request.title = "Save Spectrum Profile as Picture";
    request.fileName = AngularOnView() ? "AngularSpectrum" : "RadialSpectrum";
    request.filter = "PNG picture (*.png);;SVG drawing (*.svg)";
    request.defaultExt = "png";
    const std::string chosen = RunSaveDialog(this, request);
    if (chosen.empty()) return;
    // The ending of the name alone decides the format, not the filter picked in the dialog:
    // plot.SVG is written as SVG, while another ending, or none, gives PNG.
    const bool svg = QString::fromStdString(chosen).endsWith(".svg", Qt::CaseInsensitive);
    WriteFile(chosen, svg ? SvgOf(ViewOnTab()) : PngOf(ViewOnTab()));
}

// Writes the whole file or leaves the one there as it was; a failure is
// shown with the file and the reason.
bool TFormProfile::WriteFile(const std::string& chosen, const QByteArray& bytes)
{
    // The path is in the encoding the system uses for file names; the message below keeps the name
    // as chosen.
    const std::string path = QFile::encodeName(QString::fromStdString(chosen)).toStdString();
    AtomicFile out;
    const std::size_t size = std::size_t(bytes.size());
    // The chain stops at the first failure, so Commit is reached only after all the bytes have
    // been handed to the stream.
    const bool written = out.Open(path) &&
                         std::fwrite(bytes.constData(), 1, size, out.Stream()) == size &&
                         out.Commit();
    if (!written) ShowException("Cannot save \"" + chosen + "\": " + LastFileError() + ".");
    return written;
}
