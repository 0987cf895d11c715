// The "Spectrum Mask" tool window: lists the shapes of the document's mask
// with their numbers, edits them by typing, clears, inverts, loads and saves
// the mask, and finds the spectrum's peaks to notch them out. It follows the
// document: whatever sets the filter (the spectrum window's mask tool, the
// equalizer, a load) shows here.
#pragma once

#include "fft/SpectrumPeaks.h"
#include "ui/Seams.h"
#include "workspace/Workspace.h"

#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class MaskPanel : public QWidget, private WorkspaceListener {
    Q_OBJECT
public:
    explicit MaskPanel(QWidget* parent = nullptr);
    ~MaskPanel() override;

    // The document whose mask the panel shows and edits (none: nothing).
    void AttachWorkspace(Workspace* workspace);
    Workspace* AttachedWorkspace() const { return workspace_; }

    // Columns of the shape table. Those after Direction give a shape's
    // frequencies in the unit of the spectrum's known pixel size; they are
    // shown beside their columns in cycles per dot, and only where the size
    // is known.
    enum class Column {
        Kind,
        Mode,
        Fx,
        Fy,
        Radius,
        R0,
        R1,
        Angle,
        HalfWidth,
        Ax,
        Ay,
        Bx,
        By,
        Softness,
        Period,
        Direction,
        FxUnit,
        FyUnit,
        RadiusUnit,
        R0Unit,
        R1Unit,
        AxUnit,
        AyUnit,
        BxUnit,
        ByUnit,
        PeriodUnit,
        Count
    };
    static int ColumnIndex(Column c) { return int(c); }

    QTableWidget* shapeTable = nullptr;
    QLabel* problemLabel = nullptr;  // why the last edit was refused
    QPushButton* ButtonClear = nullptr;
    QPushButton* ButtonInvert = nullptr;
    QPushButton* ButtonDelete = nullptr;
    QPushButton* ButtonLoad = nullptr;
    QPushButton* ButtonSave = nullptr;
    QLineEdit* EditThreshold = nullptr;
    QPushButton* ButtonFindPeaks = nullptr;
    QPushButton* ButtonNotchAll = nullptr;
    // The peaks' columns in dots and, where the pixel size is known, in its
    // unit (see PeakListTable).
    QTableWidget* peakTable = nullptr;
    // The peaks found last, listed in peakTable.
    std::vector<SpectrumPeak> peaks;
    FileDialogRequest LoadDialog;
    FileDialogRequest SaveDialog;

    // Marks the row of the shape selected (-1: none), as the spectrum
    // window's tool selects it.
    void ShowSelection(int index);

    // Handlers.
    void ShapeTableCurrentChanged(int row);
    void ShapeTableEdited(int row, int column);
    void ButtonClearClick();
    void ButtonInvertClick();
    void ButtonDeleteClick();
    void ButtonLoadClick();
    void ButtonSaveClick();
    void ButtonFindPeaksClick();
    void ButtonNotchAllClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* BuildShapeArea();
    QWidget* BuildPeakArea();
    void FilterChanged(const SpectrumFilter& filter) override;
    void SlotChanged(const SlotEvent& event) override;
    void SlotPixelSizeChanged(SlotId /*slot*/, const Image& image) override
    {
        PixelSizeChanged(&image);
    }
    void WorkspaceClosing() override;
    void ShowShapes(const std::vector<MaskShape>& shapes);
    // Shows the columns in the unit beside the shown ones in dots, named
    // for the unit, where the size is known.
    void ShowUnitColumns(const PixelSize& size);
    void ShowPeaks();
    // Makes these shapes the document's mask; false, saying why, when they
    // make none.
    bool EditShapes(std::vector<MaskShape> shapes);
    void SayProblem(const std::string& text);
    std::vector<MaskShape> Shapes() const;
    // The document's spectrum's pixel size; unknown without one.
    PixelSize SpectrumPixelSize() const;
    void PixelSizeChanged(const Image* image);

    Workspace* workspace_ = nullptr;
    // Set while the table is filled by code, whose changes are no edits.
    bool filling_ = false;
};

// The program's mask panel, made on first use and attached to MaskWorkspace();
// shown and brought to the front.
MaskPanel* ShowMaskPanel();
// The panel, when it has been made.
MaskPanel* ExistingMaskPanel();
