// The image window (TFormImageWin): one per image, showing the working image
// or the spectrum.
#include "ui/ImageWin.h"

#include "fft/SpectrumPeaks.h"

#include "color/ColorSpace.h"
#include "fileio/AtomicFile.h"
#include "fileio/BmpWriter.h"
#include "fileio/picturetools.h"
#include "platform/Canvas.h"
#include "stats/Readout.h"
#include "ui/Application.h"
#include "ui/MaskPanel.h"
#include "ui/StringGrid.h"
#include "ui/TFDump.h"
#include "ui/TFHistogram.h"
#include "ui/TFProfile.h"
#include "ui/ToolWindows.h"
#include "ui/WheelFocus.h"
#include "ui/WindowPlacement.h"
#include "workspace/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

TFormImageWin* ImageWins[kImageWinTableSize] = {};
QPointer<QTabWidget> MainDockSite;

namespace {
// The page a docked window left when it was destroyed. A command that
// replaces a slot's image destroys the old window and makes the new one at
// once; the new one takes the old one's place, so the tabs keep their order.
struct VacatedPage {
    QPointer<QTabWidget> site;
    int index = -1;
};
VacatedPage vacatedPage;
}  // namespace

void SetMainDockSite(QTabWidget* site)
{
    MainDockSite = site;
    if (!site) return;
    // The pixel viewer and the histogram show the image on view: a page
    // brought to the front binds its window's image to them.
    QObject::connect(site, &QTabWidget::currentChanged, site, [site](int index) {
        auto* win = qobject_cast<TFormImageWin*>(site->widget(index));
        if (win && win->shown) win->FormActivate();
    });
}

void InstallImageWindowFactory()
{
    SetImageWindowFactory([](Image* image) -> std::unique_ptr<ImageWindow> {
        return std::make_unique<TFormImageWin>(image);
    });
}

bool ParseFloatText(const QString& text, double& value)
{
    if (ParseFloatText(text.toStdString(), value)) return true;
    // Numbers written the way the user's locale writes them.
    bool ok = false;
    const double v = QLocale::system().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}

namespace {

const char* const kZoomItems[] = {"25",  "33.3", "50",  "75",  "100",  "150", "200",
                                  "300", "400",  "500", "800", "1000", "1600"};
const char* const kWhiteLevelItems[] = {
    "65535", "32767", "16383", "4095", "1023", "511", "255",  "128",   "64",     "32",
    "16",    "8",     "4",     "2",    "1",    "0.5", "0.25", "0.125", "0.0625", "0.03125"};
const char* const kGammaItems[] = {"2.2", "2.1", "2.0", "1.9", "1.8", "1.7", "1.6",
                                   "1.5", "1.4", "1.3", "1.2", "1.1", "1.0"};

template <std::size_t N> QStringList Items(const char* const (&items)[N])
{
    QStringList list;
    for (const char* item : items) list << QString::fromUtf8(item);
    return list;
}

QComboBox* MakeEditableCombo(QWidget* parent, const QStringList& items, int selected)
{
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    // Typed values are taken as typed: no completion from the items and no
    // new items on Return.
    box->setCompleter(nullptr);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(items);
    box->setCurrentIndex(selected);
    return box;
}

// The glyphs of the two tool buttons: arrows for scrolling, a dashed frame
// for selecting.
QIcon ScrollGlyph()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(8, 1, 8, 14);
    p.drawLine(1, 8, 14, 8);
    const QPoint tips[4][3] = {{{8, 1}, {5, 4}, {11, 4}},
                               {{8, 14}, {5, 11}, {11, 11}},
                               {{1, 8}, {4, 5}, {4, 11}},
                               {{14, 8}, {11, 5}, {11, 11}}};
    p.setBrush(Qt::black);
    for (const auto& t : tips) p.drawPolygon(t, 3);
    return QIcon(pm);
}

// A ringed dot: the spot the mask tool puts on a spike.
QIcon MaskGlyph()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.2));
    p.drawEllipse(QPointF(8, 8), 5.5, 5.5);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(8, 8), 1.5, 1.5);
    return QIcon(pm);
}

QIcon SelectGlyph()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.drawRect(2, 3, 11, 9);
    return QIcon(pm);
}

bool HasKeyboardFocus(const QWidget* w)
{
    const QWidget* f = QApplication::focusWidget();
    return f && (f == w || w->isAncestorOf(f));
}

void SetTextColor(QWidget* w, const QColor& color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    w->setPalette(pal);
}

// Sets an editable box's text when it reads differently, so that a value the
// user is typing keeps its cursor.
void SetComboText(QComboBox* box, const QString& text)
{
    if (box->currentText() == text) return;
    box->setEditText(text);
    // A long value (a float picture's white level) shows its leading digits.
    if (box->lineEdit()) box->lineEdit()->setCursorPosition(0);
}

// A save that did not work is never silent: the message names the file and
// the reason the writer gave, in the words the document's saves use.
void ReportSaveFailure(const std::string& fileName)
{
    ShowException("Cannot save \"" + fileName + "\": " + LastFileError() + ".");
}

// Runs one of the document's saves, showing why when it saved nothing.
template <class Save> void SaveShowingFailure(Save&& save)
{
    try {
        save();
    } catch (const WorkspaceError& failure) {
        ShowException(failure.what());
    }
}

// The shared pixel viewer and histogram window. The first image window makes
// them; a window binds its image to them while it is on view. Either may be
// gone at the end of the application, before the last image window.
void EnsureToolWindows() { CreateToolWindows(); }
bool DumpVisible() { return FormDump && FormDump->isVisible(); }
bool DumpBoundTo(const Image* image) { return FormDump && FormDump->boundImage == image; }
void ShowDump()
{
    if (FormDump) FormDump->show();
}
void BindDump(Image* image, Bitmap* bitmap)
{
    if (FormDump) FormDump->BindImage(image, bitmap);
}
void CenterDumpOn(int x, int y)
{
    if (FormDump) FormDump->CenterOn(x, y);
}
void RepaintDumpGrid()
{
    if (FormDump) FormDump->StringGrid1->Invalidate();
}
// The profile window follows the spectrum on view and its shown channels.
void BindProfile(const Image* image, const bool channelOn[3])
{
    if (FormProfile) FormProfile->BindSpectrum(image, {channelOn[0], channelOn[1], channelOn[2]});
}
void BindHistogram(Image* image)
{
    if (FormHistogram) FormHistogram->BindImage(image);
}

}  // namespace

// ---------------------------------------------------------------- controls

ImageControl::ImageControl(TFormImageWin* owner, QWidget* parent) : QWidget(parent), owner_(owner)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void ImageControl::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect exposed = event->rect() & rect();
    if (exposed.isEmpty()) return;
    PaintPicture(painter, exposed);
    owner_->PaintMask(painter, exposed);
}

void ImageControl::PaintPicture(QPainter& painter, const QRect& exposed)
{
    // Only the rows drawn need to be made: display row y shows picture row
    // int(y / zoom).
    const QImage& source =
        picture.GraphicRows(int(exposed.top() / zoom), int(exposed.bottom() / zoom) + 1);
    if (source.isNull()) {
        painter.fillRect(exposed, palette().color(QPalette::Window));
        return;
    }
    const int sw = source.width();
    const int sh = source.height();
    if (zoom == 1.0 && exposed.right() < sw && exposed.bottom() < sh) {
        painter.drawImage(exposed.topLeft(), source, exposed);
        return;
    }
    // Nearest neighbour over the exposed part only: display pixel x shows
    // picture column int(x / zoom), as the pointer picks it.
    QImage tile(exposed.size(), QImage::Format_RGB32);
    if (tile.isNull()) return;
    std::vector<int> column(std::size_t(exposed.width()));
    for (int i = 0; i < exposed.width(); ++i)
        column[std::size_t(i)] = std::min(int((exposed.left() + i) / zoom), sw - 1);
    for (int j = 0; j < exposed.height(); ++j) {
        const int sy = std::min(int((exposed.top() + j) / zoom), sh - 1);
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(sy));
        auto* out = reinterpret_cast<QRgb*>(tile.scanLine(j));
        for (int i = 0; i < exposed.width(); ++i) out[i] = in[column[std::size_t(i)]];
    }
    painter.drawImage(exposed.topLeft(), tile);
}

