// The "Inverse FFT Equalizer" window (TForm2): a tool window that receives
// every new spectrum, shows a preview of its magnitudes under the document's
// spectrum filter, edits that filter, and transforms the spectrum back into
// the working image.
#pragma once

#include "fft/Equalizer.h"
#include "model/Array2D.h"
#include "ui/Controls.h"
#include "workspace/Workspace.h"

#include <QGroupBox>
#include <QWidget>

class GainCurvePlot;
class Image;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;
class QTabBar;
class QVBoxLayout;

class TForm2 : public QWidget, private WorkspaceListener {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // The workspace whose spectra this window receives, whose spectrum filter
    // its controls show and edit, and whose inverse command it runs (none:
    // the controls edit a filter of the window's own, and Inverse does
    // nothing).
    void AttachWorkspace(Workspace* workspace);
    Workspace* AttachedWorkspace() const { return workspace_; }

    // Controls, by their design names.
    QTabBar* TabControl1;
    QScrollArea* ScrollBox1;
    TStretchImage* Image1;
    QWidget* Panel1;
    QLabel* Label13;
    QSlider* TrackBar9;
    QGroupBox* GroupBox1;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QComboBox* ComboBox1;
    QLabel* Label8;
    QSlider* TrackBar0;
    QSlider* TrackBar1;
    QSlider* TrackBar2;
    QSlider* TrackBar3;
    QSlider* TrackBar4;
    QSlider* TrackBar5;
    QSlider* TrackBar6;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label10;
    // The gain against frequency, under the bars.
    GainCurvePlot* gainCurve;
    QPushButton* Button2;
    TRadioGroup* RadioGroup1;
    QPushButton* BitBtn1;
    QCheckBox* CheckBox4;  // "Keep fractions": the inverse's result as floats
    QProgressBar* ProgressBar1;

    // The filter the controls show (the document's), with its band gains
    // and direction angle, and the preview's settings and arrays (see the
    // equalizer arithmetic in fft/Equalizer.h).
    double bandGain[kBandCount] = {1, 1, 1, 1, 1, 1, 1};
    double brightness = 1.0;
    double directionAngle = 0.0;
    // The spectrum shown: the frequency image, whose magnitudes the preview
    // takes where it samples them, while it exists; once it is gone (spectrum_
    // null), the magnitude arrays kept of it.
    const Image* spectrum_ = nullptr;
    Array2D<float> magnitude[3];
    Array2D<float> previewData;
    Array2D<int> previewImage;

    // The gain rule the controls show.
    EqualizerSettings Settings() const { return filter_.equalizer; }
    const SpectrumFilter& ShownFilter() const { return filter_; }

    void ComputeMagnitudes(const Image& spectrum);
    // The magnitudes of the spectrum shown, as ComputeMagnitudes makes them.
    const Array2D<float>* Magnitudes();
    void UpdatePreview();
    void DrawPreview();
    // Where the preview of the spectrum goes in the scroll box's client area.
    PreviewPlacement PreviewPlace() const;

    // Takes a new frequency image (bars reset, preview, shown). It is read
    // where the preview needs it, so it must stay alive until the next
    // SetFrequencyImage or until the workspace says it is gone.
    void SetFrequencyImage(const Image* spectrum);
    // Takes the spectrum an undo or redo brings back: the filter comes back
    // with it, so nothing is reset.
    void TakeSpectrumBack(const Image* spectrum);

    // Handlers.
    void FormShow();
    void FormResize();
    void TabControl1Change();
    void TrackBar_0to6_Change();
    void TrackBar9Change();
    void RadioGroup1Click();
    void ButtonResetEQClick();
    void CheckBox123Click();
    void CheckBox4Click();
    void RadioButton12Click();
    // Typing the angle is Ongoing until the typing is done; a pick is Done.
    void ComboBox1Change(FilterEdit edit = FilterEdit::Done);
    void BitBtn1Click();

    QSlider* BandBar(int k) const;
    QCheckBox* ChannelBox(int c) const;

signals:
    // Emitted each time the preview has been drawn.
    void PreviewDrawn();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildPreview();
    QWidget* BuildPanel();
    void BuildBrightness(QVBoxLayout* panel);
    void BuildEqualizer(QVBoxLayout* panel);
    void BuildBandBars(QVBoxLayout* eq);
    void BuildInverseRow(QVBoxLayout* panel);
    void ConnectHandlers();
    void SlotChanged(const SlotEvent& event) override;
    void FilterChanged(const SpectrumFilter& filter) override;
    void SlotPixelSizeChanged(SlotId slot, const Image& image) override;
    void WorkspaceClosing() override;
    // A change made in the controls goes to the document as a step named
    // `stepName`, which has the window show it; without a document the window
    // shows it at once. A bar's drag and the typing of an angle go on as
    // one step until the drag ends or the typing is done.
    void EditFilter(const SpectrumFilter& filter, const char* stepName,
                    FilterEdit edit = FilterEdit::Done);
    void EndOngoingEdit();
    bool editOngoing_ = false;
    bool resettingBars_ = false;
    // Shows a filter in the controls (without their handlers running), the
    // gain curve and the preview.
    void ShowFilter(const SpectrumFilter& filter);
    // The window the "divide out" item divides out.
    WindowChoice DividedWindow() const;
    void ShowFilterInControls(const SpectrumFilter& filter);

    Workspace* workspace_ = nullptr;
    SpectrumFilter filter_;
};

// The program's equalizer window, while one exists.
extern TForm2* Form2;

// Progress of the inverse transform in the equalizer's progress bar.
void EqualizerProgress(int percent);
