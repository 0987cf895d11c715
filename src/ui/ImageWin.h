// The image window (TFormImageWin, captioned "Image" or "Frequency"): shows one image at a zoom,
// through a colour space, a channel choice, a white level and a gamma; lets the user scroll, draw
// and move the selection, keeps other windows at the same zoom and scroll position, docks as a tab
// into the main window or floats, and copies or saves what it shows.
#pragma once

#include "base/TextTools.h"
#include "color/DisplayRenderer.h"
#include "model/Image.h"
#include "model/recttools.h"
#include "platform/Picture.h"
#include "ui/MaskTool.h"
#include "ui/Seams.h"

#include <QMainWindow>
#include <QPointer>

#include <optional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QScrollArea;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolButton;
class TFormImageWin;

// The control that shows the rendered picture stretched to its own size:
// picture pixel int(x / zoom), int(y / zoom) lands at (x, y), the same rule
// by which a pointer position picks a pixel. Only the exposed part is drawn.
class ImageControl : public QWidget {
public:
    ImageControl(TFormImageWin* owner, QWidget* parent);

    // The unzoomed 32-bit bitmap made by the rendering.
    Picture picture;
    // Display pixels per picture pixel.
    double zoom = 1.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void PaintPicture(QPainter& painter, const QRect& exposed);
    TFormImageWin* owner_;
};

// The paint box under the image control; it has the control's size.
class PaintBoxControl : public QWidget {
public:
    PaintBoxControl(TFormImageWin* owner, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TFormImageWin* owner_;
};

class TFormImageWin : public QMainWindow, public ImageWindow {
    Q_OBJECT

public:
    // Throws std::runtime_error for a null image. The window starts hidden;
    // it docks into MainDockSite when one is set.
    explicit TFormImageWin(Image* image);
    ~TFormImageWin() override;

    // ImageWindow
    void UpdateDisplay(bool recompute) override;
    void ShowAndActivate() override;
    void HideWindow() override;
    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;
    bool IsVisible() const override { return shown; }
    void CloseWindow() override;

    // Zoom from the keyboard, beside the list and the wheel. Fit takes the
    // largest size of 10 ... 100 % at which the whole picture shows in the
    // scroll box (10 % when even that is too large); the steps go through the
    // list's items, from a typed size to the nearest item that way.
    void ZoomToFit();
    void ZoomToActualSize();
    void ZoomStep(int direction);
    void ZoomIn() { ZoomStep(1); }
    void ZoomOut() { ZoomStep(-1); }
    // The keys for them (Ctrl+0, Ctrl+1, Ctrl+plus, Ctrl+minus). The main
    // window takes them for a docked window; a floating one has them itself.
    QList<QAction*> zoomActions;

    // UpdateDisplay.
    void Display(bool recompute);
    // Rendering steps of UpdateDisplay.
    void ApplyZoom();
    // Makes the picture's rows that are on view now.
    void MakeRowsOnView();
    void UpdateChannelLabels();

    // Mouse, selection and views.
    void ScrollToPixel(int x, int y);
    void SyncOthers();
    void DockInto(QTabWidget* site);
    void DockToMain();
    void EraseSelectionFrame();

    // Puts `text` in the status bar's last panel ("" clears it).
    void SetNote(const QString& text);

