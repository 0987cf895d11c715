// The "Inverse FFT Equalizer" window (TForm2).
#include "ui/Unit2.h"

#include "base/TextTools.h"
#include "fileio/picturetools.h"
#include "model/Image.h"
#include "ui/CommandProgress.h"
#include "ui/GainCurvePlot.h"
#include "ui/ImageWin.h"
#include "ui/Readability.h"
#include "ui/Seams.h"
#include "ui/StatusNotes.h"
#include "ui/UndoCommands.h"
#include "ui/WheelFocus.h"
#include "ui/WindowPlacement.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

// Set by the first window constructed and cleared by that window's destructor. EqualizerProgress,
// a plain function without an object, reaches the progress bar through it.
TForm2* Form2 = nullptr;

namespace {
// The gain curve's height with the spacing above it.
constexpr int kCurveRoom = GainCurvePlot::kHeight + 2;
// The tab bar and the preview's height when the window has to be shortened.
constexpr int kSmallestPreview = 150;

// Changes a control without its change handlers running.
template <class Control, class Change> void Quietly(Control* control, Change&& change)
{
    const QSignalBlocker block(control);
    change(control);
}
}  // namespace

// ---------------------------------------------------------------------------
// TForm2

namespace {
QLabel* SmallLabel(const QString& text, QWidget* parent, Qt::Alignment align = Qt::AlignCenter)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(align);
    return label;
}
}  // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    if (!Form2) Form2 = this;
    setWindowTitle("Inverse FFT Equalizer");

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(BuildPreview(), 1);
    outer->addWidget(BuildPanel());
    ConnectHandlers();
    // The gain curve adds its height to the panel, so the preview keeps the
    // room it has without it.
    resize(224, 576 + kCurveRoom);
    // Shortened to fit a small screen, the window keeps a preview worth
    // looking at above the full panel.
    SetUsableMinimumSize(this, QSize(0, Panel1->minimumHeight() + kSmallestPreview));
}

// The tab control with the preview above the panel.
QWidget* TForm2::BuildPreview()
{
    auto* tabArea = new QWidget(this);
    tabArea->setMinimumSize(50, 50);
    auto* tabLayout = new QVBoxLayout(tabArea);
    tabLayout->setContentsMargins(2, 2, 2, 2);
    tabLayout->setSpacing(0);
    TabControl1 = new QTabBar(tabArea);
    TabControl1->setExpanding(false);
    TabControl1->addTab("R (Y)");
    TabControl1->addTab("G (Cr)");
    TabControl1->addTab("B (Cb)");
    TabControl1->setCurrentIndex(0);
    tabLayout->addWidget(TabControl1);
    ScrollBox1 = new QScrollArea(tabArea);
    // With both scroll bars off and the content resized to the viewport, the picture's coordinates
    // inside the content match the viewport coordinates that PreviewPlace works in.
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setWidgetResizable(true);
    auto* scrollContent = new QWidget;
    ScrollBox1->setWidget(scrollContent);
    // The picture sits in no layout; it stays at zero size until DrawPreview sets its geometry.
    Image1 = new TStretchImage(scrollContent);
    Image1->setGeometry(0, 0, 0, 0);
    tabLayout->addWidget(ScrollBox1, 1);
    return tabArea;
}

// The panel with the controls.
QWidget* TForm2::BuildPanel()
{
    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(407 + kCurveRoom);
    auto* panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(4, 2, 4, 4);
    panel->setSpacing(2);

    BuildBrightness(panel);
    BuildEqualizer(panel);
    BuildInverseRow(panel);
    return Panel1;
}

void TForm2::BuildBrightness(QVBoxLayout* panel)
{
    Label13 = new QLabel("Brightness", Panel1);
    panel->addWidget(Label13);
    auto* brightnessRow = new QHBoxLayout;
    brightnessRow->addWidget(SmallLabel("-", Panel1));
    TrackBar9 = new QSlider(Qt::Horizontal, Panel1);
    // The middle position, 10, is the starting value; PreviewBrightness turns the position into
    // the brightness used for drawing.
    TrackBar9->setRange(0, 20);
    TrackBar9->setValue(10);
    TrackBar9->setTickPosition(QSlider::TicksBelow);
    TrackBar9->setTickInterval(1);
    brightnessRow->addWidget(TrackBar9, 1);
    brightnessRow->addWidget(SmallLabel("+", Panel1));
    panel->addLayout(brightnessRow);
}

