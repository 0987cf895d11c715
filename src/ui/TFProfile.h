// The spectrum profile window (TFormProfile, "Spectrum profile"): how the
// power of the spectrum on view spreads over spatial frequency (radial, on
// log-log axes, with the fitted slope) and over direction (angular), per
// shown channel.
#pragma once

#include "stats/FrequencyUnits.h"
#include "stats/SpectrumProfile.h"
#include "workspace/Workspace.h"

#include <QWidget>
#include <array>

class QChart;
class QChartView;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineSeries;
class QPushButton;
class QTabWidget;

class TFormProfile : public QWidget, private WorkspaceListener {
    Q_OBJECT
public:
    // Follows the frequency image of the workspace (not owned; it may go
    // first, the window then shows nothing).
    explicit TFormProfile(Workspace* workspace, QWidget* parent = nullptr);
    ~TFormProfile() override;

    QTabWidget* PageControl1;  // "Radial", "Angular"
    QChartView* RadialView;
    QChartView* AngularView;
    QCheckBox* CheckBoxLinear;    // linear axes instead of logarithmic ones
    QDoubleSpinBox* EditFitFrom;  // the fit's range, in the frequency axis' unit
    QDoubleSpinBox* EditFitTo;
    QLabel* LabelFit;     // beta ± error per channel
    QLabel* LabelCursor;  // frequency, period and power under the pointer
    QPushButton* ButtonCopy;
    QPushButton* ButtonSaveCsv;
    QPushButton* ButtonSavePicture;

    // The spectrum on view (a complex image; anything else is ignored) and
    // its shown channels. Recomputed now when on screen, else when shown.
    void BindSpectrum(const Image* spectrum, const std::array<bool, 3>& shown);
    const Image* BoundSpectrum() const { return spectrum_; }
    const SpectrumProfile& Profile() const { return profile_; }
    bool AngularOnView() const;

    // The readout and cursor line at a frequency (radial, in the axis' unit)
    // or angle (angular).
    void ShowCursorAt(double position);
    // The unit the radial frequency axis, the fit's range and the cursor
    // read in: that of the spectrum's square pixels of known size, else dots.
    const RadialUnit& AxisUnit() const { return axisUnit_; }
    // Redraws in the new unit when the image is the spectrum shown.
    void PixelSizeChanged(const Image* image);

    void ButtonCopyClick();
    void ButtonSaveCsvClick();
    void ButtonSavePictureClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SlotChanged(const SlotEvent& event) override;
    void SlotPixelSizeChanged(SlotId /*slot*/, const Image& image) override
    {
        PixelSizeChanged(&image);
    }
    void WorkspaceClosing() override;

    QWidget* BuildControls();
    void Refresh();
    void Recompute();
    void Redraw();
    void DrawRadial();
    void DrawAngular();
    void DrawFits(QChart* chart);
    void DrawMarks(QChart* chart, const QRectF& range);
    void ShowFitText();
    QChartView* ViewOnTab() const;
    std::vector<int> ShownChannels() const;
    bool WriteFile(const std::string& path, const QByteArray& bytes);
    // The shown spectrum's pixel size; unknown without a spectrum.
    PixelSize SpectrumPixelSize() const;
    // The fit's range in cycles per dot.
    double FitFrom() const;
    double FitTo() const;

    Workspace* workspace_;
    const Image* spectrum_ = nullptr;
    std::array<bool, 3> shown_{{true, true, true}};
    bool stale_ = true;
    SpectrumProfile profile_;
    std::vector<SlopeFit> fits_;
    QLineSeries* radialCursor_ = nullptr;
    QLineSeries* angularCursor_ = nullptr;
    QRectF radialRange_, angularRange_;
    RadialUnit axisUnit_;
};

// The profile window, once the main window has made it; null before and
// after.
extern TFormProfile* FormProfile;