void ImageControl::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    owner_->Image1MouseDown(event->button(), p.x(), p.y(), event->modifiers());
}

void ImageControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    owner_->Image1MouseMove(p.x(), p.y());
}

void ImageControl::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    owner_->Image1MouseUp(event->button(), p.x(), p.y());
}

void ImageControl::mouseDoubleClickEvent(QMouseEvent*)
{
    // The second press of a double click has already come as a press.
    owner_->Image1DblClick();
}

void ImageControl::keyPressEvent(QKeyEvent* event)
{
    owner_->Image1KeyDown(event->key());
    QWidget::keyPressEvent(event);
}

void ImageControl::contextMenuEvent(QContextMenuEvent* event)
{
    owner_->PopupMenu1->popup(event->globalPos());
}

void ImageControl::leaveEvent(QEvent*) { owner_->Image1MouseLeave(); }

PaintBoxControl::PaintBoxControl(TFormImageWin* owner, QWidget* parent)
    : QWidget(parent), owner_(owner)
{
}

void PaintBoxControl::paintEvent(QPaintEvent*) { owner_->PaintBox1Paint(); }

// ------------------------------------------------------------ construction

TFormImageWin::TFormImageWin(Image* img) : QMainWindow(nullptr)
{
    if (!img) throw std::runtime_error("TFormImageWin　にNULLが渡されました。");
    BuildForm();
    EnsureToolWindows();

    dragMode = DragMode::Idle;
    zoom = 1.0;
    blinkPhase = 0;
    dockSite = nullptr;

    for (int i = 0; i < kImageWinTableSize; ++i) {
        if (!ImageWins[i]) {
            ImageWins[i] = this;
            setWindowTitle(QStringLiteral("Image%1").arg(i));
            break;
        }
    }

    image = img;
    SetKindControls();
    Image1->setCursor(SpeedButton1->isChecked() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (MainDockSite) DockInto(MainDockSite);
}

void TFormImageWin::BuildForm()
{
    setWindowTitle("Image");
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(469, 387);

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    row->addWidget(BuildToolColumn(central));
    row->addWidget(BuildView(central), 1);
    setCentralWidget(central);
    BuildStatusBar();
    BuildMenus();

    SavePictureDialog1 = {"", "Bitmap (*.bmp)", "bmp", "Untitled"};
    SaveDialogTIFF = {"",
                      "Extention is automatically given (*.tif);;32 bit Int (*.tif);;"
                      "32 bit float (*.tif);;32+32 bit complex (*.tif)",
                      "tif", "Untitled"};
    SaveDialogHDR = {"", "32 bit HDR (*.hdr)", "hdr", "Untitled"};

    Timer1 = new QTimer(this);
    Timer1->setInterval(250);

    ConnectHandlers();

    // The window takes the mouse wheel before its controls do.
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>())
        if (!qobject_cast<QMenu*>(w)) w->installEventFilter(this);
}

// The column of tools and display settings at the left.
QWidget* TFormImageWin::BuildToolColumn(QWidget* central)
{
    Panel1 = new QFrame(central);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setFixedWidth(65);
    // The tool column is narrow; a 10-pixel face lets "WhiteLevel" and
    // "ColorSpace" fit it with the desktop's usual sans-serif font.
    QFont small = Panel1->font();
    small.setPixelSize(10);
    Panel1->setFont(small);
    auto* col = new QVBoxLayout(Panel1);
    col->setContentsMargins(2, 2, 2, 2);
    col->setSpacing(2);

    SpeedButton1 = new QToolButton(Panel1);
    SpeedButton2 = new QToolButton(Panel1);
    SpeedButton1->setIcon(ScrollGlyph());
    SpeedButton2->setIcon(SelectGlyph());
    SpeedButton1->setToolTip("Scroll");
    SpeedButton2->setToolTip("Select");
    SpeedButton2->setProperty("tag", 1);
    speedButtons = new QButtonGroup(this);
    speedButtons->setExclusive(true);
    for (QToolButton* b : {SpeedButton1, SpeedButton2}) {
        b->setCheckable(true);
        b->setAutoRaise(false);
        speedButtons->addButton(b);
    }
    SpeedButton1->setChecked(true);
    auto* tools = new QHBoxLayout;
    tools->setSpacing(1);
    tools->addWidget(SpeedButton1);
    tools->addWidget(SpeedButton2);
    tools->addStretch();
    col->addLayout(tools);
    col->addWidget(BuildMaskToolButton(Panel1));

    Label5 = new QLabel("Scroll", Panel1);
    col->addWidget(Label5);

    CheckBox5 = new QCheckBox(Panel1);
    CheckBox5->setChecked(true);
    Label4 = new QLabel("Sync.", Panel1);
    auto* sync = new QHBoxLayout;
    sync->setSpacing(2);
    sync->addWidget(CheckBox5);
    sync->addWidget(Label4);
    sync->addStretch();
    col->addLayout(sync);

    Label3 = new QLabel(QString::fromUtf8("Size(％)"), Panel1);
    ComboBox2 = MakeEditableCombo(Panel1, Items(kZoomItems), 4);
    Label2 = new QLabel("WhiteLevel", Panel1);
    ComboBox3 = MakeEditableCombo(Panel1, Items(kWhiteLevelItems), 6);
    CheckBox4 = new QCheckBox("Abs.", Panel1);
    CheckBox4->setChecked(true);
    CheckBoxLog = new QCheckBox("Log", Panel1);
    CheckBoxLog->setToolTip("Show log(1 + value), white level still white");
    Label1 = new QLabel("ColorSpace", Panel1);
    ComboBox1 = new QComboBox(Panel1);
    for (ColorSpaceId space : kThreeChannelSpaces) ComboBox1->addItem(ColorSpaceName(space));
    ComboBox1->setCurrentIndex(0);
    CheckBox1 = new QCheckBox("Y", Panel1);
    CheckBox2 = new QCheckBox("Cr", Panel1);
    CheckBox3 = new QCheckBox("Cb", Panel1);
    for (QCheckBox* b : {CheckBox1, CheckBox2, CheckBox3}) b->setChecked(true);
    Label6 = new QLabel("Gamma", Panel1);
    ComboBox4 = MakeEditableCombo(Panel1, Items(kGammaItems), 0);
    for (QWidget* w : std::initializer_list<QWidget*>{
             Label3, ComboBox2, Label2, ComboBox3, CheckBox4, CheckBoxLog, Label1, ComboBox1,
             CheckBox1, CheckBox2, CheckBox3, Label6, ComboBox4})
        col->addWidget(w);
    col->addStretch();
    return Panel1;
}

// The scroll box with the paint box and the image control in it.
QWidget* TFormImageWin::BuildView(QWidget* central)
{
    ScrollBox1 = new QScrollArea(central);
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setMinimumSize(80, 60);
    ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PaintBox1 = new PaintBoxControl(this, nullptr);
    PaintBox1->resize(0, 0);
    Image1 = new ImageControl(this, PaintBox1);
    Image1->move(0, 0);
    Image1->resize(0, 0);
    ScrollBox1->setWidget(PaintBox1);
    return ScrollBox1;
}