void TForm2::BuildEqualizer(QVBoxLayout* panel)
{
    GroupBox1 = new QGroupBox("EQ.", Panel1);
    auto* eq = new QVBoxLayout(GroupBox1);
    eq->setContentsMargins(4, 2, 4, 4);
    eq->setSpacing(2);
    auto* channelRow = new QHBoxLayout;
    CheckBox1 = new QCheckBox("R (Y)", GroupBox1);
    CheckBox2 = new QCheckBox("G (Cr)", GroupBox1);
    CheckBox3 = new QCheckBox("B (Cb)", GroupBox1);
    for (QCheckBox* box : {CheckBox1, CheckBox2, CheckBox3}) {
        // No handler is connected yet, so the starting states set while building trigger no
        // redraw.
        box->setChecked(true);
        channelRow->addWidget(box);
    }
    eq->addLayout(channelRow);
    // Both radio buttons have GroupBox1 as parent, although one sits in a nested row. Qt makes
    // sibling radio buttons exclusive, so checking one unchecks the other.
    RadioButton1 = new QRadioButton("Omni directional", GroupBox1);
    RadioButton1->setChecked(true);
    eq->addWidget(RadioButton1);
    auto* directionRow = new QHBoxLayout;
    RadioButton2 = new QRadioButton("Directional", GroupBox1);
    directionRow->addWidget(RadioButton2);
    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setEditable(true);
    // A typed angle is used but not added to the list, which keeps its 13 entries from 0 to 180 in
    // steps of 15.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    for (int angle = 0; angle <= 180; angle += 15) ComboBox1->addItem(QString::number(angle));
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setMinimumContentsLength(4);
    WheelOnlyWithFocus(ComboBox1);
    directionRow->addWidget(ComboBox1);
    Label8 = new QLabel("degree", GroupBox1);
    directionRow->addWidget(Label8);
    directionRow->addStretch(1);
    eq->addLayout(directionRow);

    BuildBandBars(eq);
    Label10 = SmallLabel("Cycle/dot", GroupBox1);
    eq->addWidget(Label10);
    gainCurve = new GainCurvePlot(GroupBox1);
    eq->addWidget(gainCurve);
    Button2 = new QPushButton(" EQ. Reset", GroupBox1);
    eq->addWidget(Button2, 0, Qt::AlignLeft);
    panel->addWidget(GroupBox1, 1);
}

// Seven vertical bars, minimum (+, the highest gain) at the top.
void TForm2::BuildBandBars(QVBoxLayout* eq)
{
    auto* bars = new QGridLayout;
    bars->setHorizontalSpacing(0);
    bars->setVerticalSpacing(0);
    bars->addWidget(SmallLabel("+", GroupBox1, Qt::AlignLeft | Qt::AlignTop), 0, 0);
    bars->addWidget(SmallLabel("-", GroupBox1, Qt::AlignLeft | Qt::AlignBottom), 1, 0);
    // The three tables run in band order, lowest frequency first, and must agree with each other
    // and with BandBar(). The label members are not numbered in that order: band 0 uses Label2 and
    // band 6 uses Label1.
    QSlider** barFields[kBandCount] = {&TrackBar0, &TrackBar1, &TrackBar2, &TrackBar3,
                                       &TrackBar4, &TrackBar5, &TrackBar6};
    QLabel** labelFields[kBandCount] = {&Label2, &Label7, &Label6, &Label5,
                                        &Label4, &Label3, &Label1};
    const char* bandTexts[kBandCount] = {"0", "1/64", "1/32", "1/16", "1/8", "1/4", "1/2"};
    for (int k = 0; k < kBandCount; ++k) {
        auto* bar = new QSlider(Qt::Vertical, GroupBox1);
        bar->setRange(kBandPositionMin, kBandPositionMax);
        bar->setValue(0);
        // Inverted appearance puts the minimum at the top. The controls are inverted with it, so
        // the Up key lowers the value and still moves the handle upwards.
        bar->setInvertedAppearance(true);
        bar->setInvertedControls(true);
        bar->setTickPosition(QSlider::TicksRight);
        bar->setTickInterval(5);
        bar->setMinimumHeight(120);
        ShowGainOnBar(bar);
        *barFields[k] = bar;
        // Each bar spans rows 0 and 1, beside the + and - labels in column 0, and its frequency
        // goes below it in row 2.
        bars->addWidget(bar, 0, k + 1, 2, 1, Qt::AlignHCenter);
        *labelFields[k] = SmallLabel(bandTexts[k], GroupBox1);
        // Seven fractions side by side under bars a few pixels apart.
        QFont small = (*labelFields[k])->font();
        small.setPointSizeF(small.pointSizeF() * 0.75);
        (*labelFields[k])->setFont(small);
        bars->addWidget(*labelFields[k], 2, k + 1);
    }
    eq->addLayout(bars, 1);
}

