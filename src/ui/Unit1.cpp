// The main window (TForm1) and the version box (TAboutBox).
#include "ui/Unit1.h"

#include "fft/TimeModel.h"
#include "fft/Window.h"
#include "fileio/TiffIO.h"
#include "fileio/picturetools.h"
#include "platform/Picture.h"
#include "ui/Application.h"
#include "ui/CommandProgress.h"
#include "ui/Controls.h"
#include "ui/ImageWin.h"
#include "ui/MaskPanel.h"
#include "ui/MaskTool.h"
#include "ui/MessageBoxes.h"
#include "ui/Readability.h"
#include "ui/Seams.h"
#include "ui/SharedShortcuts.h"
#include "ui/StatusNotes.h"
#include "ui/TFDump.h"
#include "ui/TFHistogram.h"
#include "ui/TFProfile.h"
#include "ui/UndoCommands.h"
#include "ui/WheelFocus.h"
#include "ui/WindowPlacement.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cctype>

// Null until a main window is made and again after it has gone, so code such as ProgressToBar
// tests it before use.
TForm1* Form1 = nullptr;
TAboutBox* AboutBox = nullptr;

// Descriptions and pattern lists alternate, separated by bars; QtFileFilter relies on that
// pairing. File > Open and the dialog for a second picture both use it.
const char* const kOpenPictureFilter =
    "All (*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff)|*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff|"
    "GIF (*.gif)|*.gif|Portable Network Graphics (*.png)|*.png|JPEG (*.jpg)|*.jpg|JPEG "
    "(*.jpeg)|*.jpeg|bitmap (*.bmp)|*.bmp|TIFF (*.tif)|*.tif|TIFF (*.tiff)|*.tiff";

// Walks the stored filter pair by pair and rewrites each one for Qt's dialogs. "GIF (*.gif)|*.gif"
// comes out as "GIF (*.gif)", and entries are joined with ";;". A last description with no bar
// after it is dropped, and an empty filter gives an empty result.
std::string QtFileFilter(const std::string& storedFilter)
{
    // Qt reads the patterns from the last parenthesised part of each entry,
    // separated by spaces; the stored entries name them separately.
    std::string result;
    std::size_t pos = 0;
    // For the last entry bar2 is the text's size, so pos ends up one beyond it and the loop stops.
    // A text ending in a bar leaves pos at the size, where the search finds nothing and breaks.
    while (pos <= storedFilter.size()) {
        const std::size_t bar1 = storedFilter.find('|', pos);
        if (bar1 == std::string::npos) break;
        std::size_t bar2 = storedFilter.find('|', bar1 + 1);
        if (bar2 == std::string::npos) bar2 = storedFilter.size();
        std::string description = storedFilter.substr(pos, bar1 - pos);
        std::string patterns = storedFilter.substr(bar1 + 1, bar2 - bar1 - 1);
        std::replace(patterns.begin(), patterns.end(), ';', ' ');
        const std::size_t paren = description.rfind(" (");
        // The stored description usually repeats the patterns in parentheses. They are cut off
        // here because the list is appended again below, and would otherwise show twice.
        if (paren != std::string::npos) description.erase(paren);
        if (!result.empty()) result += ";;";
        result += description + " (" + patterns + ")";
        pos = bar2 + 1;
    }
    return result;
}

namespace {
// The version box spells out the same version in a label of its own, so the two texts have to be
// changed together.
const char* const kVersionCaption = "Ondelle Ver.2022.03.01";

// Null when there is no image, when the image has no window, or when its window is of another
// class, so callers test the result before using it.
TFormImageWin* WindowOf(const Image* image)
{
    return image ? dynamic_cast<TFormImageWin*>(image->imageWin.get()) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), workspace_(std::make_unique<Workspace>(DecodePictureFile)),
      workImage(workspace_->WorkSlot()), freqImage(workspace_->FrequencySlot())
{
    // The first main window claims the global; a further one leaves it alone.
    if (!Form1) Form1 = this;
    // The listener callbacks use widgets made further down, such as the estimate field and the
    // Undo and Redo items. The workspace must therefore not change between here and the end of
    // BuildMenu.
    workspace_->AddListener(this);
    setWindowTitle(kVersionCaption);

    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildPanel();
    Panel1->setParent(central);
    layout->addWidget(Panel1);
    PageControl1 = new QTabWidget(central);
    PageControl1->setMinimumWidth(100);
    PageControl1->setDocumentMode(true);
    PageControl1->tabBar()->setExpanding(false);
    PageControl1->setUsesScrollButtons(true);
    layout->addWidget(PageControl1, 1);
    setCentralWidget(central);

    // The built-in sample picture, kept in a hidden, disabled image control.
    Image1 = new TStretchImage(central);
    Image1->hide();
    Image1->setEnabled(false);
    // ShowSampleImage takes its pixels from this control.
    Image1->picture.Assign(QImage(":/sample.jpg"));

    BuildMenu();
    ShareMenuShortcuts(this);
    // The menu bar's height is added to that of the content, so the menus have to be built before
    // the size is set.
    resize(848, 556 + menuBar()->sizeHint().height());
    move(90, 0);
    KeepFrameOnWorkArea(this);

    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    setAcceptDrops(true);
    SetMainDockSite(PageControl1);
    SetMainWindowWidget(this);
    // The spectrum window's mask tool and the mask panel edit this document.
    if (!MaskWorkspace()) SetMaskWorkspace(workspace_.get());
    // From now on the estimate follows the selection without being told of changes, because each
    // tick reads the selection afresh.
    Timer1->start();
}

// Takes back what the constructor registered. Each global is cleared only if it still refers to
// this window or its document, so a window that is not the registered one leaves the others'
// registration alone.
TForm1::~TForm1()
{
    // The images (and with them their windows, which may be docked in this
    // window's tab area) go before the widgets do.
    workspace_->Clear();
    // Done after Clear, so that any callback raised by clearing still reaches a complete window
    // with all its widgets.
    workspace_->RemoveListener(this);
    if (MaskWorkspace() == workspace_.get()) SetMaskWorkspace(nullptr);
    if (MainDockSite == PageControl1) SetMainDockSite(nullptr);
    if (MainWindowWidget() == this) SetMainWindowWidget(nullptr);
    if (Form1 == this) Form1 = nullptr;
}

// Makes the column at the left and connects its signals. The order of the addWidget calls is the
// order on screen. Panel1 comes first because the other controls are its children; the constructor
// later moves the whole panel into the central widget.
void TForm1::BuildPanel()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Provisional: the width is set again below, once a size box exists to measure, and then is at
    // least these 110 pixels.
    Panel1->setFixedWidth(110);
    auto* panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(3, 6, 3, 6);
    panel->setSpacing(4);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_ArrowForward), "Forward", Panel1);
    BitBtn1->setMinimumHeight(36);
    panel->addWidget(BitBtn1);
    ProgressBar1 = MakeProgressBar(Panel1);
    panel->addWidget(ProgressRowWithCancel(ProgressBar1));

    Label1 = new QLabel("Estimated time", Panel1);
    panel->addWidget(Label1);
    auto* estimateRow = new QHBoxLayout;
    Edit1 = new QLineEdit(Panel1);
    Edit1->setReadOnly(true);
    // The field is for reading only, so it is also kept out of the Tab order.
    Edit1->setFocusPolicy(Qt::NoFocus);
    Edit1->setAlignment(Qt::AlignRight);
    Edit1->setStyleSheet("QLineEdit { background-color: grey; color: lime; }");
    estimateRow->addWidget(Edit1, 1);
    Label2 = new QLabel("sec", Panel1);
    estimateRow->addWidget(Label2);
    panel->addLayout(estimateRow);

    Label5 = new QLabel("Better width", Panel1);
    panel->addWidget(Label5);
    ComboBox1 = new QComboBox(Panel1);
    panel->addWidget(ComboBox1);
    Label6 = new QLabel("Better height", Panel1);
    panel->addWidget(Label6);
    ComboBox2 = new QComboBox(Panel1);
    panel->addWidget(ComboBox2);
    // Both boxes have to exist before either gets the event filter, because eventFilter asks both
    // for their line edits whichever of them sent the event.
    for (QComboBox* box : {ComboBox1, ComboBox2}) {
        box->setEditable(true);
        // A typed size goes to the selection, not into the list: FillSizeChoices alone decides
        // which entries there are.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMaxVisibleItems(20);
        box->installEventFilter(this);
        // The focus can be on the box or on the line edit inside it, so the filter watches both.
        box->lineEdit()->installEventFilter(this);
        WheelOnlyWithFocus(box);
    }
    // The panel is as wide as a size entry such as "1875 (8.71 sec)" needs.
    Panel1->setFixedWidth(
        std::max(110, ComboBoxWidthFor(ComboBox1, QStringLiteral("8888 (88.88 sec)")) + 6));
    // The user's typing or picking applies a size; refilling the lists does not.
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, [this] { ComboBox1Change(); });
    // A signal that also fires on changes made by code would send every refill by the timer back
    // into the selection.
    connect(ComboBox1, &QComboBox::textActivated, this, [this] { ComboBox1Change(); });
    connect(ComboBox2->lineEdit(), &QLineEdit::textEdited, this, [this] { ComboBox2Change(); });
    connect(ComboBox2, &QComboBox::textActivated, this, [this] { ComboBox2Change(); });

    // The order of the items is part of the logic: WindowFunctionAt and ItemIndexOf translate
    // between index and window function, and "other:" has to stand at kOtherWindowItem.
    RadioGroup1 = new TRadioGroup("Window function", {"rectangular", "hamming", "other:"}, Panel1);
    panel->addWidget(RadioGroup1);
    BuildOtherWindows();
    // Taken away before the weighting; item indexes are the Detrend values.
    RadioGroupDetrend =
        new TRadioGroup("Detrending", {"none", "subtract mean", "subtract plane"}, Panel1);
    panel->addWidget(RadioGroupDetrend);
    panel->addStretch(1);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    BitBtn1->setToolTip("Forward transform (F5)");
}