void TFormImageWin::BuildStatusBar()
{
    StatusBar1 = statusBar();
    StatusBar1->setSizeGripEnabled(false);
    // Two rows: the panels, then the readout of what lies under the pointer
    // across the whole width. A spectrum's readout is longer than a narrow
    // window is wide; it wraps between its words onto a second line there,
    // so that every number stays whole.
    auto* rows = new QWidget(StatusBar1);
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto* panels = new QHBoxLayout;
    panels->setSpacing(2);
    column->addLayout(panels);
    const int panelWidths[3] = {80, 90, 50};
    for (int i = 0; i < 3; ++i) {
        statusPanels[i] = new QLabel(rows);
        statusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (i < 2)
            statusPanels[i]->setFixedWidth(panelWidths[i]);
        else
            statusPanels[i]->setMinimumWidth(panelWidths[i]);
        panels->addWidget(statusPanels[i]);
    }
    // The note (what the last command found out) comes after the panels and
    // is shown whole while there is room; it is hidden while empty. The
    // tooltip has it whole.
    notePanel = new QLabel(rows);
    notePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    notePanel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notePanel->setMinimumWidth(60);  // a narrow window cuts it, never widens for it
    notePanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    panels->addWidget(notePanel, 1);
    notePanel->hide();
    panels->addStretch(0);

    readoutPanel = new QLabel(rows);
    readoutPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    readoutPanel->setWordWrap(true);
    readoutPanel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Two lines always, so that the window does not jump as the pointer
    // moves; the window needs no more width for it.
    const int frame = 2 * readoutPanel->frameWidth();
    readoutPanel->setFixedHeight(2 * readoutPanel->fontMetrics().lineSpacing() + frame + 2);
    readoutPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(readoutPanel);
    StatusBar1->addWidget(rows, 1);
}

void TFormImageWin::SetNote(const QString& text)
{
    notePanel->setText(text);
    notePanel->setToolTip(text);
    notePanel->setVisible(!text.isEmpty());
}

// The context menu, and the "Edit" menu shown while the window floats.
void TFormImageWin::BuildMenus()
{
    PopupMenu1 = new QMenu(this);
    MenuHide = PopupMenu1->addAction("Close");
    MenuUndockWindow = PopupMenu1->addAction("Undock window");
    MenuDockWindow = PopupMenu1->addAction("Dock window");
    PopMenuCopyBitmap = PopupMenu1->addAction("Copy Bitmap image");
    MenuPixelSize = new QAction(QString::fromUtf8("Pixel size…"), this);
    PopupMenu1->addAction(MenuPixelSize);
    PopupMenu1->addSeparator();
    PopMenuSaveBitmap = PopupMenu1->addAction(QString::fromUtf8("Save image as BMP（.bmp）..."));
    PopMenuSaveHDR =
        PopupMenu1->addAction(QString::fromUtf8("Save image as HDR（32 bit RGBE）..."));
    PopMenuSaveRaw = PopupMenu1->addAction(
        QString::fromUtf8("Save image as TIFF (32 bit Full precision /ch）..."));

    MenuEdit = menuBar()->addMenu("Edit");
    MenuCut = MenuEdit->addAction("Cut");
    MenuCopy = MenuEdit->addAction("Copy Bitmap image");
    MenuPaste = MenuEdit->addAction("Paste");
    MenuDelete = MenuEdit->addAction("Delete");
    MenuSelectAll = MenuEdit->addAction("Select all");
    MenuEdit->addSeparator();
    MenuEdit->addAction(MenuPixelSize);
    for (QAction* a : {MenuCut, MenuPaste, MenuDelete}) a->setEnabled(false);
    BuildZoomActions();
    SetFloatingMenus(true);
}