void TForm2::BuildInverseRow(QVBoxLayout* panel)
{
    auto* bottomRow = new QHBoxLayout;
    RadioGroup1 = new TRadioGroup("Window function", {"rectangular", "hamming -1"}, Panel1);
    bottomRow->addWidget(RadioGroup1, 1);
    // The choice sits under the button it changes, so that the row grows no
    // wider than the window's narrowest.
    auto* inverseColumn = new QVBoxLayout;
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), "Inverse", Panel1);
    BitBtn1->setMinimumHeight(36);
    BitBtn1->setToolTip("Inverse transform (F6)");
    inverseColumn->addWidget(BitBtn1);
    CheckBox4 = new QCheckBox("Keep fractions", Panel1);
    CheckBox4->setToolTip("Inverse into a float image, without rounding to integers");
    inverseColumn->addWidget(CheckBox4);
    bottomRow->addLayout(inverseColumn);
    panel->addLayout(bottomRow);
    ProgressBar1 = MakeProgressBar(Panel1);
    panel->addWidget(ProgressRowWithCancel(ProgressBar1));
}

void TForm2::ConnectHandlers()
{
    // A bar's position changed by code fires its handler as well, which the
    // reset relies on; Qt's valueChanged fires only on an actual change.
    connect(TabControl1, &QTabBar::currentChanged, this, [this] { TabControl1Change(); });
    for (int k = 0; k < kBandCount; ++k) {
        connect(BandBar(k), &QSlider::valueChanged, this, [this] { TrackBar_0to6_Change(); });
        connect(BandBar(k), &QSlider::sliderReleased, this, [this] { EndOngoingEdit(); });
    }
    connect(TrackBar9, &QSlider::valueChanged, this, [this] { TrackBar9Change(); });
    // The window to divide out follows the choice however it is made.
    for (int i = 0; i < 2; ++i)
        connect(RadioGroup1->Item(i), &QRadioButton::toggled, this, [this](bool on) {
            if (on) RadioGroup1Click();
        });
    connect(Button2, &QPushButton::clicked, this, [this] { ButtonResetEQClick(); });
    for (int c = 0; c < 3; ++c)
        connect(ChannelBox(c), &QCheckBox::toggled, this, [this] { CheckBox123Click(); });
    for (QRadioButton* button : {RadioButton1, RadioButton2})
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            if (on) RadioButton12Click();
        });
    // Typing and picking an item change the angle; filling the box does not.
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this,
            [this] { ComboBox1Change(FilterEdit::Ongoing); });
    connect(ComboBox1, &QComboBox::textActivated, this, [this] { ComboBox1Change(); });
    connect(ComboBox1->lineEdit(), &QLineEdit::editingFinished, this, [this] { EndOngoingEdit(); });
    connect(CheckBox4, &QCheckBox::toggled, this, [this] { CheckBox4Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    ScrollBox1->viewport()->installEventFilter(this);
}

// Leaves the workspace's listener list before the object goes, so that no later event reaches a
// destroyed window.
TForm2::~TForm2()
{
    AttachWorkspace(nullptr);
    if (Form2 == this) Form2 = nullptr;
}

void TForm2::AttachWorkspace(Workspace* workspace)
{
    if (workspace_) workspace_->RemoveListener(this);
    workspace_ = workspace;
    if (!workspace_) return;
    workspace_->AddListener(this);
    ShowFilter(workspace_->Filter());
}

void TForm2::EditFilter(const SpectrumFilter& filter, const char* stepName, FilterEdit edit)
{
    editOngoing_ = edit == FilterEdit::Ongoing;
    if (workspace_)
        workspace_->SetFilter(filter, stepName, edit);
    else
        ShowFilter(filter);
}

// The gain curve reads frequencies in the unit of the spectrum's pixels.
void TForm2::SlotPixelSizeChanged(SlotId /*slot*/, const Image& image)
{
    if (&image == spectrum_) gainCurve->SetPixelSize(image.pixelSize);
}

void TForm2::EndOngoingEdit()
{
    if (editOngoing_) EditFilter(filter_, "Equalizer");
}

void TForm2::FilterChanged(const SpectrumFilter& filter) { ShowFilter(filter); }

void TForm2::ShowFilter(const SpectrumFilter& filter)
{
    // The window to divide out does not change the preview.
    const bool redraw = !SameEqualizing(filter, filter_);
    filter_ = filter;
    ShowFilterInControls(filter);
    gainCurve->SetMask(filter.mask);
    gainCurve->SetSettings(filter.equalizer);
    if (redraw) UpdatePreview();
}

void TForm2::ShowFilterInControls(const SpectrumFilter& filter)
{
    // Only controls that read differently are touched: a bar being dragged
    // comes back here on every step.
    const EqualizerSettings& eq = filter.equalizer;
    for (int k = 0; k < kBandCount; ++k) {
        bandGain[k] = eq.bandGain[k];
        const int position = BandPositionOfGain(bandGain[k]);
        if (BandBar(k)->value() != position)
            Quietly(BandBar(k), [&](QSlider* bar) { bar->setValue(position); });
    }
    for (int c = 0; c < 3; ++c)
        if (ChannelBox(c)->isChecked() != filter.channelOn[c])
            Quietly(ChannelBox(c), [&](QCheckBox* box) { box->setChecked(filter.channelOn[c]); });
    for (QRadioButton* button : {RadioButton1, RadioButton2}) {
        const bool on =
            eq.mode == (button == RadioButton1 ? EqualizerMode::Omni : EqualizerMode::Directional);
        if (button->isChecked() == on) continue;
        Quietly(button, [&](QRadioButton* b) {
            // With no mode neither is set, which an exclusive pair refuses.
            b->setAutoExclusive(on);
            b->setChecked(on);
            b->setAutoExclusive(true);
        });
    }
    directionAngle = eq.directionAngle;
    // Text that reads as the angle already stays as the user typed it.
    double shown = 0.0;
    if (!ParseFloatText(ComboBox1->currentText(), shown) || shown != directionAngle)
        ComboBox1->setEditText(QString::fromStdString(GeneralFloatText(directionAngle)));
    if (CheckBox4->isChecked() != filter.keepFractions)
        Quietly(CheckBox4, [&](QCheckBox* box) { box->setChecked(filter.keepFractions); });
    // The second item names the window it divides out.
    const bool divides = filter.window.kind != WindowFunction::Rectangular;
    RadioGroup1->Item(1)->setText(
        QString::fromStdString(WindowChoiceText(divides ? filter.window : DividedWindow())) +
        " -1");
    if (RadioGroup1->ItemIndex() != int(divides))
        Quietly(RadioGroup1->Item(int(divides)),
                [](QRadioButton* item) { item->setChecked(true); });
}

void TForm2::SlotChanged(const SlotEvent& event)
{
    if (event.slot != SlotId::Frequency) return;
    if (event.change == SlotChange::Presented && UndoOrRedoRunning())
        // An earlier spectrum back with the filter it had, which follows.
        TakeSpectrumBack(event.image);
    else if (event.change == SlotChange::Presented)
        SetFrequencyImage(event.image);
    else if (event.change != SlotChange::Converted)
        // The image read so far is gone; the preview keeps what it shows.
        spectrum_ = nullptr;
}

// While a spectrum is held, the magnitudes are recomputed from it at every call; otherwise the
// stored ones are returned. The result points at the member array, one entry for each channel, so
// a later call or a new image changes what the caller sees.
const Array2D<float>* TForm2::Magnitudes()
{
    if (spectrum_) ComputeMagnitudes(*spectrum_);
    return magnitude;
}

// This order defines band index k, shared with bandGain. An index out of range gives null.
QSlider* TForm2::BandBar(int k) const
{
    QSlider* const bars[kBandCount] = {TrackBar0, TrackBar1, TrackBar2, TrackBar3,
                                       TrackBar4, TrackBar5, TrackBar6};
    return k >= 0 && k < kBandCount ? bars[k] : nullptr;
}

QCheckBox* TForm2::ChannelBox(int c) const
{
    QCheckBox* const boxes[3] = {CheckBox1, CheckBox2, CheckBox3};
    return c >= 0 && c < 3 ? boxes[c] : nullptr;
}

void TForm2::ComputeMagnitudes(const Image& spectrum) { ::ComputeMagnitudes(spectrum, magnitude); }

void TForm2::WorkspaceClosing()
{
    // The spectrum goes with the workspace; keep the magnitudes the preview
    // shows.
    if (spectrum_) ComputeMagnitudes(*spectrum_);
    // Cleared after the magnitudes are taken, since they are computed from it. Clearing workspace_
    // as well keeps the destructor from calling RemoveListener on a workspace that is gone.
    spectrum_ = nullptr;
    workspace_ = nullptr;
}

// The held spectrum gives the size; without one, the first stored magnitude array does.
PreviewPlacement TForm2::PreviewPlace() const
{
    const QWidget* client = ScrollBox1->viewport();
    const int w = spectrum_ ? spectrum_->Width() : magnitude[0].width;
    const int h = spectrum_ ? spectrum_->Height() : magnitude[0].height;
    return PlacePreview(w, h, client->width(), client->height());
}

namespace {
// Channel c of a spectrum; null for channels 1 and 2 of a one-channel one.
const Array2D<ComplexFlt>* SpectrumLayer(const Image* spectrum, int c)
{
    if (const auto* three = ImageCast<Cmplx3chImage>(spectrum)) return &three->layer[c];
    if (const auto* one = ImageCast<CmplxImage>(spectrum)) return c == 0 ? &one->layer[0] : nullptr;
    return nullptr;
}
}  // namespace

void TForm2::UpdatePreview()
{
    const int c = TabControl1->currentIndex();
    if (c < 0 || c > 2) return;
    // The preview is drawn scaled by nearest neighbour, so only the elements
    // it samples are filtered and rendered: the picture on screen is the
    // same, for a fraction of the work on a large spectrum. Without an area
    // to draw in yet, or when it shows at least half of the elements either
    // way (little would be saved), every element is kept.
    const PreviewPlacement p = PreviewPlace();
    const double ratio = Image1->devicePixelRatioF();
    const int shownW = int(p.width * ratio), shownH = int(p.height * ratio);
    const Array2D<ComplexFlt>* layer = SpectrumLayer(spectrum_, c);
    const int w = spectrum_ ? spectrum_->Width() : magnitude[c].width;
    const int h = spectrum_ ? spectrum_->Height() : magnitude[c].height;
    const bool scaled = shownW > 0 && shownH > 0 && 2 * shownW <= w && 2 * shownH <= h;
    const std::vector<int> xs = NearestSamplePositions(w, scaled ? shownW : w);
    const std::vector<int> ys = NearestSamplePositions(h, scaled ? shownH : h);
    const bool filter = filter_.channelOn[c];
    if (layer && layer->width == w && layer->height == h) {
        SampleFilteredSpectrumMagnitude(Settings(), filter, *layer, xs, ys, previewData,
                                        &filter_.mask);
    } else if (spectrum_) {
        // The second and third channels of a one-channel spectrum are zeros.
        previewData.ResizeForOverwrite(int(xs.size()), int(ys.size()));
        previewData = 0.0f;
    } else {
        SampleFilteredMagnitude(Settings(), filter, magnitude[c], xs, ys, previewData,
                                &filter_.mask);
    }
    DrawPreview();
}

void TForm2::DrawPreview()
{
    // Empty data leaves the last brightness in place.
    if (previewData.width > 0 && previewData.height > 0)
        brightness = PreviewBrightness(TrackBar9->value());
    RenderPreview(previewData, brightness, previewImage);
    // One plane serves as all three colour channels, which makes the preview grey.
    IntsToPicture(previewImage, previewImage, previewImage, Image1->picture);
    Image1->PictureChanged();

    const PreviewPlacement p = PreviewPlace();
    Image1->setGeometry(p.left, p.top, p.width, p.height);
    emit PreviewDrawn();
}

void TForm2::SetFrequencyImage(const Image* spectrum)
{
    if (!spectrum) return;
    spectrum_ = spectrum;
    gainCurve->SetPixelSize(spectrum->pixelSize);
    for (Array2D<float>& kept : magnitude) kept.Resize(0, 0);
    ProgressBar1->setValue(0);
    ButtonResetEQClick();
    UpdatePreview();
    show();
}

void TForm2::TakeSpectrumBack(const Image* spectrum)
{
    spectrum_ = spectrum;
    for (Array2D<float>& kept : magnitude) kept.Resize(0, 0);
    UpdatePreview();
}

void TForm2::FormShow() { PlaceToolWindow(this); }

// The samples the preview takes depend on the size it is shown at.
void TForm2::FormResize() { UpdatePreview(); }

void TForm2::TabControl1Change() { UpdatePreview(); }

void TForm2::TrackBar_0to6_Change()
{
    SpectrumFilter filter = filter_;
    // A gain that no bar position gives (one set through the document) stays
    // until its own bar moves.
    for (int k = 0; k < kBandCount; ++k) {
        const int position = BandBar(k)->value();
        if (position != BandPositionOfGain(filter.equalizer.bandGain[k]))
            filter.equalizer.bandGain[k] = BandGainFromPosition(position);
    }
    // A drag is one step, ended when the bar is let go; a key or a wheel
    // turn is a step of its own.
    bool dragged = resettingBars_;
    for (int k = 0; k < kBandCount; ++k) dragged = dragged || BandBar(k)->isSliderDown();
    EditFilter(filter, resettingBars_ ? "Equalizer reset" : "Equalizer",
               dragged ? FilterEdit::Ongoing : FilterEdit::Done);
}

// Brightness does not affect the filtered samples, so previewData is drawn again without
// recomputing it.
void TForm2::TrackBar9Change() { DrawPreview(); }

void TForm2::ButtonResetEQClick()
{
    // The bars move together, as one step.
    resettingBars_ = true;
    for (int k = 0; k < kBandCount; ++k) BandBar(k)->setValue(0);
    resettingBars_ = false;
    // A gain near 1 sits at the middle already, so no bar moved for it.
    SpectrumFilter filter = filter_;
    bool flat = true;
    for (double& gain : filter.equalizer.bandGain) {
        flat = flat && gain == 1.0;
        gain = 1.0;
    }
    if (!flat || editOngoing_) EditFilter(filter, "Equalizer reset");
}

void TForm2::CheckBox123Click()
{
    SpectrumFilter filter = filter_;
    for (int c = 0; c < 3; ++c) filter.channelOn[c] = ChannelBox(c)->isChecked();
    EditFilter(filter, "Equalizer channels");
}

void TForm2::CheckBox4Click()
{
    SpectrumFilter filter = filter_;
    filter.keepFractions = CheckBox4->isChecked();
    EditFilter(filter, "Keep fractions");
}

void TForm2::RadioButton12Click()
{
    SpectrumFilter filter = filter_;
    filter.equalizer.mode = RadioButton1->isChecked()   ? EqualizerMode::Omni
                            : RadioButton2->isChecked() ? EqualizerMode::Directional
                                                        : EqualizerMode::None;
    EditFilter(filter, "Equalizer direction");
}

void TForm2::RadioGroup1Click()
{
    SpectrumFilter filter = filter_;
    filter.window = RadioGroup1->ItemIndex() == 1 ? DividedWindow() : WindowChoice();
    EditFilter(filter, "Window");
}

WindowChoice TForm2::DividedWindow() const
{
    // The spectrum's own window, Hamming when it carries none.
    const WindowChoice carried = workspace_ ? workspace_->SpectrumWindow() : WindowChoice();
    return carried.kind == WindowFunction::Rectangular ? WindowFunction::Hamming : carried;
}

void TForm2::ComboBox1Change(FilterEdit edit)
{
    double angle = 0.0;
    if (!ParseFloatText(ComboBox1->currentText(), angle)) return;
    if (!(angle >= -360.0 && angle <= 360.0)) return;
    // An angle chooses the directional rule as well: one change, one redraw.
    SpectrumFilter filter = filter_;
    filter.equalizer.directionAngle = angle;
    filter.equalizer.mode = EqualizerMode::Directional;
    EditFilter(filter, "Equalizer direction", edit);
}

void TForm2::BitBtn1Click()
{
    if (!workspace_) return;
    if (!HoldsSamples(workspace_->FrequencyImage())) return ShowStatusNote(kNoSpectrumNote);
    RunCancellable(ProgressBar1,
                   [this](const ProgressFunc& progress) { workspace_->Inverse(progress); });
}

void TForm2::showEvent(QShowEvent* event)
{
    // A spontaneous show comes from the window system, for example on restoring a minimised
    // window; placement is skipped then, so the window stays where the user left it.
    if (!event->spontaneous()) FormShow();
    QWidget::showEvent(event);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    // The preview is placed in the scroll box's client area, so it follows
    // that area's size (which the window's size decides).
    if (watched == ScrollBox1->viewport() && event->type() == QEvent::Resize) FormResize();
    // The event is passed on, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// Does nothing while no equalizer window exists, so a transform may report progress without one.
void EqualizerProgress(int percent)
{
    if (Form2) MoveProgressBar(Form2->ProgressBar1, percent);
}
