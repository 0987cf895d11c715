// The main window (TForm1, captioned with the version): the two image slots (working image and
// spectrum), the transform panel, the tab area image windows dock into, and the menus that lead to
// every command; and the version box.
#pragma once

#include "model/Array2D.h"
#include "model/Image.h"
#include "workspace/Workspace.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class TFormImageWin;
class TRadioGroup;
class TStretchImage;
class Picture;

// The open dialog's filter as the form stores it: description|patterns pairs.
extern const char* const kOpenPictureFilter;
// The same filter in the form a Qt file dialog reads ("desc (*.a *.b);;...").
std::string QtFileFilter(const std::string& storedFilter);

class TForm1 : public QMainWindow, private WorkspaceListener {
    Q_OBJECT
    // The document this window shows: made first, so the slots below can
    // refer to it.
    std::unique_ptr<Workspace> workspace_;

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    Workspace& workspace() const { return *workspace_; }

    // The workspace's image slots, read-only. The working image is an
    // IntImage or an Int3chImage (an FltImage or a Flt3chImage from a float
    // file), the frequency image a CmplxImage or a Cmplx3chImage; each owns
    // its window.
    const std::unique_ptr<Image>& workImage;
    const std::unique_ptr<Image>& freqImage;

    // Controls, by their design names.
    QWidget* Panel1;
    QPushButton* BitBtn1;
    QProgressBar* ProgressBar1;
    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLabel* Label5;
    QComboBox* ComboBox1;
    QLabel* Label6;
    QComboBox* ComboBox2;
    TRadioGroup* RadioGroup1;
    // Under the group's "other:" item: the windows beyond the first two, and
    // the number of those that take one.
    QComboBox* ComboBoxWindow;
    QLineEdit* EditWindowParameter;
    TRadioGroup* RadioGroupDetrend;
    QTabWidget* PageControl1;
    TStretchImage* Image1;  // hidden; holds the built-in sample picture
    QTimer* Timer1;

    // Menu items.
    QAction* MenuOpenImage;
    QAction* MenuSave;  // the active window's full-precision save
    QAction* MenuExit;
    QAction* MenuAutocorrelation;
    QAction* MenuCorrelateWith;
    QAction* MenuAlignTo;
    QAction* MenuConvolveWith;
    QAction* MenuDeconvolveWith;
    QAction* MenuSaveImageAsBMP;
    QAction* MenuSaveImageAsTIFF;
    QAction* MenuSaveFrequencyAsTIFF;
    QAction* MenuUndo;  // "Undo NAME", Ctrl+Z
    QAction* MenuRedo;  // "Redo NAME", Ctrl+Shift+Z and Ctrl+Y
    QAction* MenuCopy;
    QAction* MenuPaste;
    QAction* MenuSelectAll;
    QAction* MenuHistory;  // how much the history keeps, and its limit
    QAction* MenuForwardtransform;
    QAction* MenuInversetransform;
    QAction* MenuYCrCbtoRGB;
    QAction* MenuRGBtoYCrCb;
    QAction* MenuToGrayscale;
    QAction* MenuImageWin;
    QAction* MenuFrequencyWin;
    QAction* MenuEqualizerWin;
    QAction* MenuMaskWin;
    QAction* MenuPixelWin;
    QAction* MenuHistogramWin;
    QAction* MenuHelp;  // the tour and the keys
    QAction* MenuProfileWin;
    QAction* MenuAbout;

    // Slots (the workspace's): an image of the asked kind already there is
    // kept with its data and window; otherwise the old image and its window
    // go and a new empty image with a new window takes the slot.
    IntImage* UseIntImage();
    Int3chImage* UseInt3chImage();
    CmplxImage* UseCmplxFrequency();
    Cmplx3chImage* UseCmplx3chFrequency();
    // Present freshly filled slots: display settings reset, everything
    // selected, window shown and redrawn.
    void FinishImage(const std::string& description);
    void FinishFrequency(const std::string& description);

    // Opening: TIFF files with integer or complex samples go to their slot,
    // every other picture becomes a three-channel working image. A file that
    // cannot be read throws, and no slot changes.
    void OpenImageFile(const std::string& fileName);
    void ShowSampleImage();