    // Handlers, named after control and event.
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void CheckBox4Click();
    void CheckBox5Click();
    void CheckBoxLogClick();
    void ComboBox1Change();
    void ComboBox2Change();
    void ComboBox3Change();
    void ComboBox4Change();
    void FormShow();
    void FormActivate();
    void FormDestroy();
    void FormMouseWheel(Qt::KeyboardModifiers shift, int wheelDelta, QPoint mousePos,
                        bool& handled);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void Image1MouseDown(Qt::MouseButton button, int x, int y,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void Image1MouseMove(int x, int y);
    void Image1MouseUp(Qt::MouseButton button, int x, int y);
    void Image1DblClick();
    void Image1KeyDown(int key);
    void Image1MouseLeave();
    // Prints what lies under display position (x, y) of the image control,
    // or nothing when that is outside the picture.
    void ShowReadout(int x, int y);
    void FitReadoutHeight();
    void PaintBox1Paint();
    void Timer1Timer();
    void MenuHideClick();
    void MenuUndockWindowClick();
    void MenuDockWindowClick();
    void PopMenuSelectAllClick();
    void PopMenuCopyBitmapClick();
    void PopMenuSaveBitmapClick();
    void PopMenuSaveRawClick();
    void PopMenuSaveHDRClick();
    // Asks for the size of one pixel ("0.5um", "0.5x0.6um", "dot") and gives
    // it to the image, through the workspace when the image is one of its.
    void PixelSizeClick();
    void SetImagePixelSize(const PixelSize& size);

    // The mask tool of a spectrum's window: a click on a spike adds a stop
    // spot on it, a drag sets its radius, a Shift-drag draws a ring and a
    // Ctrl-drag a wedge; a shape is selected by a click, moved or resized by
    // a drag, toggled between pass and stop by a double click and deleted by
    // the Delete key. Every edit goes to the document's mask.
    QToolButton* SpeedButton3 = nullptr;
    void SpeedButton3Click();
    bool MaskToolActive() const;
    void MaskMouseDown(int x, int y, Qt::KeyboardModifiers modifiers);
    void MaskMouseMove(int x, int y);
    void MaskMouseUp(int x, int y);
    void MaskToggleMode();
    void MaskDeleteSelected();
    // The workspace has set its filter, or another shape is selected: the
    // outlines are drawn again.
    void MaskFilterChanged();
    void PaintMask(QPainter& painter, const QRect& exposed);
    SpectrumView MaskView() const;
    enum class MaskDrag { Idle, Spot, Ring, Wedge, Shape };
    MaskDrag maskDrag = MaskDrag::Idle;
    MaskHit maskGrip;  // the shape pressed on, and where
    MaskPoint maskPressAt;
    QPoint maskPressDisplay;
    bool maskMoved = false;
    // The shape being drawn or dragged, shown until the release makes it the
    // document's.
    MaskShape maskPending;

    // Tool column.
    QFrame* Panel1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;  // scroll tool
    QToolButton* SpeedButton2 = nullptr;  // select tool
    QButtonGroup* speedButtons = nullptr;
    QLabel* Label5 = nullptr;
    QCheckBox* CheckBox5 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* ComboBox2 = nullptr;  // zoom
    QLabel* Label2 = nullptr;
    QComboBox* ComboBox3 = nullptr;    // white level
    QCheckBox* CheckBox4 = nullptr;    // "Abs."
    QCheckBox* CheckBoxLog = nullptr;  // "Log": logarithmic tone scale
    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr;  // colour space
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QLabel* Label6 = nullptr;
    QComboBox* ComboBox4 = nullptr;  // gamma
    // View.
    QScrollArea* ScrollBox1 = nullptr;
    PaintBoxControl* PaintBox1 = nullptr;
    ImageControl* Image1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* statusPanels[3] = {nullptr, nullptr, nullptr};
    // What the last command found out about the image (the round-trip
    // report of an inverse), empty otherwise.
    QLabel* notePanel = nullptr;
    QLabel* readoutPanel = nullptr;  // what lies under the pointer
    // Where the pointer was last seen over the picture, in display
    // coordinates, while it is there: a new rendering reads it again.
    std::optional<QPoint> readoutPointer;
    // Context menu.
    QMenu* PopupMenu1 = nullptr;
    QAction* MenuHide = nullptr;
    QAction* MenuUndockWindow = nullptr;
    QAction* MenuDockWindow = nullptr;
    QAction* PopMenuCopyBitmap = nullptr;
    QAction* PopMenuSaveBitmap = nullptr;
    QAction* PopMenuSaveHDR = nullptr;
    QAction* PopMenuSaveRaw = nullptr;
    QAction* MenuPixelSize = nullptr;  // in the context menu and the "Edit" menu
    // The window's own "Edit" menu, on its menu bar while it floats.
    QMenu* MenuEdit = nullptr;
    QAction* MenuCut = nullptr;
    QAction* MenuCopy = nullptr;
    QAction* MenuPaste = nullptr;
    QAction* MenuDelete = nullptr;
    QAction* MenuSelectAll = nullptr;
    // Save dialogs; each remembers the last name chosen.
    FileDialogRequest SavePictureDialog1;
    FileDialogRequest SaveDialogTIFF;
    FileDialogRequest SaveDialogHDR;
    QTimer* Timer1 = nullptr;

    // Mouse state.
    enum class DragMode { Idle, Scrolling, MovingSelection, DrawingSelection };
    DragMode dragMode = DragMode::Idle;
    int pressX = 0, pressY = 0;
    int pressPixelX = 0, pressPixelY = 0;
    int lastPixelX = 0, lastPixelY = 0;
    Rect selectionAtPress;
    Rect imageBounds;
    int blinkPhase = 0;  // 0 or 128
    // The display arrays and planes.
    DisplayRenderer renderer;
    // The renderer with every row of its planes made (rows are otherwise
    // made as they come into view).
    const DisplayRenderer& RenderedWhole();
    Image* image = nullptr;  // not owned
    double zoom = 1.0;
    QPointer<QTabWidget> dockSite;  // null while floating
    // Whether the window is shown: while docked this is its tab's visibility.
    bool shown = false;
    // Wheel turns not yet amounting to a whole notch.
    int wheelAccumulator = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildForm();
    QWidget* BuildToolColumn(QWidget* central);
    QWidget* BuildMaskToolButton(QWidget* column);
    QWidget* BuildView(QWidget* central);
    void BuildStatusBar();
    void BuildMenus();
    void ConnectHandlers();
    void SetKindControls();
    int TableIndex() const;
    // The zoom item the box's text names, or -1 for a typed value.
    int ZoomItemIndex() const;
    // Shows `text` in the zoom box and applies it as a change of the box.
    void SetZoomText(const QString& text);
    // A size being typed: the zoom in force when the typing began, to go
    // back to when what is typed is no size.
    void ZoomTyped();
    void ZoomTypingDone();
    std::optional<double> zoomBeforeTyping;
    QString lastTypedZoom;
    void BuildZoomActions();
    QPoint PixelUnderPointer(int x, int y) const;
    void PaintFrame(const Rect& r, int offset);
    void FloatAt(const QPoint& topLeft, const QSize& clientSize);
    void SetFloatingMenus(bool floating);
    void PopupClosed();
    Bitmap* ShownBitmap();
    std::string DialogFileName(FileDialogRequest& dialog, const char* extension);
};

// The image windows in being; a window takes the first free entry and keeps
// it until it is destroyed. Windows beyond the hundredth are not listed.
constexpr int kImageWinTableSize = 100;
extern TFormImageWin* ImageWins[kImageWinTableSize];

// The main window's tab area that image windows dock into; null until set.
extern QPointer<QTabWidget> MainDockSite;
void SetMainDockSite(QTabWidget* site);

// Makes images get real image windows from now on.
void InstallImageWindowFactory();

// Reads a number typed into a box: the whole text must be a finite number,
// with "." or the system's decimal separator. False when it is not.
bool ParseFloatText(const QString& text, double& value);