void TFormImageWin::BuildZoomActions()
{
    const auto add = [this](const char* text, QList<QKeySequence> keys, auto handler) {
        auto* action = new QAction(text, this);
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
        zoomActions.append(action);
    };
    add("Fit", {QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { ZoomToFit(); });
    add("100 %", {QKeySequence(Qt::CTRL | Qt::Key_1)}, [this] { ZoomToActualSize(); });
    add("Zoom in", {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
        [this] { ZoomStep(1); });
    add("Zoom out", {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] { ZoomStep(-1); });
}

void TFormImageWin::ConnectHandlers()
{
    // User actions only: changes made by code run no handler.
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(CheckBox2, &QCheckBox::clicked, this, [this] { CheckBox2Click(); });
    connect(CheckBox3, &QCheckBox::clicked, this, [this] { CheckBox3Click(); });
    connect(CheckBox4, &QCheckBox::clicked, this, [this] { CheckBox4Click(); });
    connect(CheckBoxLog, &QCheckBox::clicked, this, [this] { CheckBoxLogClick(); });
    connect(CheckBox5, &QCheckBox::clicked, this, [this] { CheckBox5Click(); });
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(ComboBox2, &QComboBox::activated, this, [this] { ComboBox2Change(); });
    connect(ComboBox2->lineEdit(), &QLineEdit::textEdited, this, [this] { ZoomTyped(); });
    connect(ComboBox2->lineEdit(), &QLineEdit::editingFinished, this, [this] { ZoomTypingDone(); });
    connect(ComboBox3, &QComboBox::activated, this, [this] { ComboBox3Change(); });
    connect(ComboBox3->lineEdit(), &QLineEdit::textEdited, this, [this] { ComboBox3Change(); });
    connect(ComboBox4, &QComboBox::activated, this, [this] { ComboBox4Change(); });
    connect(ComboBox4->lineEdit(), &QLineEdit::textEdited, this, [this] { ComboBox4Change(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(MenuHide, &QAction::triggered, this, [this] { MenuHideClick(); });
    connect(MenuUndockWindow, &QAction::triggered, this, [this] { MenuUndockWindowClick(); });
    connect(MenuDockWindow, &QAction::triggered, this, [this] { MenuDockWindowClick(); });
    connect(PopMenuCopyBitmap, &QAction::triggered, this, [this] { PopMenuCopyBitmapClick(); });
    connect(PopMenuSaveBitmap, &QAction::triggered, this, [this] { PopMenuSaveBitmapClick(); });
    connect(PopMenuSaveHDR, &QAction::triggered, this, [this] { PopMenuSaveHDRClick(); });
    connect(PopMenuSaveRaw, &QAction::triggered, this, [this] { PopMenuSaveRawClick(); });
    connect(MenuCopy, &QAction::triggered, this, [this] { PopMenuCopyBitmapClick(); });
    connect(MenuSelectAll, &QAction::triggered, this, [this] { PopMenuSelectAllClick(); });
    connect(MenuPixelSize, &QAction::triggered, this, [this] { PixelSizeClick(); });
    connect(PopupMenu1, &QMenu::aboutToHide, this, [this] { PopupClosed(); });
    // Scrolling repaints the paint box in a scroll box that scrolls by
    // redrawing; here the scroll bars say so directly.
    connect(ScrollBox1->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { PaintBox1Paint(); });
    connect(ScrollBox1->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { PaintBox1Paint(); });
    connect(this, &QWidget::windowTitleChanged, this, [this](const QString& title) {
        if (!dockSite) return;
        const int page = dockSite->indexOf(this);
        if (page >= 0) dockSite->setTabText(page, title);
    });
}

void TFormImageWin::SetKindControls()
{
    const ImageKind kind = image->KindId();
    // Masks are drawn on spectra only.
    SpeedButton3->parentWidget()->setVisible(MaskedSpectrumLayer(image) != nullptr);
    if (kind == ImageKind::Complex) {
        ComboBox1->setEnabled(false);
        CheckBox1->setEnabled(true);
        CheckBox1->setText(QString::fromUtf8("絶対値"));
        CheckBox2->setEnabled(true);
        CheckBox2->setText(QString::fromUtf8("実数Cr"));
        CheckBox2->setChecked(false);
        CheckBox3->setEnabled(true);
        CheckBox3->setText(QString::fromUtf8("虚数Cb"));
        CheckBox3->setChecked(false);
        CheckBox1->setToolTip("Absolute value (magnitude), shown as grey or Y");
        CheckBox2->setToolTip("Real part, shown as Cr");
        CheckBox3->setToolTip("Imaginary part, shown as Cb");
    } else if (image->channels == 3) {
        for (QWidget* w :
             std::initializer_list<QWidget*>{ComboBox1, CheckBox1, CheckBox2, CheckBox3})
            w->setEnabled(true);
        const ColorSpaceId space = image->ColorSpace();
        ComboBox1->setCurrentIndex(IsThreeChannelSpace(space) ? int(space) : -1);
    } else {
        for (QWidget* w :
             std::initializer_list<QWidget*>{ComboBox1, CheckBox1, CheckBox2, CheckBox3})
            w->setEnabled(false);
    }
}

TFormImageWin::~TFormImageWin()
{
    // A dock site being destroyed has already let go of its children.
    const QWidget* page = parentWidget();
    if (page && page->children().contains(this) && dockSite)
        vacatedPage = {dockSite, dockSite->indexOf(this)};
    FormDestroy();
    // Qt deletes the children of a dock site that goes away; when that takes
    // this window while its image still holds it, the image must let go.
    if (image && image->imageWin.get() == static_cast<ImageWindow*>(this))
        image->imageWin.release();
}

int TFormImageWin::TableIndex() const
{
    for (int i = 0; i < kImageWinTableSize; ++i)
        if (ImageWins[i] == this) return i;
    return -1;
}

// --------------------------------------------------------------- rendering

void TFormImageWin::UpdateDisplay(bool recompute) { Display(recompute); }

void TFormImageWin::Display(bool recompute)
{
    if (!image) return;
    DisplayChoice choice;
    choice.channelOn[0] = CheckBox1->isChecked();
    choice.channelOn[1] = CheckBox2->isChecked();
    choice.channelOn[2] = CheckBox3->isChecked();
    choice.absolute = CheckBox4->isChecked();
    choice.scale = CheckBoxLog->isChecked() ? ToneScale::Logarithmic : ToneScale::Linear;
    // Only the rows on view are made now; the others when they are first
    // drawn or read (copy, save, pixel viewer).
    renderer.Defer(*image, recompute, choice);
    BytesToPictureOnDemand(renderer.planeR, renderer.planeG, renderer.planeB, Image1->picture,
                           [this](int top, int bottom) { renderer.RenderRows(top, bottom); });
    ApplyZoom();
    MakeRowsOnView();
    UpdateChannelLabels();

    statusPanels[0]->setText(QString::asprintf("%d x %d", image->Width(), image->Height()));
    const int kind = image->Kind();
    statusPanels[1]->setText(ImageKindName[kind >= 0 && kind <= 6 ? kind : 0]);
    statusPanels[2]->setText(QString::fromStdString(image->description));

    SetComboText(ComboBox3, QString::fromStdString(GeneralFloatText(image->whiteLevel)));
    SetComboText(ComboBox4, QString::fromStdString(GeneralFloatText(image->gamma)));

    BindDump(image, ShownBitmap());
    BindHistogram(image);
    BindProfile(image, choice.channelOn);
    Image1->update();
    // New data or other channel boxes under a pointer that stays put.
    if (readoutPointer) ShowReadout(readoutPointer->x(), readoutPointer->y());
}

Bitmap* TFormImageWin::ShownBitmap() { return &Image1->picture.GetBitmap(); }

const DisplayRenderer& TFormImageWin::RenderedWhole()
{
    Image1->picture.Graphic();
    return renderer;
}

void TFormImageWin::MakeRowsOnView()
{
    // The part of the picture inside the scroll box's viewport, whether or
    // not the window is on screen yet: a window just made is laid out first.
    for (QWidget* w : {static_cast<QWidget*>(this), centralWidget()})
        if (w && w->layout()) w->layout()->activate();
    const QPoint scrolled(ScrollBox1->horizontalScrollBar()->value(),
                          ScrollBox1->verticalScrollBar()->value());
    const QRect seen = QRect(scrolled, ScrollBox1->maximumViewportSize()) & Image1->rect();
    if (seen.isEmpty() || zoom <= 0) return;
    Image1->picture.GraphicRows(int(seen.top() / zoom), int(seen.bottom() / zoom) + 1);
}

void TFormImageWin::ApplyZoom()
{
    const QString text = ComboBox2->currentText();
    if (text.isEmpty()) return;
    double percent = 0;
    if (!ParseFloatText(text, percent)) return;
    if (percent < 10 || percent > 1600) return;
    zoom = percent * 0.01;
    // A widget cannot be larger than this; the picture is still drawn to
    // scale inside it.
    const double limit = QWIDGETSIZE_MAX;
    const int w = int(std::min(image->Width() * zoom, limit));
    const int h = int(std::min(image->Height() * zoom, limit));
    Image1->zoom = zoom;
    Image1->resize(w, h);
    PaintBox1->resize(w, h);
    Image1->update();
}

void TFormImageWin::UpdateChannelLabels()
{
    const ColorSpaceId space = image->ColorSpace();
    const bool known = IsThreeChannelSpace(space);
    ComboBox1->setCurrentIndex(known ? int(space) : -1);
    if (image->KindId() == ImageKind::Complex || !known) return;
    CheckBox1->setText(ChannelLabel(space, 0));
    CheckBox2->setText(ChannelLabel(space, 1));
    CheckBox3->setText(ChannelLabel(space, 2));
}

// ---------------------------------------------------------------- handlers

void TFormImageWin::CheckBox1Click() { UpdateDisplay(true); }
void TFormImageWin::CheckBox2Click() { UpdateDisplay(true); }
void TFormImageWin::CheckBox3Click() { UpdateDisplay(true); }

void TFormImageWin::ComboBox1Change()
{
    // Declares in which colour space the channels are; the data stay as they are.
    // The list's items are the three-channel spaces in the order of their numbers.
    const ColorSpaceId chosen = ColorSpaceId(ComboBox1->currentIndex());
    image->SetColorSpace(IsThreeChannelSpace(chosen) ? chosen : ColorSpaceId::RGB);
    UpdateDisplay(true);
}

void TFormImageWin::CheckBox4Click()
{
    CheckBox4->setAutoFillBackground(true);
    QPalette pal = CheckBox4->palette();
    pal.setColor(QPalette::Window, CheckBox4->isChecked()
                                       ? QColor(Qt::red)
                                       : QApplication::palette().color(QPalette::Button));
    CheckBox4->setPalette(pal);
    UpdateDisplay(false);
}

// The scale changes only the tone mapping of the kept display arrays.
void TFormImageWin::CheckBoxLogClick() { UpdateDisplay(false); }

namespace {
// Takes a positive number typed into a box into setting; false when the text
// is no such number or names the value already set.
bool TakePositive(const QComboBox* box, double& setting)
{
    double value = 0;
    if (!ParseFloatText(box->currentText(), value) || value <= 0 || value == setting) return false;
    setting = value;
    return true;
}
}  // namespace

void TFormImageWin::ComboBox3Change()
{
    if (TakePositive(ComboBox3, image->whiteLevel)) UpdateDisplay(false);
}

void TFormImageWin::ComboBox4Change()
{
    if (TakePositive(ComboBox4, image->gamma)) UpdateDisplay(false);
}

void TFormImageWin::ComboBox2Change()
{
    ApplyZoom();
    ScrollToPixel(lastPixelX, lastPixelY);
    SyncOthers();
}

void TFormImageWin::FormShow()
{
    Display(true);
    CheckBox5Click();
    Timer1->start();
}

void TFormImageWin::FormActivate()
{
    BindDump(image, ShownBitmap());
    BindHistogram(image);
    const bool shown[3] = {CheckBox1->isChecked(), CheckBox2->isChecked(), CheckBox3->isChecked()};
    BindProfile(image, shown);
}

void TFormImageWin::FormDestroy()
{
    Timer1->stop();
    const int index = TableIndex();
    if (index >= 0) ImageWins[index] = nullptr;
    BindDump(nullptr, nullptr);
    BindHistogram(nullptr);
}

int TFormImageWin::ZoomItemIndex() const
{
    return ComboBox2->findText(ComboBox2->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

namespace {
bool IsZoomPercent(const QString& text, double& percent)
{
    return ParseFloatText(text, percent) && percent >= 10 && percent <= 1600;
}

QString PercentText(double percent) { return QString::fromStdString(GeneralFloatText(percent)); }
}  // namespace

void TFormImageWin::SetZoomText(const QString& text)
{
    zoomBeforeTyping.reset();
    const int item = ComboBox2->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item >= 0)
        ComboBox2->setCurrentIndex(item);
    else
        ComboBox2->setEditText(text);
    ComboBox2Change();
}

void TFormImageWin::ZoomTyped()
{
    // Every keystroke applies what it makes, as the box always did; but the
    // steps on the way to a size the box ignores ("32", "320" of "3200") do
    // not stay: the zoom goes back to the one the typing started from. Text
    // that does not carry on what was typed before starts afresh.
    const QString typed = ComboBox2->currentText();
    if (!zoomBeforeTyping || lastTypedZoom.isEmpty() || !typed.startsWith(lastTypedZoom))
        zoomBeforeTyping = zoom * 100;
    lastTypedZoom = typed;
    double percent = 0;
    if (!IsZoomPercent(typed, percent)) {
        const QSignalBlocker block(ComboBox2);
        ComboBox2->setEditText(PercentText(*zoomBeforeTyping));
        ApplyZoom();
        ComboBox2->setEditText(typed);
        ScrollToPixel(lastPixelX, lastPixelY);
        return;
    }
    ComboBox2Change();
}

void TFormImageWin::ZoomTypingDone()
{
    if (!zoomBeforeTyping) return;
    zoomBeforeTyping.reset();
    // What stays in the box is the size in force.
    double percent = 0;
    if (!IsZoomPercent(ComboBox2->currentText(), percent)) {
        const QSignalBlocker block(ComboBox2);
        ComboBox2->setEditText(PercentText(zoom * 100));
    }
}

void TFormImageWin::ZoomToFit()
{
    const QSize room = ScrollBox1->maximumViewportSize();
    const int w = std::max(1, image->Width());
    const int h = std::max(1, image->Height());
    // Tenths of a percent, rounded down, so that the truncated picture size
    // stays inside the room.
    const double exact = std::min(room.width() * 100.0 / w, room.height() * 100.0 / h);
    const double percent = std::clamp(std::floor(exact * 10) / 10, 10.0, 100.0);
    SetZoomText(PercentText(percent));
}

void TFormImageWin::ZoomToActualSize() { SetZoomText(QStringLiteral("100")); }

void TFormImageWin::ZoomStep(int direction)
{
    double current = zoom * 100;
    int k = ZoomItemIndex();
    if (k < 0) {
        // A typed size steps to the nearest item in that direction.
        k = direction > 0 ? -1 : ComboBox2->count();
        for (int i = 0; i < ComboBox2->count(); ++i) {
            double item = 0;
            if (!ParseFloatText(ComboBox2->itemText(i), item)) continue;
            if (direction < 0 && item < current) k = i + 1;
            if (direction > 0 && item <= current) k = i;
        }
    }
    const int next = std::clamp(k + (direction > 0 ? 1 : -1), 0, ComboBox2->count() - 1);
    SetZoomText(ComboBox2->itemText(next));
}

void TFormImageWin::FormMouseWheel(Qt::KeyboardModifiers, int wheelDelta, QPoint, bool& handled)
{
    // A focused white level or gamma box takes the wheel itself.
    if (HasKeyboardFocus(ComboBox3) || HasKeyboardFocus(ComboBox4)) return;
    const int k = ZoomItemIndex();
    const int n = ComboBox2->count();
    if (wheelDelta < 0 && k > 0) {
        ComboBox2->setCurrentIndex(k - 1);
    } else if (wheelDelta > 0 && k + 1 < n) {
        ComboBox2->setCurrentIndex(k + 1);
    } else if (wheelDelta > 0) {
        // Beyond the largest zoom the pixel viewer takes over.
        if (!DumpVisible()) {
            BindDump(image, ShownBitmap());
            ShowDump();
        }
        CenterDumpOn(lastPixelX, lastPixelY);
    }
    handled = true;
    ComboBox2Change();
}

bool TFormImageWin::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int dy = wheel->angleDelta().y();
        if (dy == 0) return QMainWindow::eventFilter(watched, event);
        if (HasKeyboardFocus(ComboBox3) || HasKeyboardFocus(ComboBox4)) return false;
        // While the user is in a box of the main window, a docked window
        // does not zoom.
        if (dockSite && ComboBoxOutsideHasFocus(this)) return true;
        // Fine-grained wheels (touchpads) send many small steps; one zoom
        // step is taken per notch of a standard wheel.
        const int notches = WheelSteps(wheel, wheelAccumulator);
        bool handled = true;
        for (int i = 0; i < std::abs(notches); ++i)
            FormMouseWheel(wheel->modifiers(), notches > 0 ? 120 : -120,
                           wheel->globalPosition().toPoint(), handled);
        return handled;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFormImageWin::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !dockSite && isActiveWindow()) FormActivate();
}

void TFormImageWin::closeEvent(QCloseEvent* event)
{
    // The image owns its window: closing only hides it.
    event->ignore();
    HideWindow();
}

// ------------------------------------------------------------------- mouse

QPoint TFormImageWin::PixelUnderPointer(int x, int y) const
{
    int px = int(x / zoom);
    int py = int(y / zoom);
    if (px < 0) px = 0;
    if (py < 0) py = 0;
    if (px >= image->Width()) px = image->Width() - 1;
    if (py >= image->Height()) py = image->Height() - 1;
    return {px, py};
}

void TFormImageWin::PaintFrame(const Rect& r, int offset)
{
    Bitmap& bitmap = *ShownBitmap();
    if (bitmap.Empty()) return;
    Canvas canvas(bitmap);
    DrawPlanesFrame(renderer.planeR, renderer.planeG, renderer.planeB, r, canvas, offset);
    // Repaint the four edges on screen, with a pixel to spare for rounding.
    auto x = [this](int px) { return int(std::floor(px * zoom)); };
    const int left = x(r.left) - 1, right = x(r.right) + 1;
    const int top = x(r.top) - 1, bottom = x(r.bottom) + 1;
    const int edge = int(std::ceil(zoom)) + 2;
    Image1->update(QRect(left, top, right - left + 1, edge));
    Image1->update(QRect(left, bottom - edge, right - left + 1, edge + 1));
    Image1->update(QRect(left, top, edge, bottom - top + 1));
    Image1->update(QRect(right - edge, top, edge + 1, bottom - top + 1));
}

void TFormImageWin::EraseSelectionFrame() { PaintFrame(image->selection, 0); }

void TFormImageWin::SpeedButton1Click() { Image1->setCursor(Qt::PointingHandCursor); }

void TFormImageWin::SpeedButton2Click()
{
    if (!DumpVisible()) ShowDump();
    Image1->setCursor(Qt::ArrowCursor);
}

void TFormImageWin::Image1MouseDown(Qt::MouseButton button, int x, int y,
                                    Qt::KeyboardModifiers modifiers)
{
    if (button == Qt::LeftButton && MaskToolActive()) return MaskMouseDown(x, y, modifiers);
    Timer1->stop();
    EraseSelectionFrame();
    if (!image || button != Qt::LeftButton) return;
    pressX = x;
    pressY = y;
    const QPoint p = PixelUnderPointer(x, y);
    pressPixelX = lastPixelX = p.x();
    pressPixelY = lastPixelY = p.y();
    imageBounds = Rect{0, 0, image->Width(), image->Height()};
    selectionAtPress = image->selection;
    if (SpeedButton1->isChecked())
        dragMode = DragMode::Scrolling;
    else if (!ContainsPoint(selectionAtPress, pressPixelX, pressPixelY) ||
             SameRect(selectionAtPress, imageBounds))
        dragMode = DragMode::DrawingSelection;
    else
        dragMode = DragMode::MovingSelection;
    Image1MouseMove(x, y);
}

void TFormImageWin::Image1MouseMove(int x, int y)
{
    ShowReadout(x, y);
    if (maskDrag != MaskDrag::Idle) return MaskMouseMove(x, y);
    const QPoint p = PixelUnderPointer(x, y);
    if (dragMode == DragMode::Scrolling) {
        QScrollBar* h = ScrollBox1->horizontalScrollBar();
        QScrollBar* v = ScrollBox1->verticalScrollBar();
        h->setValue(h->value() + pressX - x);
        v->setValue(v->value() + pressY - y);
    } else if (dragMode == DragMode::MovingSelection || dragMode == DragMode::DrawingSelection) {
        lastPixelX = p.x();
        lastPixelY = p.y();
        PaintFrame(image->selection, 0);
        Rect r;
        if (dragMode == DragMode::DrawingSelection) {
            r = Rect{pressPixelX, pressPixelY, p.x(), p.y()};
            OrderRect(r);
            // Both corner pixels belong to the selection.
            r.right += 1;
            r.bottom += 1;
        } else {
            r = selectionAtPress;
            ShiftRect(r, p.x() - pressPixelX, p.y() - pressPixelY);
            MoveRectInside(r, imageBounds);
        }
        ClampRectTo(r, Rect{0, 0, image->Width(), image->Height()});
        image->selection = r;
        PaintFrame(r, 128);
    } else {
        if (SpeedButton2->isChecked() && DumpVisible()) {
            BindDump(image, ShownBitmap());
            CenterDumpOn(p.x(), p.y());
        }
        return;
    }
    Image1->update();
    if (DumpVisible()) {
        BindDump(image, ShownBitmap());
        CenterDumpOn(p.x(), p.y());
    }
}

void TFormImageWin::Image1MouseUp(Qt::MouseButton, int x, int y)
{
    if (maskDrag != MaskDrag::Idle) return MaskMouseUp(x, y);
    if (dragMode == DragMode::MovingSelection || dragMode == DragMode::DrawingSelection) {
        // A click without a drag selects everything.
        if (image->selection.Width() <= 1 && image->selection.Height() <= 1) image->SelectAll();
        UpdateDisplay(false);
    }
    dragMode = DragMode::Idle;
    ShowAndActivate();
    Timer1->start();
}

void TFormImageWin::Image1DblClick()
{
    if (MaskToolActive()) return MaskToggleMode();
    ShowDump();
}

void TFormImageWin::Image1KeyDown(int key)
{
    if (key == Qt::Key_Delete && MaskToolActive()) MaskDeleteSelected();
}

void TFormImageWin::Image1MouseLeave()
{
    readoutPointer.reset();
    readoutPanel->clear();
}

void TFormImageWin::ShowReadout(int x, int y)
{
    if (!image) return;
    readoutPointer = QPoint(x, y);
    // Unlike PixelUnderPointer, a pointer beyond the picture (while a button
    // is held) reads nothing rather than the nearest edge pixel.
    const double px = std::floor(x / zoom), py = std::floor(y / zoom);
    const bool on[3] = {CheckBox1->isChecked(), CheckBox2->isChecked(), CheckBox3->isChecked()};
    Readout readout;
    if (px >= 0 && py >= 0 && px < image->Width() && py < image->Height())
        readout = ReadPixel(*image, int(px), int(py), on);
    readoutPanel->setText(QString::fromStdString(ReadoutText(readout)));
    FitReadoutHeight();
}

void TFormImageWin::FitReadoutHeight()
{
    // The panel grows to the lines the text wraps to at this width and does
    // not shrink back as the pointer moves on, so the window does not jump.
    const QRect room = readoutPanel->contentsRect();
    if (room.width() <= 0) return;
    const int textHeight = readoutPanel->fontMetrics()
                               .boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap,
                                             readoutPanel->text())
                               .height();
    const int wanted = textHeight + readoutPanel->height() - room.height();
    if (wanted > readoutPanel->height()) readoutPanel->setFixedHeight(wanted);
}

void TFormImageWin::PopupClosed()
{
    // The release of the button that opened the menu went to the menu.
    if (dragMode == DragMode::Idle) Timer1->start();
}

void TFormImageWin::Timer1Timer()
{
    if (!shown) return;
    const Rect r = image->selection;
    const Bitmap& bitmap = *ShownBitmap();
    const Rect p{0, 0, bitmap.Width(), bitmap.Height()};
    // Only a proper part of the picture blinks.
    if (!RectWithin(r, p) || SameRect(r, p)) return;
    blinkPhase = 128 - blinkPhase;
    PaintFrame(r, blinkPhase);
    if (DumpVisible() && DumpBoundTo(image)) RepaintDumpGrid();
}

void TFormImageWin::PixelSizeClick()
{
    if (!image) return;
    TextDialogRequest request;
    request.title = "Pixel size";
    request.label = "Size of one pixel (e.g. 0.5um, 0.5x0.6um, 2nm, 0.1mm; dot when unknown):";
    request.text = image->pixelSize.IsKnown() ? PixelSizeText(image->pixelSize) : "dot";
    const std::optional<std::string> typed = RunTextDialog(this, request);
    if (!typed) return;
    // The proposed text is the size as shown ("0.5 × 0.6 µm"); taken back
    // as it stands, it must give the same size.
    const QString trimmed =
        QString::fromStdString(*typed).remove(' ').replace(QString::fromUtf8("×"), "x");
    std::optional<PixelSize> size;
    if (trimmed.compare("dot", Qt::CaseInsensitive) == 0)
        size = PixelSize();
    else
        size = ParsePixelSize(trimmed.toStdString());
    if (!size) {
        ShowException("\"" + *typed +
                      "\" is not a pixel size: give a number and a unit (nm, um, mm or m), "
                      "e.g. 0.5um or 0.5x0.6um, or dot when unknown.");
        return;
    }
    SetImagePixelSize(*size);
}

void TFormImageWin::SetImagePixelSize(const PixelSize& size)
{
    Workspace* workspace = MaskWorkspace();
    if (workspace && workspace->WorkImage() == image)
        workspace->SetPixelSize(SlotId::Working, size);
    else if (workspace && workspace->FrequencyImage() == image)
        workspace->SetPixelSize(SlotId::Frequency, size);
    else
        image->pixelSize = size;
    if (readoutPointer) ShowReadout(readoutPointer->x(), readoutPointer->y());
    PaintBox1Paint();
}

void TFormImageWin::PopMenuSelectAllClick()
{
    image->SelectAll();
    UpdateDisplay(false);
}

// ------------------------------------------------------------ zoom and sync

void TFormImageWin::ScrollToPixel(int x, int y)
{
    const QWidget* client = ScrollBox1->viewport();
    ScrollBox1->horizontalScrollBar()->setValue(int(x * zoom - client->width() / 2));
    ScrollBox1->verticalScrollBar()->setValue(int(y * zoom - client->height() / 2));
}

void TFormImageWin::SyncOthers()
{
    // Followers scroll in turn and would send the same positions back; while
    // one window leads, nobody else does.
    static bool leading = false;
    if (leading) return;
    struct Lead {
        Lead() { leading = true; }
        ~Lead() { leading = false; }
    } lead;
    const int k = ZoomItemIndex();
    const int v = ScrollBox1->verticalScrollBar()->value();
    const int h = ScrollBox1->horizontalScrollBar()->value();
    for (TFormImageWin* other : ImageWins) {
        if (!other || other == this || !other->CheckBox5->isChecked()) continue;
        // A typed zoom has no item; the follower takes the text instead, so
        // that it still follows.
        if (k >= 0)
            other->ComboBox2->setCurrentIndex(k);
        else
            other->ComboBox2->setEditText(ComboBox2->currentText());
        other->ApplyZoom();
        other->ScrollBox1->verticalScrollBar()->setValue(v);
        other->ScrollBox1->horizontalScrollBar()->setValue(h);
    }
}

void TFormImageWin::PaintBox1Paint() { SyncOthers(); }

void TFormImageWin::CheckBox5Click()
{
    SetTextColor(Label4, CheckBox5->isChecked() ? QColor(Qt::red) : QColor(Qt::black));
}

// ----------------------------------------------------------------- docking

std::string TFormImageWin::Caption() const { return windowTitle().toStdString(); }

void TFormImageWin::SetCaption(const std::string& caption)
{
    setWindowTitle(QString::fromStdString(caption));
}

void TFormImageWin::SetFloatingMenus(bool floating)
{
    // While docked, the main window's "Edit" acts on the active tab; the
    // window's own menu and its shortcuts would compete with it.
    menuBar()->setVisible(floating);
    MenuCopy->setShortcut(floating ? QKeySequence(Qt::CTRL | Qt::Key_C) : QKeySequence());
    MenuSelectAll->setShortcut(floating ? QKeySequence(Qt::CTRL | Qt::Key_A) : QKeySequence());
    for (QAction* action : zoomActions) action->setEnabled(floating);
}

void TFormImageWin::FloatAt(const QPoint& topLeft, const QSize& clientSize)
{
    if (dockSite) {
        const int page = dockSite->indexOf(this);
        if (page >= 0) dockSite->removeTab(page);
        setParent(nullptr, Qt::Window);
        dockSite = nullptr;
        SetFloatingMenus(true);
    }
    resize(clientSize);
    move(topLeft);
    if (shown) show();
}

void TFormImageWin::DockInto(QTabWidget* site)
{
    if (site == dockSite) return;
    if (dockSite) FloatAt(QPoint(0, 0), size());
    if (!site) return;
    const bool takesVacatedPage = vacatedPage.site == site && vacatedPage.index >= 0;
    const int page = takesVacatedPage ? site->insertTab(vacatedPage.index, this, windowTitle())
                                      : site->addTab(this, windowTitle());
    vacatedPage = {};
    site->setTabVisible(page, shown);
    dockSite = site;
    SetFloatingMenus(false);
}

void TFormImageWin::DockToMain()
{
    if (MainDockSite) DockInto(MainDockSite);
}

void TFormImageWin::MenuDockWindowClick()
{
    DockToMain();
    // The docked window comes to the front, as it was in front while it floated.
    if (dockSite && shown) ShowAndActivate();
}

void TFormImageWin::MenuUndockWindowClick()
{
    QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = scr ? scr->availableGeometry() : QRect();
    FloatAt(area.topLeft(), size());
    // The corner is the main window's own; beside a main window on screen
    // the window goes where a tool window would, clear of its title, menu
    // bar and command panel.
    if (const QWidget* main = MainWindowWidget(); main && main->isVisible() && main != this)
        PlaceToolWindow(this);
}

void TFormImageWin::MenuHideClick() { HideWindow(); }

void TFormImageWin::ShowAndActivate()
{
    if (!dockSite) {
        const bool wasShown = shown;
        shown = true;
        show();
        if (!wasShown) FormShow();
        raise();
        activateWindow();
        return;
    }
    const int page = dockSite->indexOf(this);
    if (page < 0) return;
    const bool wasShown = shown;
    shown = true;
    dockSite->setTabVisible(page, true);
    if (!wasShown) FormShow();
    dockSite->setCurrentIndex(page);
    FormActivate();
    dockSite->setFocus();
}

void TFormImageWin::HideWindow()
{
    if (!shown) return;
    shown = false;
    if (dockSite) {
        const int page = dockSite->indexOf(this);
        if (page >= 0) dockSite->setTabVisible(page, false);
    } else {
        hide();
    }
}

void TFormImageWin::CloseWindow() { HideWindow(); }

// ------------------------------------------------------------------ export

std::string TFormImageWin::DialogFileName(FileDialogRequest& dialog, const char* extension)
{
    std::string chosen = RunSaveDialog(this, dialog);
    if (chosen.empty()) return chosen;
    if (extension) chosen = ChangeFileExt(chosen, extension);
    dialog.fileName = chosen;
    // The file writers take the name in the system's 8-bit encoding.
    return QFile::encodeName(QString::fromStdString(chosen)).toStdString();
}

void TFormImageWin::PopMenuCopyBitmapClick()
{
    EraseSelectionFrame();
    const Rect r = image->selection;
    if (r.Width() <= 0 || r.Height() <= 0) return;
    Bitmap copy(r.Width(), r.Height());
    Canvas canvas(copy);
    canvas.Draw(-r.left, -r.top, Image1->picture);
    SetClipboardImage(copy.Image());
}

void TFormImageWin::PopMenuSaveBitmapClick()
{
    EraseSelectionFrame();
    const std::string name = DialogFileName(SavePictureDialog1, nullptr);
    if (name.empty()) return;
    const Bitmap& bitmap = *ShownBitmap();
    const unsigned char* firstRow = bitmap.Height() > 0 ? bitmap.ScanLine(0) : nullptr;
    if (WriteBmp32(name, bitmap.Width(), bitmap.Height(), firstRow,
                   bitmap.Image().bytesPerLine()) != 0)
        return ReportSaveFailure(name);
    // The picture as shown is what the user chose to keep of this result.
    Workspace* workspace = MaskWorkspace();
    if (workspace && workspace->WorkImage() == image)
        workspace->MarkSaved(SlotId::Working);
    else if (workspace && workspace->FrequencyImage() == image)
        workspace->MarkSaved(SlotId::Frequency);
    else
        image->unsavedResult = false;
}

void TFormImageWin::PopMenuSaveRawClick()
{
    const std::string name = DialogFileName(SaveDialogTIFF, ".tif");
    if (name.empty()) return;
    SaveShowingFailure([&] { Workspace::SaveTiff(*image, name); });
}

void TFormImageWin::PopMenuSaveHDRClick()
{
    const std::string name = DialogFileName(SaveDialogHDR, ".hdr");
    if (name.empty()) return;
    SaveShowingFailure([&] { Workspace::SaveHdr(*image, name); });
}

// ---------------------------------------------------------------- mask tool

namespace {
// How near an outline, in display pixels, a press takes its edge.
constexpr double kMaskGripSlack = 3.0;
// A press moved less than this many display pixels is a click.
constexpr int kMaskClickSlack = 3;
// A click looks for the spike this many display pixels around it, and at
// least this many samples.
constexpr double kMaskSnapPixels = 6.0;
constexpr int kMaskSnapSamples = 2;

// The middle of the display pixel a pointer position names.
QPointF PixelMiddle(int x, int y) { return {x + 0.5, y + 0.5}; }
}  // namespace

QWidget* TFormImageWin::BuildMaskToolButton(QWidget* column)
{
    auto* row = new QWidget(column);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    SpeedButton3 = new QToolButton(row);
    SpeedButton3->setIcon(MaskGlyph());
    SpeedButton3->setToolTip(
        "Mask: click a spike to stop it, drag for its radius;\n"
        "Shift-drag draws a ring, Ctrl-drag a wedge.\n"
        "Drag a shape to move or resize it, double-click it for pass/stop, Delete removes it.");
    SpeedButton3->setCheckable(true);
    SpeedButton3->setAutoRaise(false);
    speedButtons->addButton(SpeedButton3);
    layout->addWidget(SpeedButton3);
    layout->addWidget(new QLabel("Mask", row));
    layout->addStretch();
    row->setVisible(false);
    return row;
}

void TFormImageWin::SpeedButton3Click()
{
    Image1->setCursor(Qt::CrossCursor);
    // The keys of the tool (Delete) go to the picture.
    Image1->setFocusPolicy(Qt::ClickFocus);
    ShowMaskPanel();
}

bool TFormImageWin::MaskToolActive() const
{
    const Workspace* workspace = MaskWorkspace();
    return SpeedButton3->isChecked() && workspace && image && workspace->FrequencyImage() == image;
}

SpectrumView TFormImageWin::MaskView() const
{
    return {image ? image->Width() : 0, image ? image->Height() : 0, zoom};
}

void TFormImageWin::MaskMouseDown(int x, int y, Qt::KeyboardModifiers modifiers)
{
    const SpectrumView view = MaskView();
    if (view.width <= 0 || view.height <= 0) return;
    // The wheel zooms about the pixel clicked last, whichever the tool.
    const QPoint pressed = PixelUnderPointer(x, y);
    lastPixelX = pressed.x();
    lastPixelY = pressed.y();
    const std::vector<MaskShape> shapes = MaskShapes();
    maskPressDisplay = QPoint(x, y);
    maskPressAt = view.ToFrequency(PixelMiddle(x, y));
    maskMoved = false;
    maskGrip = {};
    if (modifiers & Qt::ShiftModifier) {
        maskDrag = MaskDrag::Ring;
        maskPending = RingBetween(maskPressAt, maskPressAt);
    } else if (modifiers & Qt::ControlModifier) {
        maskDrag = MaskDrag::Wedge;
        maskPending = WedgeBetween(maskPressAt, maskPressAt);
    } else if ((maskGrip = HitMaskShape(shapes, view, PixelMiddle(x, y), kMaskGripSlack)).index >=
               0) {
        maskDrag = MaskDrag::Shape;
        SelectMaskShape(maskGrip.index);
        maskPending = shapes[std::size_t(maskGrip.index)];
    } else {
        // The spike under the pointer, between samples where its shape says.
        const QPoint sample = view.SampleAt(PixelMiddle(x, y));
        const int reach = std::max(kMaskSnapSamples, int(std::ceil(kMaskSnapPixels / zoom)));
        const auto peak = PeakNear(*MaskedSpectrumLayer(image), sample.x(), sample.y(), reach);
        maskDrag = MaskDrag::Spot;
        maskPending = MaskShape();
        maskPending.fx = peak ? peak->fx : maskPressAt.fx;
        maskPending.fy = peak ? peak->fy : maskPressAt.fy;
        maskPending.radius = peak ? peak->radius : 1.0 / std::max(view.width, view.height);
    }
    Image1->update();
}

void TFormImageWin::MaskMouseMove(int x, int y)
{
    const QPoint moved = QPoint(x, y) - maskPressDisplay;
    if (!maskMoved && std::max(std::abs(moved.x()), std::abs(moved.y())) < kMaskClickSlack) return;
    maskMoved = true;
    const MaskPoint at = MaskView().ToFrequency(PixelMiddle(x, y));
    const std::vector<MaskShape> shapes = MaskShapes();
    switch (maskDrag) {
    case MaskDrag::Spot:
        maskPending.radius = std::hypot(at.fx - maskPending.fx, at.fy - maskPending.fy);
        break;
    case MaskDrag::Ring:
        maskPending = RingBetween(maskPressAt, at);
        break;
    case MaskDrag::Wedge:
        maskPending = WedgeBetween(maskPressAt, at);
        break;
    case MaskDrag::Shape:
        if (maskGrip.index < int(shapes.size()))
            maskPending =
                DragMaskShape(shapes[std::size_t(maskGrip.index)], maskGrip, maskPressAt, at);
        break;
    case MaskDrag::Idle:
        break;
    }
    Image1->update();
}

void TFormImageWin::MaskMouseUp(int x, int y)
{
    MaskMouseMove(x, y);
    const MaskDrag drag = maskDrag;
    maskDrag = MaskDrag::Idle;
    std::vector<MaskShape> shapes = MaskShapes();
    int edited = maskGrip.index;
    if (drag == MaskDrag::Shape) {
        // A click only selects.
        if (!maskMoved || edited >= int(shapes.size())) return Image1->update();
        shapes[std::size_t(edited)] = maskPending;
    } else if ((drag == MaskDrag::Ring || drag == MaskDrag::Wedge) && !maskMoved) {
        return Image1->update();
    } else {
        shapes.push_back(maskPending);
        edited = int(shapes.size()) - 1;
    }
    const std::string problem = SetMaskShapes(std::move(shapes));
    if (problem.empty())
        SelectMaskShape(edited);
    else
        SetNote(QString::fromStdString(problem));
    Image1->update();
}

void TFormImageWin::MaskToggleMode()
{
    std::vector<MaskShape> shapes = MaskShapes();
    const int selected = SelectedMaskShape();
    if (selected < 0 || selected >= int(shapes.size())) return;
    MaskShape& s = shapes[std::size_t(selected)];
    s.mode = s.mode == MaskMode::Stop ? MaskMode::Pass : MaskMode::Stop;
    SetMaskShapes(std::move(shapes));
}

void TFormImageWin::MaskDeleteSelected()
{
    std::vector<MaskShape> shapes = MaskShapes();
    const int selected = SelectedMaskShape();
    if (selected < 0 || selected >= int(shapes.size())) return;
    shapes.erase(shapes.begin() + selected);
    SelectMaskShape(-1);
    SetMaskShapes(std::move(shapes));
}

void TFormImageWin::MaskFilterChanged()
{
    if (!MaskedSpectrumLayer(image)) return;
    Image1->update();
}

void TFormImageWin::PaintMask(QPainter& painter, const QRect& exposed)
{
    const Workspace* workspace = MaskWorkspace();
    if (!workspace || !image || workspace->FrequencyImage() != image) return;
    std::vector<MaskShape> shapes = MaskShapes();
    int selected = SelectedMaskShape();
    // The shape under the pointer shows as it will be once released.
    if (maskDrag == MaskDrag::Shape && selected >= 0 && selected < int(shapes.size()))
        shapes[std::size_t(selected)] = maskPending;
    else if (maskDrag != MaskDrag::Idle) {
        shapes.push_back(maskPending);
        selected = int(shapes.size()) - 1;
    }
    PaintMaskOutlines(painter, shapes, MaskView(), selected, QRectF(exposed));
}