    // Transform panel.
    void UpdateEstimate();
    void FillSizeChoices(QComboBox* box, int current, int limit, int other);
    static double EstimateSeconds(int a, int b);
    void ApplyWindow(const Array2D<int>& channel, Array2D<ComplexFlt>& out);
    // The window the "Window function" group chooses; false with the reason
    // in `why` when its number is not one the window takes.
    bool ChosenWindow(WindowChoice& window, std::string& why) const;
    // Shows `window` in the group.
    void ShowWindow(const WindowChoice& window);
    // Where the inverse command shows its progress (by default this window's
    // progress bar).
    void SetInverseProgressBar(QProgressBar* bar);

    // Handlers.
    void BitBtn1Click();
    void BuildOtherWindows();
    void MenuInversetransformClick();
    void ComboBox1Change();
    void ComboBox2Change();
    void ComboBox12Exit();
    void Timer1Timer();
    void MenuOpenImageClick();
    void MenuPasteClick();
    void MenuUndoClick();
    void MenuRedoClick();
    void MenuHistoryClick();
    void MenuCopyClick();
    void MenuSelectAllClick();
    void MenuYCrCbtoRGBClick();
    void MenuRGBtoYCrCbClick();
    void MenuToGrayscaleClick();
    void MenuAboutClick();
    void MenuHelpClick();
    void MenuSaveClick();
    void MenuExitClick();
    void MenuImageWinClick();
    void MenuFrequencyWinClick();
    void MenuPixelWinClick();
    void MenuHistogramWinClick();
    void MenuProfileWinClick();  // made on first use, a child of this window
    void MenuEqualizerWinClick();
    void MenuMaskWinClick();
    void MenuSaveImageAsBMPClick();
    void MenuSaveImageAsTIFFClick();
    void MenuSaveFrequencyAsTIFFClick();
    void MenuAutocorrelationClick();
    void MenuCorrelateWithClick();
    void MenuAlignToClick();
    void MenuConvolveWithClick();
    void MenuDeconvolveWithClick();
    void FormClose();
    void FormDestroy() {}
    void FormMouseWheel(Qt::KeyboardModifiers shift, QPoint mousePos, int wheelDelta,
                        bool& handled);
    // Dropped files: only the first is opened.
    void WMDropFiles(const QStringList& fileNames);

    // The image window on the active tab, or null.
    TFormImageWin* ActivePageImageWin() const;

signals:
    // The window has closed and its images are gone; the program ends.
    void Closed();
    // "Inverse FFT Equalizer" was chosen from the Window menu.
    void EqualizerWindowRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QProgressBar> inverseBar_;
    void SlotChanged(const SlotEvent& event) override;
    void InverseWindowApplied(const WindowChoice& window) override;
    void FilterChanged(const SpectrumFilter& filter) override;
    void HistoryChanged() override;
    void UpdateHistoryItems();
    // Asks before results that were never saved in these slots go (saving
    // them when the user says so); true when they may go.
    bool MayLoseResults(bool working, bool spectrum);
    bool SaveResult(SlotId slot);
    // The slot a file opened now would go to.
    static SlotId SlotOfFile(const std::string& fileName);
    // Opens a file the user chose, asking first when it would take the place
    // of a working image never saved that could not be brought back.
    void OpenChosenFile(const std::string& fileName);
    void RoundTripMeasured(const RoundTripReport& report) override;
    void TakePicture(const Picture& picture, const std::string& description,
                     const std::string& stepName);
    void BuildPanel();
    void BuildMenu();
    void AddZoomKeys();
    // Asks for the second picture of a two-picture command and runs `command`
    // on it; nothing happens when the user cancels, a failure is shown.
    void WithSecondPicture(const char* title,
                           const std::function<void(const SecondPicture&)>& command);
    QDialog* helpBox_ = nullptr;  // made on first use
    void ApplySizeText(QComboBox* box, bool width);
    static bool HasFocus(const QComboBox* box);
};

// Start-up with the command line: the first argument after the program name
// is opened; without one the sample picture becomes the working image.
void OpenStartupImage(TForm1& form, const QStringList& arguments);

// The forward command's progress in the main window's progress bar.
void ProgressToBar(int percent);

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Comments;
    class QPlainTextEdit* Memo1;
    QPushButton* OKButton;

protected:
    void showEvent(QShowEvent* event) override;
};

// The program's windows, while they exist.
extern TForm1* Form1;
extern TAboutBox* AboutBox;