// Adds the list of further window functions and their parameter field below the "other:" item.
// Using either of them also selects that item, because ChosenWindow ignores both unless "other:"
// is chosen.
void TForm1::BuildOtherWindows()
{
    ComboBoxWindow = new QComboBox(RadioGroup1);
    // kOtherWindowItem has two jobs: it is the index of "other:" in the radio group and the value
    // of the first WindowFunction in this list. Each entry carries its function as item data,
    // which is what gets read back, so its position in the list does not matter.
    for (int k = kOtherWindowItem; k < kWindowFunctionCount; ++k)
        ComboBoxWindow->addItem(WindowFunctionName(WindowFunction(k)), k);
    EditWindowParameter = new QLineEdit(RadioGroup1);
    EditWindowParameter->setPlaceholderText("parameter");
    EditWindowParameter->setToolTip("tukey: alpha 0 .. 1, kaiser: beta 0 .. 100, gaussian: sigma "
                                    "in half-lengths, above 0 up to 100");
    // One under the other, indented under "other:", as the panel is narrow.
    auto* column = new QVBoxLayout;
    column->setContentsMargins(16, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(ComboBoxWindow);
    column->addWidget(EditWindowParameter);
    // The cast is unchecked, so TRadioGroup has to go on arranging its items in a QVBoxLayout.
    static_cast<QVBoxLayout*>(RadioGroup1->layout())->addLayout(column);
    WheelOnlyWithFocus(ComboBoxWindow);
    // Picking a window or typing its number chooses "other:".
    auto pickOther = [this] { RadioGroup1->SetItemIndex(kOtherWindowItem); };
    // Qt raises activated only for a choice by the user, so the setCurrentIndex in ShowWindow does
    // not lead back here.
    connect(ComboBoxWindow, &QComboBox::activated, this, [this, pickOther] {
        // A new WindowChoice brings its own starting parameter, so a number typed for the window
        // picked before is not carried over to one where it means something else.
        const WindowChoice fresh{WindowFunction(ComboBoxWindow->currentData().toInt())};
        ShowWindow(fresh);
        pickOther();
    });
    connect(EditWindowParameter, &QLineEdit::textEdited, this, pickOther);
    // Gives the list and the field a matching first content. ShowWindow moves the radio group as
    // well, which is why the group is put back to rectangular afterwards.
    ShowWindow(WindowFunction::Hann);
    RadioGroup1->SetItemIndex(ItemIndexOf(WindowFunction::Rectangular));
}

// Sets the controls to a given window. setCurrentIndex and setText do not raise the activated and
// textEdited signals connected in BuildOtherWindows, so showing a window does not count as the
// user picking one.
void TForm1::ShowWindow(const WindowChoice& window)
{
    RadioGroup1->SetItemIndex(ItemIndexOf(window.kind));
    // A function with a radio item of its own needs no more. The list and the field keep their
    // content for when the user goes back to "other:".
    if (window.kind < WindowFunction(kOtherWindowItem)) return;
    ComboBoxWindow->setCurrentIndex(ComboBoxWindow->findData(int(window.kind)));
    const bool takes = WindowTakesParameter(window.kind);
    EditWindowParameter->setEnabled(takes);
    // ChosenWindow reads the parameter back from this text, so a rounded number here would change
    // the weighting of the next Forward.
    EditWindowParameter->setText(takes ? QString::fromStdString(ExactNumberText(window.parameter))
                                       : QString());
}

// Reads the window controls into window and returns whether they make sense. For "other:" it puts
// together a text of name, colon and number and leaves the checking to ParseWindowChoice, whose
// message ends up in why. Windows without a parameter pass the name alone, so text left in the
// field cannot spoil them.
bool TForm1::ChosenWindow(WindowChoice& window, std::string& why) const
{
    if (RadioGroup1->ItemIndex() != kOtherWindowItem) {
        window = WindowFunctionAt(RadioGroup1->ItemIndex());
        return true;
    }
    const auto kind = WindowFunction(ComboBoxWindow->currentData().toInt());
    std::string text = WindowFunctionName(kind);
    if (WindowTakesParameter(kind))
        text += ":" + EditWindowParameter->text().trimmed().toStdString();
    why = ParseWindowChoice(text, window);
    return why.empty();
}

// Fills the menu bar and keeps the actions in members. It ends with the zoom keys, which have
// shortcuts but no menu items.
void TForm1::BuildMenu()
{
    // Makes one item and connects it to a member function. The lambda in the connection drops the
    // checked flag that triggered carries, since the handlers take no argument.
    auto add = [this](QMenu* menu, const char* text, void (TForm1::*handler)(),
                      QKeySequence shortcut = QKeySequence()) {
        QAction* action = menu->addAction(text);
        if (!shortcut.isEmpty()) action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };
    QMenu* file = menuBar()->addMenu("File");
    MenuOpenImage = add(file, "Open ...", &TForm1::MenuOpenImageClick, QKeySequence("Ctrl+O"));
    MenuSave = add(file, "Save", &TForm1::MenuSaveClick, QKeySequence("Ctrl+S"));
    MenuSaveImageAsBMP =
        add(file, "Save Image as BMP (8 bit /ch)...", &TForm1::MenuSaveImageAsBMPClick);
    MenuSaveImageAsTIFF =
        add(file, "Save Image as TIFF (32 bit Int /ch)...", &TForm1::MenuSaveImageAsTIFFClick);
    MenuSaveFrequencyAsTIFF = add(file, "Save Frequency as TIFF (32+32 bit complex)...",
                                  &TForm1::MenuSaveFrequencyAsTIFFClick);
    file->addSeparator();
    MenuExit = add(file, "Exit", &TForm1::MenuExitClick, QKeySequence("Ctrl+Q"));

    QMenu* edit = menuBar()->addMenu("Edit");
    MenuUndo = add(edit, "Undo", &TForm1::MenuUndoClick, QKeySequence("Ctrl+Z"));
    MenuRedo = add(edit, "Redo", &TForm1::MenuRedoClick, QKeySequence("Ctrl+Shift+Z"));
    // setShortcuts replaces the whole list, so the key given one line above has to be named again
    // beside Ctrl+Y.
    MenuRedo->setShortcuts({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")});
    edit->addSeparator();
    MenuCopy = add(edit, "Copy", &TForm1::MenuCopyClick, QKeySequence("Ctrl+C"));
    MenuPaste = add(edit, "Paste", &TForm1::MenuPasteClick, QKeySequence("Ctrl+V"));
    MenuSelectAll =
        add(edit, "Select all area", &TForm1::MenuSelectAllClick, QKeySequence("Ctrl+A"));
    edit->addSeparator();
    MenuHistory = add(edit, "History\u2026", &TForm1::MenuHistoryClick);
    // Sets the first texts and enabled states, and therefore has to come after both items have
    // been made.
    UpdateHistoryItems();

    QMenu* fft = menuBar()->addMenu("FFT");
    // Shares its handler with the panel's Forward button, so the key, the menu and the button go
    // through the same checks.
    MenuForwardtransform =
        add(fft, "Forward transform", &TForm1::BitBtn1Click, QKeySequence(Qt::Key_F5));
    MenuForwardtransform->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    MenuInversetransform =
        add(fft, "Inverse transform", &TForm1::MenuInversetransformClick, QKeySequence(Qt::Key_F6));
    MenuInversetransform->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    fft->addSeparator();
    MenuAutocorrelation = add(fft, "Autocorrelation", &TForm1::MenuAutocorrelationClick);
    MenuCorrelateWith = add(fft, "Correlate with...", &TForm1::MenuCorrelateWithClick);
    MenuAlignTo = add(fft, "Align to...", &TForm1::MenuAlignToClick);
    MenuConvolveWith = add(fft, "Convolve with...", &TForm1::MenuConvolveWithClick);
    MenuDeconvolveWith = add(fft, "Deconvolve with...", &TForm1::MenuDeconvolveWithClick);

    QMenu* color = menuBar()->addMenu("ColorConversion");
    MenuYCrCbtoRGB = add(color, "--> RGB", &TForm1::MenuYCrCbtoRGBClick);
    MenuRGBtoYCrCb = add(color, "--> YCrCb", &TForm1::MenuRGBtoYCrCbClick);
    MenuToGrayscale = add(color, "--> Gray scale", &TForm1::MenuToGrayscaleClick);

    QMenu* window = menuBar()->addMenu("Window");
    MenuImageWin = add(window, "Image", &TForm1::MenuImageWinClick);
    MenuFrequencyWin = add(window, "Frequency", &TForm1::MenuFrequencyWinClick);
    MenuEqualizerWin = add(window, "Inverse FFT Equalizer", &TForm1::MenuEqualizerWinClick);
    MenuMaskWin = add(window, "Spectrum Mask", &TForm1::MenuMaskWinClick);
    MenuPixelWin = add(window, "Pixel Viewer", &TForm1::MenuPixelWinClick, QKeySequence("Ctrl+P"));
    MenuHistogramWin =
        add(window, "Histogram", &TForm1::MenuHistogramWinClick, QKeySequence("Ctrl+H"));
    MenuProfileWin =
        add(window, "Spectrum profile", &TForm1::MenuProfileWinClick, QKeySequence("Ctrl+Shift+P"));
    window->addSeparator();
    MenuHelp = add(window, "Help", &TForm1::MenuHelpClick, QKeySequence(Qt::Key_F1));
    MenuAbout = add(window, "Version...", &TForm1::MenuAboutClick);
    AddZoomKeys();
}

void TForm1::AddZoomKeys()
{
    // The zoom keys of the image window on the active tab: a docked window's
    // own keys are off, as its menu is.
    const auto add = [this](QList<QKeySequence> keys, void (TFormImageWin::*zoom)()) {
        auto* action = new QAction(this);
        action->setShortcuts(keys);
        // The window is looked up at each key press, so the keys follow the active tab and do
        // nothing on a tab without an image window.
        connect(action, &QAction::triggered, this, [this, zoom] {
            if (TFormImageWin* win = ActivePageImageWin()) (win->*zoom)();
        });
        addAction(action);
    };
    add({QKeySequence(Qt::CTRL | Qt::Key_0)}, &TFormImageWin::ZoomToFit);
    add({QKeySequence(Qt::CTRL | Qt::Key_1)}, &TFormImageWin::ZoomToActualSize);
    // On many keyboards plus is the shifted equals key; with Ctrl+= listed too, zooming in works
    // without Shift.
    add({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
        &TFormImageWin::ZoomIn);
    add({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, &TFormImageWin::ZoomOut);
}

// ---------------------------------------------------------------------------
// Slots and opening

IntImage* TForm1::UseIntImage() { return workspace_->UseIntImage(); }

Int3chImage* TForm1::UseInt3chImage() { return workspace_->UseInt3chImage(); }

CmplxImage* TForm1::UseCmplxFrequency() { return workspace_->UseCmplxFrequency(); }

Cmplx3chImage* TForm1::UseCmplx3chFrequency() { return workspace_->UseCmplx3chFrequency(); }

void TForm1::FinishImage(const std::string& description) { workspace_->FinishImage(description); }

void TForm1::FinishFrequency(const std::string& description)
{
    workspace_->FinishFrequency(description);
}

// Keeps the panel and the working image's window in step with the working slot; events of the
// spectrum's slot end at the first line. Since each event for the working slot clears the window's
// note, OpenImageFile sets its own only after the workspace has finished opening.
void TForm1::SlotChanged(const SlotEvent& event)
{
    if (event.slot != SlotId::Working) return;
    // A report describes the result of an inverse only until the image
    // changes; an inverse puts its own back once it has presented the result.
    if (TFormImageWin* win = WindowOf(event.image)) win->SetNote(QString());
    if (event.change == SlotChange::Replaced) {
        // A new working image starts with the select tool; pressing it by
        // code raises no click, only its state changes.
        if (TFormImageWin* win = WindowOf(event.image)) win->SpeedButton2->setChecked(true);
    } else if (event.change == SlotChange::Presented) {
        // Unlike the timer's refresh, this one also happens while the user is in a size box,
        // because the sizes listed there belong to the image before.
        UpdateEstimate();
    }
}

// Moves the panel's choice to the window reported here, so that the next Forward uses it as well.
void TForm1::InverseWindowApplied(const WindowChoice& window) { ShowWindow(window); }

// A filter edit still going on (a drag) can already be undone.
void TForm1::FilterChanged(const SpectrumFilter&) { UpdateHistoryItems(); }

void TForm1::HistoryChanged() { UpdateHistoryItems(); }

// Text and enabled state depend on the same workspace query, so an item reading plain "Undo" or
// "Redo" is also greyed out.
void TForm1::UpdateHistoryItems()
{
    MenuUndo->setText(QString::fromStdString(UndoItemText(*workspace_)));
    MenuUndo->setEnabled(workspace_->CanUndo());
    MenuRedo->setText(QString::fromStdString(RedoItemText(*workspace_)));
    MenuRedo->setEnabled(workspace_->CanRedo());
}

// The result is not needed: UndoStep itself tells the user about a step that failed.
void TForm1::MenuUndoClick() { UndoStep(*workspace_); }

void TForm1::MenuRedoClick() { RedoStep(*workspace_); }

void TForm1::MenuHistoryClick()
{
    NumberDialogRequest request;
    request.title = "History";
    request.label = HistoryUseText(*workspace_) +
                    "\nLimit in MB (the oldest steps go beyond it; 0 keeps none):";
    const std::uint64_t limit = workspace_->HistoryLimit();
    // Rounded to the nearest whole MB. A limit of 1,572,864 bytes, one and a half MB, is proposed
    // as 2, because adding half a MB makes it 2,097,152 before the division.
    request.value = double((limit + kBytesPerMegabyte / 2) / kBytesPerMegabyte);
    request.decimals = 0;
    const std::optional<double> chosen = RunNumberDialog(this, request);
    // The proposal taken as it is keeps the limit to the byte.
    if (!chosen || *chosen == request.value) return;
    // Limited before the conversion, because turning a negative or too large double into an
    // unsigned integer is undefined. The upper bound of 1e12 MB is about 1.05e18 bytes, which
    // still fits in 64 bits.
    const double megabytes = std::min(std::max(*chosen, 0.0), 1e12);
    workspace_->SetHistoryLimit(std::uint64_t(megabytes) * kBytesPerMegabyte);
}

void TForm1::RoundTripMeasured(const RoundTripReport& report)
{
    if (TFormImageWin* win = WindowOf(workspace_->WorkImage()))
        win->SetNote(QString::fromStdString(RoundTripText(report)));
}

// Opens without asking about unsaved results; OpenChosenFile does that first for the user's own
// choices. If Open throws, the exception goes on to the caller and the dialogs' folder stays as it
// was.
void TForm1::OpenImageFile(const std::string& fileName)
{
    workspace_->Open(fileName);
    // Saves of what came from this picture start beside it.
    SetDialogFolderFrom(fileName);
    // Data that did not come in exactly says so where it is shown.
    const std::string& note = workspace_->OpenNote();
    if (note.empty()) return;
    // The file may have gone to either slot, so the note goes to the window of the slot the
    // workspace names.
    if (TFormImageWin* win = WindowOf(workspace_->SlotImage(workspace_->OpenedSlot())))
        win->SetNote(QString::fromStdString(note));
}

// Splits the picture into three integer planes and passes them to the workspace as the new working
// image. The description belongs to the image, the step name to the history.
void TForm1::TakePicture(const Picture& picture, const std::string& description,
                         const std::string& stepName)
{
    Array2D<int> rgb[3];
    PictureToInts(picture, rgb[0], rgb[1], rgb[2]);
    workspace_->TakePicture(rgb[0], rgb[1], rgb[2], description, stepName);
}

void TForm1::ShowSampleImage()
{
    // MarkSaved acts on what the slot holds at that moment, so the picture has to be taken first.
    TakePicture(Image1->picture, "Sample image", "Sample image");
    // Built in, it can be had again at any time: nothing to save.
    workspace_->MarkSaved(SlotId::Working);
    // The frequency slot gets its (empty) image and window, not shown yet.
    workspace_->UseCmplx3chFrequency();
}

void OpenStartupImage(TForm1& form, const QStringList& arguments)
{
    // The first argument is the program's own name, so a picture is given only from two entries
    // on. Further arguments are ignored.
    if (arguments.size() > 1)
        form.OpenImageFile(arguments.at(1).toStdString());
    else
        form.ShowSampleImage();
}

void TForm1::MenuOpenImageClick()
{
    FileDialogRequest request;
    request.title = "Open";
    request.filter = QtFileFilter(kOpenPictureFilter);
    const std::string fileName = RunOpenDialog(this, request);
    // An empty name means that the dialog was cancelled.
    if (fileName.empty()) return;
    OpenChosenFile(fileName);
}

// Tells beforehand where a file would go, so that OpenChosenFile can ask before anything is
// replaced. The rule has to stay the same as the workspace's, or the question would concern the
// wrong slot.
SlotId TForm1::SlotOfFile(const std::string& fileName)
{
    // As the workspace's Open sorts files: complex TIFF samples are a spectrum.
    const QString suffix = QFileInfo(QString::fromStdString(fileName)).suffix().toLower();
    // Only names with a TIFF suffix are looked into; everything else counts as a picture without
    // reading the file.
    if (suffix != "tif" && suffix != "tiff") return SlotId::Working;
    const int kind = TiffKind(fileName);
    const bool complex = kind == CmplxImage::kKind || kind == Cmplx3chImage::kKind;
    return complex ? SlotId::Frequency : SlotId::Working;
}

// The common way in for File > Open and for dropped files. Only the working image is ever asked
// about here, so a complex TIFF goes straight on to be opened.
void TForm1::OpenChosenFile(const std::string& fileName)
{
    // An open that can be undone loses nothing; only one beyond the
    // history's reach asks first.
    const bool atRisk = SlotOfFile(fileName) == SlotId::Working &&
                        workspace_->HoldsUnsavedResult(SlotId::Working) &&
                        !workspace_->CanUndoReplacing(SlotId::Working);
    if (atRisk && !MayLoseResults(true, false)) return;
    OpenImageFile(fileName);
}

void TForm1::MenuPasteClick()
{
    const QImage clip = ClipboardImage();
    if (clip.isNull()) return ShowStatusNote(kNoClipboardPictureNote);
    Picture picture;
    picture.Assign(clip);
    TakePicture(picture, "Image from ClipBoard", "Paste");
}

// Finds the image window on the active tab, which is either the page itself or a direct child of
// it. Deeper children are not searched. Null without tabs or when the tab shows something else,
// which turns the commands relying on it into no-ops.
TFormImageWin* TForm1::ActivePageImageWin() const
{
    QWidget* page = PageControl1->currentWidget();
    if (!page) return nullptr;
    if (auto* win = qobject_cast<TFormImageWin*>(page)) return win;
    return page->findChild<TFormImageWin*>(QString(), Qt::FindDirectChildrenOnly);
}

void TForm1::MenuCopyClick()
{
    if (TFormImageWin* win = ActivePageImageWin()) win->PopMenuCopyBitmapClick();
}

void TForm1::MenuSelectAllClick()
{
    if (TFormImageWin* win = ActivePageImageWin()) win->PopMenuSelectAllClick();
}

// ---------------------------------------------------------------------------
// Transform commands

double TForm1::EstimateSeconds(int a, int b) { return ::EstimateSeconds(a, b); }

// Shows the time for transforming the current selection and refills both size lists. The timer
// calls it twice a second, so whatever changes the selection need not report it.
void TForm1::UpdateEstimate()
{
    if (!workImage) return;
    const int w = workImage->selection.Width();
    const int h = workImage->selection.Height();
    if (w < 1 || h < 1) {
        // Nothing to transform: no estimate and nothing better to offer.
        Edit1->setText(QString::fromStdString(EstimateText(0.0)));
        ComboBox1->clear();
        ComboBox2->clear();
        return;
    }
    // What the user waits for is the whole command on every channel, not
    // the bare transform of one.
    const int channels = workImage->channels;
    Edit1->setText(QString::fromStdString(EstimateText(ForwardCommandSeconds(w, h, channels))));
    // Each list varies one side and keeps the other: widths are timed together with the current
    // height, and the other way round. The limit is the size of the image, not of the selection,
    // so larger sizes can be offered too.
    FillSizeChoices(ComboBox1, w, workImage->Width(), h);
    FillSizeChoices(ComboBox2, h, workImage->Height(), w);
}

// Replaces the entries and the text shown, which is why the timer leaves the boxes alone while
// they are in use. Entries have to start with the size, followed by a space if anything follows,
// because ApplySizeText reads them back that way. The working image must exist; UpdateEstimate has
// checked that.
void TForm1::FillSizeChoices(QComboBox* box, int current, int limit, int other)
{
    const SizeChoiceList list = ComputeSizeChoices(current, limit, other, workImage->channels);
    box->clear();
    for (const SizeChoice& choice : list.entries)
        box->addItem(QString::fromStdString(SizeChoiceText(choice)));
    box->setCurrentIndex(list.selected);
}

// Gives the selection the width or height named in the box. From "1875 (8.71 sec)" only the part
// before the first space is read. Text that is no number, a size below 1 and one larger than the
// image leave the selection alone, so half-typed input is simply passed over.
void TForm1::ApplySizeText(QComboBox* box, bool width)
{
    if (!workImage) return;
    QString text = box->currentText();
    const int space = text.indexOf(' ');
    if (space >= 0) text.truncate(space);
    bool ok = false;
    int size = text.toInt(&ok);
    if (!ok) size = 0;
    const int extent = width ? workImage->Width() : workImage->Height();
    if (size < 1 || size > extent) return;

    const Rect bounds{0, 0, workImage->Width(), workImage->Height()};
    Rect candidate = workImage->selection;
    // Start no further in than the image allows, so that adding the size
    // cannot overflow; MoveRectInside then has nothing left to shift.
    if (width) {
        // In an image 2000 wide, size 1875 with the selection starting at 300 gives min(300, 125),
        // so it runs from 125 to 2000. A start that already leaves enough room is kept.
        candidate.left = std::min(candidate.left, extent - size);
        candidate.right = candidate.left + size;
    } else {
        candidate.top = std::min(candidate.top, extent - size);
        candidate.bottom = candidate.top + size;
    }
    MoveRectInside(candidate, bounds);
    ClampRectTo(candidate, bounds);
    workImage->selection = candidate;
    workImage->RefreshImageWin();
}

void TForm1::ComboBox1Change() { ApplySizeText(ComboBox1, true); }

void TForm1::ComboBox2Change() { ApplySizeText(ComboBox2, false); }

// The refill replaces the text in both boxes with the sizes in force, so input that was not
// accepted does not stay on show.
void TForm1::ComboBox12Exit() { UpdateEstimate(); }

bool TForm1::HasFocus(const QComboBox* box)
{
    // An open list counts too: refilling it would close it under the pointer.
    return box->hasFocus() || (box->lineEdit() && box->lineEdit()->hasFocus()) ||
           (box->view() && box->view()->isVisible());
}

// Runs every 500 ms from the constructor until FormClose. A refill would overwrite what the user
// is typing, hence the check of both boxes: UpdateEstimate refills them together.
void TForm1::Timer1Timer()
{
    // While the user is in one of the lists they are left alone.
    if (HasFocus(ComboBox1) || HasFocus(ComboBox2)) return;
    UpdateEstimate();
}

// The weighting the Forward command applies as its transform takes each
// row, here as a copy of the selection.
void TForm1::ApplyWindow(const Array2D<int>& channel, Array2D<ComplexFlt>& out)
{
    WindowChoice window;
    std::string why;
    // There is no one to ask here, so a parameter that cannot be read falls back to the default
    // window. BitBtn1Click refuses to start in the same case.
    if (!ChosenWindow(window, why)) window = WindowChoice();
    WindowRegion(channel, workImage->selection, window, out);
}

void TForm1::BitBtn1Click()
{
    if (!workImage) return;
    WindowChoice window;
    std::string why;
    // Checked before the command starts, so a mistyped parameter gives a message and leaves the
    // document untouched.
    if (!ChosenWindow(window, why)) {
        ShowErrorBox(QString::fromStdString("Window function: " + why + "."));
        return;
    }
    const Detrend detrend = Detrend(RadioGroupDetrend->ItemIndex());
    // The callback refers to local variables, so it must not be kept beyond the return of
    // RunCancellable.
    RunCancellable(ProgressBar1, [&](const ProgressFunc& progress) {
        workspace_->Forward(workImage->selection, window, detrend, progress);
    });
}

void TForm1::SetInverseProgressBar(QProgressBar* bar) { inverseBar_ = bar; }

// The document's filter, which the equalizer window shows and edits.
void TForm1::MenuInversetransformClick()
{
    // A test for null would not be enough: ShowSampleImage puts an empty image into the frequency
    // slot, which exists but has nothing to transform.
    if (!HoldsSamples(freqImage.get())) return ShowStatusNote(kNoSpectrumNote);
    // A bar handed over through SetInverseProgressBar shows the progress while it is set;
    // otherwise the panel's own does.
    QProgressBar* bar = inverseBar_ ? inverseBar_.data() : ProgressBar1;
    RunCancellable(bar, [this](const ProgressFunc& progress) { workspace_->Inverse(progress); });
}

// ---------------------------------------------------------------------------
// Commands on two pictures

namespace {
// Runs `work`, showing its failure instead of letting it reach the caller.
template <class Work> void Reported(const Work& work)
{
    // bad_alloc is itself a std::exception, so its handler has to come first for the plain message
    // to appear.
    try {
        work();
    } catch (const std::bad_alloc&) {
        ShowException("Out of memory.");
    } catch (const std::exception& error) {
        ShowException(error.what());
    }
}

// "−0.50": the shift's sign as a minus sign.
QString SignedText(double value)
{
    // The fixed format has no exponent, so the sign is the only hyphen there can be to replace.
    return QString::number(value, 'f', 2).replace('-', QChar(0x2212));
}

void ShowShiftNote(const std::optional<CorrelationResult>& result)
{
    // No result means that the command did not finish, so there is no shift to report.
    if (!result) return;
    ShowStatusNote(
        QString("Shift dx %1, dy %2 px, peak %3")
            .arg(SignedText(result->dx), SignedText(result->dy), SignedText(result->peak)));
}
}  // namespace

// The common front of the four commands that need a second picture. It makes sure there is a
// working image, asks where the other picture comes from, fetches it and calls the command within
// Reported, which shows what the command throws. When a dialog is cancelled or the clipboard holds
// no picture, the command is not called at all.
void TForm1::WithSecondPicture(const char* title,
                               const std::function<void(const SecondPicture&)>& command)
{
    if (!HoldsSamples(workImage.get())) return ShowStatusNote(kNoPictureNote);
    const PictureSource source = RunPictureSourceChoice(this, title);
    if (source == PictureSource::Cancelled) return;
    if (source == PictureSource::Clipboard) {
        const QImage clip = ClipboardImage();
        if (clip.isNull()) return ShowStatusNote(kNoClipboardPictureNote);
        Picture picture;
        picture.Assign(clip);
        DecodedPicture decoded;
        // There is no file to take the depth from, so it is stated here for the clipboard's
        // picture.
        decoded.bitsPerSample = 8;
        PictureToInts(picture, decoded.channel[0], decoded.channel[1], decoded.channel[2]);
        // The decoded planes are local to this block, so the command has to be done with them when
        // it returns.
        return Reported(
            [&] { command(SecondPicture::Decoded(decoded, "the clipboard's picture")); });
    }
    FileDialogRequest request;
    request.title = title;
    request.filter = QtFileFilter(kOpenPictureFilter);
    const std::string fileName = RunOpenDialog(this, request);
    if (fileName.empty()) return;
    // Only the name is passed on here, so an unreadable file shows up while the command runs,
    // inside Reported.
    Reported([&] { command(SecondPicture::File(fileName)); });
}

void TForm1::MenuAutocorrelationClick()
{
    if (!HoldsSamples(workImage.get())) return ShowStatusNote(kNoPictureNote);
    // No second picture is involved, so the check above and the reporting of failures, which
    // WithSecondPicture does for the others, are done here.
    Reported([this] {
        RunCancellable(ProgressBar1, [this](const ProgressFunc& progress) {
            workspace_->AutoCorrelate(progress);
        });
    });
}

void TForm1::MenuCorrelateWithClick()
{
    WithSecondPicture("Correlate with", [this](const SecondPicture& other) {
        std::optional<CorrelationResult> result;
        RunCancellable(ProgressBar1, [&](const ProgressFunc& progress) {
            result = workspace_->CorrelateWith(other, false, progress);
        });
        // Comes after RunCancellable, when the command has ended. If it was cancelled, result is
        // still empty and no note appears.
        ShowShiftNote(result);
    });
}

void TForm1::MenuAlignToClick()
{
    WithSecondPicture("Align to", [this](const SecondPicture& reference) {
        std::optional<CorrelationResult> result;
        RunCancellable(ProgressBar1, [&](const ProgressFunc& progress) {
            result = workspace_->AlignTo(reference, progress);
        });
        ShowShiftNote(result);
    });
}

void TForm1::MenuConvolveWithClick()
{
    WithSecondPicture("Convolve with", [this](const SecondPicture& psf) {
        RunCancellable(ProgressBar1, [&](const ProgressFunc& progress) {
            workspace_->ConvolveWith(psf, progress);
        });
    });
}

void TForm1::MenuDeconvolveWithClick()
{
    WithSecondPicture("Deconvolve with", [this](const SecondPicture& psf) {
        NumberDialogRequest request;
        request.title = "Deconvolve with";
        request.label = "Noise-to-signal ratio k:";
        request.value = 0.01;
        request.decimals = 6;
        // Asked after the second picture has been chosen and before any work starts, so cancelling
        // here changes nothing.
        const std::optional<double> k = RunNumberDialog(this, request);
        if (!k) return;
        RunCancellable(ProgressBar1, [&](const ProgressFunc& progress) {
            workspace_->DeconvolveWith(psf, *k, progress);
        });
    });
}

// Reaches the panel's bar through the global, so callers need not know the window. Without a main
// window the percentage is dropped.
void ProgressToBar(int percent)
{
    if (Form1) MoveProgressBar(Form1->ProgressBar1, percent);
}

// ---------------------------------------------------------------------------
// Colour commands

void TForm1::MenuRGBtoYCrCbClick()
{
    // The workspace only tells that it did not convert; the reason shown is worked out from the
    // working image. The two commands below do the same.
    if (!workspace_->ToYCrCb()) ShowStatusNote(ToYCrCbRefusal(workImage.get()));
}

void TForm1::MenuYCrCbtoRGBClick()
{
    if (!workspace_->ToRgb()) ShowStatusNote(ToRgbRefusal(workImage.get()));
}

void TForm1::MenuToGrayscaleClick()
{
    if (!workspace_->ToGrey()) ShowStatusNote(ToGreyRefusal(workImage.get()));
}

// ---------------------------------------------------------------------------
// Window and file menus

void TForm1::MenuImageWinClick()
{
    if (workImage) workImage->ShowImageWin();
}

void TForm1::MenuFrequencyWinClick()
{
    if (freqImage) freqImage->ShowImageWin();
}

// The equalizer window is not known here; whoever is connected to the signal brings it up.
void TForm1::MenuEqualizerWinClick() { emit EqualizerWindowRequested(); }

void TForm1::MenuMaskWinClick() { ShowMaskPanel(); }

void TForm1::MenuPixelWinClick()
{
    // The tool windows are made on demand and can be destroyed again, so there may be none to
    // show.
    if (!FormDump) return;
    FormDump->show();
    FormDump->raise();
}

void TForm1::MenuHistogramWinClick()
{
    if (!FormHistogram) return;
    FormHistogram->show();
    FormHistogram->raise();
}

void TForm1::MenuSaveClick()
{
    // Each window's own full-precision save: the pixel viewer's values as
    // text, an image window's samples as TIFF; from the other windows, the
    // image on the main window's active tab.
    QWidget* active = QApplication::activeWindow();
    // The pointer is tested first because both sides can be null, with no viewer and no active
    // window, and would then compare equal.
    if (FormDump && active == FormDump) {
        FormDump->PopMenuTextOutClick();
        return;
    }
    auto* win = qobject_cast<TFormImageWin*>(active);
    // A docked image window is not the active window itself, so the one on the current tab is
    // taken instead.
    if (!win) win = ActivePageImageWin();
    if (win) win->PopMenuSaveRawClick();
}

void TForm1::MenuExitClick() { close(); }

// Shown as plain text, so line breaks and tabs are its only layout. The list of keys repeats by
// hand the shortcuts set in BuildMenu and AddZoomKeys and has to be changed along with them.
const char* const kHelpText =
    "A short tour\n\n"
    "1. Open a picture with File > Open (Ctrl+O), by dropping it on the main window or on the "
    "command line. Without one, the built-in sample picture is shown.\n"
    "2. Select a rectangle by dragging in the image window; the main window estimates the "
    "transform's time and offers Better width / Better height sizes that transform faster. Pick "
    "a Window function (rectangular or Hamming).\n"
    "3. Forward (F5) transforms the rectangle. The spectrum appears in the Frequency window and "
    "in the Inverse FFT Equalizer.\n"
    "4. Shape the spectrum with the seven band sliders, over all directions or along one, per "
    "channel, and press Inverse (F6): the result becomes the new working image.\n"
    "5. Look closer: each image window chooses its colour-space interpretation, white level, "
    "gamma and zoom (Log for a logarithmic scale), and its status bar reads the frequency, "
    "period and direction under the pointer; Window > Pixel Viewer shows the values under the "
    "pointer, Window > Histogram the histograms of the selection. ColorConversion converts "
    "between RGB, YCrCb and grey.\n"
    "6. Save from the image window's context menu (BMP, full-precision TIFF, Radiance HDR), "
    "from File (BMP, integer or complex TIFF) or as comma-separated values from the pixel "
    "viewer.\n\n"
    "Keys (from every window)\n\n"
    "Ctrl+O\tOpen a picture\n"
    "Ctrl+S\tSave the active window's data: an image as full-precision TIFF, the pixel "
    "viewer's values as text\n"
    "Ctrl+Q\tQuit\n"
    "Ctrl+Z\tUndo the last step\n"
    "Ctrl+Shift+Z, Ctrl+Y\tRedo it\n"
    "F5\tForward transform\n"
    "F6\tInverse transform\n"
    "Ctrl+C, Ctrl+V, Ctrl+A\tCopy, paste, select all\n"
    "Ctrl+P, Ctrl+H\tPixel viewer, histogram\n"
    "Ctrl+Shift+P\tSpectrum profile\n"
    "Ctrl+0, Ctrl+1\tZoom to fit, zoom to 100 %\n"
    "Ctrl+plus, Ctrl+minus\tZoom in and out through the size list\n"
    "F1\tThis help";

void TForm1::MenuHelpClick()
{
    // Built at the first call and kept as a child of this window. OK merely hides it, so it comes
    // back as the user left it.
    if (!helpBox_) {
        helpBox_ = new QDialog(this);
        helpBox_->setWindowTitle("Help");
        auto* layout = new QVBoxLayout(helpBox_);
        auto* text = new QPlainTextEdit(helpBox_);
        text->setObjectName("helpText");
        text->setReadOnly(true);
        text->setPlainText(kHelpText);
        layout->addWidget(text, 1);
        auto* ok = new QPushButton("OK", helpBox_);
        connect(ok, &QPushButton::clicked, helpBox_, &QDialog::accept);
        layout->addWidget(ok, 0, Qt::AlignHCenter);
        helpBox_->resize(560, 480);
    }
    // Shown with show() rather than exec(), so the user can go on working with the help open.
    helpBox_->show();
    helpBox_->raise();
    helpBox_->activateWindow();
}

void TForm1::MenuProfileWinClick()
{
    // Looked up among the children rather than through a kept pointer: a profile window deleted
    // meanwhile is just not found and a new one is made.
    auto* profile = findChild<TFormProfile*>(QString(), Qt::FindDirectChildrenOnly);
    // As a child it is deleted by the base class destructor, after the members of this class,
    // workspace_ among them, have gone. It therefore has to cope with the workspace closing first.
    if (!profile) profile = new TFormProfile(workspace_.get(), this);
    profile->show();
    profile->raise();
}

void TForm1::MenuAboutClick()
{
    if (AboutBox) AboutBox->exec();
}

void TForm1::MenuSaveImageAsBMPClick()
{
    if (!HoldsSamples(workImage.get())) return ShowStatusNote(kNoPictureNote);
    // The image's window does the saving because it keeps the dialog settings and the name used
    // last.
    if (TFormImageWin* win = WindowOf(workImage.get())) win->PopMenuSaveBitmapClick();
}

void TForm1::MenuSaveImageAsTIFFClick()
{
    if (!HoldsSamples(workImage.get())) return ShowStatusNote(kNoPictureNote);
    if (TFormImageWin* win = WindowOf(workImage.get())) win->PopMenuSaveRawClick();
}

void TForm1::MenuSaveFrequencyAsTIFFClick()
{
    if (!HoldsSamples(freqImage.get())) return ShowStatusNote(kNoSpectrumNote);
    // The same full-precision save serves the working image and the spectrum; the samples of the
    // window's image decide what is written.
    if (TFormImageWin* win = WindowOf(freqImage.get())) win->PopMenuSaveRawClick();
}

// ---------------------------------------------------------------------------
// Shell events

void TForm1::FormClose()
{
    // Stopped first, so that no tick comes in once the document is being cleared.
    Timer1->stop();
    // The destructor clears once more, so clearing a workspace that is already empty has to stay
    // possible.
    workspace_->Clear();
}

// Asks for a name and writes the slot as TIFF. True only when the file was written; a cancelled
// dialog and a WorkspaceError both give false, which MayLoseResults takes as a reason to stop.
bool TForm1::SaveResult(SlotId slot)
{
    // Through the slot's window's own full-precision save, which remembers
    // the name chosen.
    TFormImageWin* win = WindowOf(workspace_->SlotImage(slot));
    // A copy, so the title set for this question does not stay in the window's own dialog.
    FileDialogRequest request = win ? win->SaveDialogTIFF : FileDialogRequest{};
    request.title = slot == SlotId::Working ? "Save the working image" : "Save the spectrum";
    // Without a window, or with one whose dialog has not been filled in, a plain TIFF request
    // takes over and keeps the title.
    if (request.defaultExt.empty()) request = {request.title, "TIFF (*.tif)", "tif", "Untitled"};
    std::string chosen = RunSaveDialog(this, request);
    if (chosen.empty()) return false;
    chosen = ChangeFileExt(chosen, ".tif");
    // Remembered before the save is tried, so after a failure the dialog proposes the same name
    // again.
    if (win) win->SaveDialogTIFF.fileName = chosen;
    try {
        // encodeName turns the name into the encoding the system uses for file names.
        workspace_->SaveTiff(slot, QFile::encodeName(QString::fromStdString(chosen)).toStdString());
    } catch (const WorkspaceError& failure) {
        ShowException(failure.what());
        return false;
    }
    return true;
}

// Asks before results are lost; true means go ahead. The arguments name the slots about to be
// replaced or closed and are first narrowed down to those with unsaved results. If none is left
// the text is empty and no question appears.
bool TForm1::MayLoseResults(bool working, bool spectrum)
{
    working = working && workspace_->HoldsUnsavedResult(SlotId::Working);
    spectrum = spectrum && workspace_->HoldsUnsavedResult(SlotId::Frequency);
    const std::string text = UnsavedResultsText(*workspace_, working, spectrum);
    if (text.empty()) return true;
    switch (AskSaveChanges(MessageParent(), text)) {
    case SaveChangesAnswer::Discard:
        return true;
    case SaveChangesAnswer::Cancel:
        return false;
    case SaveChangesAnswer::Save:
        break;
    }
    // A save cancelled or failed keeps everything: nothing is lost unasked.
    if (working && !SaveResult(SlotId::Working)) return false;
    // With both at stake, the spectrum's dialog follows once the working image is written.
    // Cancelling it still returns false, although the first file stays on disk.
    return !spectrum || SaveResult(SlotId::Frequency);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A running command is tested first and refuses the close without a question, because
    // FormClose would clear the images it is working on.
    if (CommandRunning() || !MayLoseResults(true, true)) return event->ignore();
    FormClose();
    event->accept();
    // Sent last, when the document is already empty and the close is accepted.
    emit Closed();
}

void TForm1::FormMouseWheel(Qt::KeyboardModifiers shift, QPoint mousePos, int wheelDelta,
                            bool& handled)
{
    // The wheel belongs to the size box in use, so the image does not zoom or scroll. handled
    // keeps the value the caller gave it.
    if (HasFocus(ComboBox1) || HasFocus(ComboBox2)) return;
    if (TFormImageWin* win = ActivePageImageWin())
        win->FormMouseWheel(shift, wheelDelta, mousePos, handled);
}

void TForm1::wheelEvent(QWheelEvent* event)
{
    bool handled = false;
    FormMouseWheel(event->modifiers(), event->position().toPoint(), event->angleDelta().y(),
                   handled);
    // An event that no image window handled is left unaccepted, so Qt can offer it further.
    event->setAccepted(handled);
}

void TForm1::WMDropFiles(const QStringList& fileNames)
{
    // dropEvent passes on local files alone, so a drop of web links arrives here as an empty list.
    if (fileNames.isEmpty()) return;
    // Of several dropped files the first is opened and the rest are ignored.
    OpenChosenFile(fileNames.first().toStdString());
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    // Any kind of link is let in here; whether it is a local file is sorted out in dropEvent.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    QStringList names;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) names << url.toLocalFile();
    event->acceptProposedAction();
    WMDropFiles(names);
}

// Watches the focus of the two size boxes. It just looks on: every event goes on to the base
// class, so the boxes behave as usual.
bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // Entering a size box re-applies the size it shows; leaving it refreshes
    // the estimate and the lists. Opening the box's own list is not leaving
    // it: the list and the typed text stay as they are.
    const bool box1 = watched == ComboBox1 || watched == ComboBox1->lineEdit();
    const bool box2 = watched == ComboBox2 || watched == ComboBox2->lineEdit();
    if (box1 || box2) {
        if (event->type() == QEvent::FocusIn) {
            if (box1)
                ComboBox1Change();
            else
                ComboBox2Change();
        } else if (event->type() == QEvent::FocusOut &&
                   static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
                   !HasFocus(box1 ? ComboBox1 : ComboBox2)) {
            // Reached when neither the box nor its line edit has the focus any more and its list
            // is closed, so a move of the focus between the two does not refill the lists.
            ComboBox12Exit();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// TAboutBox

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    // As with Form1, the first box made claims the global, and the destructor clears it only if it
    // is still this one.
    if (!AboutBox) AboutBox = this;
    setWindowTitle("Version");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    ProgramIcon = new QLabel(this);
    ProgramIcon->setPixmap(QPixmap(":/icons/ondelle-48.png"));
    top->addWidget(ProgramIcon, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    ProductName = new QLabel("Ondelle", this);
    QFont bold = ProductName->font();
    bold.setBold(true);
    // Scaled from the label's own font, so the name stays larger than the text around it whatever
    // the system's font size is.
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    ProductName->setFont(bold);
    names->addWidget(ProductName);
    Version = new QLabel("Ondelle Version 2022.03.01", this);
    names->addWidget(Version);
    Comments = new QLabel("Pictures in the spatial-frequency domain", this);
    names->addWidget(Comments);
    top->addLayout(names, 1);
    layout->addLayout(top);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setPlainText(
        "Open a picture, select a region and press \"Forward\" to see its two-dimensional "
        "Fourier spectrum, centred on zero frequency. Shape the spectrum with the seven bands "
        "of the inverse FFT equalizer, by distance from the centre or along one direction, and "
        "transform it back.\n\n"
        "Pictures can be converted between RGB, YCrCb and grey, examined value by value in the "
        "pixel viewer and by histogram, and saved as bitmaps, as full-precision TIFF files or "
        "as Radiance HDR files.");
    layout->addWidget(Memo1, 1);
    OKButton = new QPushButton("OK", this);
    // Lets the Enter key close the box.
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
    resize(360, 260);
}

TAboutBox::~TAboutBox()
{
    if (AboutBox == this) AboutBox = nullptr;
}

void TAboutBox::showEvent(QShowEvent* event)
{
    // Centred on the main window.
    if (QWidget* main = MainWindowWidget()) {
        QRect frame = frameGeometry();
        // The whole frame is centred, title bar included. This fits the next line, as move()
        // places the frame's corner of a window. It is repeated at each showing, so the box
        // follows a main window that has been moved.
        frame.moveCenter(main->frameGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}
