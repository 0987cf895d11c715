// The spectrum mask drawn with the spectrum window's mouse tool and listed,
// edited, loaded and saved in the mask panel; both edit the document's mask.
#include "ui/MaskTool.h"
#include "fileio/TempFolder.h"
#include "ui/Application.h"
#include "ui/ImageWin.h"
#include "ui/MaskPanel.h"
#include "ui/Seams.h"
#include "workspace/Workspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kW = 64, kH = 48;
// The spike of the test spectrum and its mirror through zero frequency, each
// with a weaker neighbour to the right of the spike (left of the mirror), so
// that its top lies between samples.
constexpr int kSpikeX = 40, kSpikeY = 14;

class MaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindowFactory();
        SetExceptionDisplay([this](const std::string& message) { shownErrors.push_back(message); });
        SetMaskWorkspace(&workspace);
    }
    void TearDown() override
    {
        SetMaskWorkspace(nullptr);
        SetExceptionDisplay(nullptr);
        SetOpenDialogHook(nullptr);
        SetSaveDialogHook(nullptr);
        workspace.Clear();
        SetImageWindowFactory(nullptr);
    }

    // A spectrum with one spike in the frequency slot, its window shown.
    TFormImageWin* PutSpectrum()
    {
        CmplxImage* f = workspace.UseCmplxFrequency();
        f->Resize(kW, kH);
        f->layer[0] = ComplexFlt(1.0f, 0.0f);
        f->layer[0][kSpikeY][kSpikeX] = f->layer[0][kH - kSpikeY][kW - kSpikeX] = 1000.0f;
        f->layer[0][kSpikeY][kSpikeX + 1] = f->layer[0][kH - kSpikeY][kW - kSpikeX - 1] = 500.0f;
        workspace.FinishFrequency("spectrum");
        auto* win = dynamic_cast<TFormImageWin*>(f->imageWin.get());
        win->resize(400, 300);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(win));
        QTest::mouseClick(win->SpeedButton3, Qt::LeftButton);
        EXPECT_TRUE(win->MaskToolActive());
        return win;
    }

    const std::vector<MaskShape>& Shapes() const { return workspace.Filter().mask.Shapes(); }

    void SetShapes(std::vector<MaskShape> shapes)
    {
        SpectrumFilter filter = workspace.Filter();
        filter.mask = SpectrumMask(std::move(shapes));
        workspace.SetFilter(filter);
    }

    Workspace workspace;
    std::vector<std::string> shownErrors;
};

void Click(TFormImageWin* win, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    win->Image1MouseDown(Qt::LeftButton, at.x(), at.y(), modifiers);
    win->Image1MouseUp(Qt::LeftButton, at.x(), at.y());
}

void Drag(TFormImageWin* win, QPoint from, QPoint to,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    win->Image1MouseDown(Qt::LeftButton, from.x(), from.y(), modifiers);
    win->Image1MouseMove((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
    win->Image1MouseMove(to.x(), to.y());
    win->Image1MouseUp(Qt::LeftButton, to.x(), to.y());
}

// Display pixels (at zoom 1) of frequency f: the sample's left or top edge.
QPoint At(double fx, double fy)
{
    return {int(std::floor(fx * kW + kW / 2 + 0.5)), int(std::floor(fy * kH + kH / 2 + 0.5))};
}

MaskShape Spot(double fx, double fy, double radius, MaskMode mode = MaskMode::Stop)
{
    MaskShape s;
    s.fx = fx;
    s.fy = fy;
    s.radius = radius;
    s.mode = mode;
    return s;
}

enum class Tint { Red, Green };

// How many pixels of the window's picture are tinted: the spectrum is grey,
// so those are outlines.
int OutlinePixels(TFormImageWin* win, Tint tint)
{
    const QImage shot = win->Image1->grab().toImage();
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            const int main = tint == Tint::Red ? c.red() : c.green();
            const int other =
                tint == Tint::Red ? std::max(c.green(), c.blue()) : std::max(c.red(), c.blue());
            n += main > other + 60;
        }
    return n;
}

}  // namespace

// A click beside the spike puts a stop spot on its top, between samples; a
// drag from its middle moves it, one from its edge sets its radius, a double
// click makes it pass, and Delete takes it away.
TEST_F(MaskTest, TheMouseToolAddsMovesResizesTogglesAndDeletesASpot)
{
    TFormImageWin* win = PutSpectrum();
    Click(win, {kSpikeX + 2, kSpikeY + 2});
    ASSERT_EQ(Shapes().size(), 1u);
    const MaskShape added = Shapes()[0];
    EXPECT_EQ(added.kind, MaskShapeKind::Spot);
    EXPECT_EQ(added.mode, MaskMode::Stop);
    // The parabola through the logarithms of 1, 1000 and 500 peaks 0.41
    // samples right of the spike.
    EXPECT_NEAR(added.fx * kW, kSpikeX - kW / 2 + 0.41, 0.01);
    EXPECT_NEAR(added.fy * kH, kSpikeY - kH / 2, 1e-9);
    EXPECT_GT(added.radius, 0.0);
    // The new spot is the one selected, in the panel too.
    EXPECT_EQ(SelectedMaskShape(), 0);
    ASSERT_TRUE(ExistingMaskPanel());
    EXPECT_TRUE(ExistingMaskPanel()->shapeTable->selectionModel()->isRowSelected(0, {}));

    const QPoint centre = At(added.fx, added.fy);
    Drag(win, centre, centre + QPoint(5, 3));
    ASSERT_EQ(Shapes().size(), 1u);
    EXPECT_NEAR(Shapes()[0].fx, added.fx + 5.0 / kW, 1e-9);
    EXPECT_NEAR(Shapes()[0].fy, added.fy + 3.0 / kH, 1e-9);
    EXPECT_EQ(Shapes()[0].radius, added.radius);

    // Its mirror's edge, and beyond it to the left: the radius grows.
    const QPoint mirror = At(-Shapes()[0].fx, -Shapes()[0].fy);
    Drag(win, mirror + QPoint(-5, 0), mirror + QPoint(-13, 0));
    ASSERT_EQ(Shapes().size(), 1u);
    EXPECT_NEAR(Shapes()[0].radius, 13.0 / kW, 1.0 / kW);
    EXPECT_NEAR(Shapes()[0].fx, added.fx + 5.0 / kW, 1e-9);

    Click(win, At(Shapes()[0].fx, Shapes()[0].fy));
    win->Image1DblClick();
    EXPECT_EQ(Shapes()[0].mode, MaskMode::Pass);

    QTest::keyClick(win->Image1, Qt::Key_Delete);
    EXPECT_TRUE(Shapes().empty());
    EXPECT_TRUE(shownErrors.empty());
}

// Every edit is one step named "Mask", a drag too however far it goes; an
// undo takes it back in the outlines, the panel and the selection.
TEST_F(MaskTest, AShapeDragIsOneStepThatAnUndoTakesBackEverywhere)
{
    TFormImageWin* win = PutSpectrum();
    Click(win, {kSpikeX + 2, kSpikeY + 2});
    ASSERT_EQ(Shapes().size(), 1u);
    const MaskShape added = Shapes()[0];
    EXPECT_EQ(workspace.UndoName(), "Mask");
    const std::size_t steps = workspace.HistorySteps();
    const QPoint centre = At(added.fx, added.fy);
    Drag(win, centre, centre + QPoint(9, 6));
    EXPECT_EQ(workspace.HistorySteps(), steps + 1);
    EXPECT_EQ(workspace.UndoName(), "Mask");

    MaskPanel* panel = ExistingMaskPanel();
    ASSERT_TRUE(panel);
    const int fx = MaskPanel::ColumnIndex(MaskPanel::Column::Fx);
    const QString moved = panel->shapeTable->item(0, fx)->text();
    ASSERT_TRUE(workspace.Undo());
    ASSERT_EQ(Shapes().size(), 1u);
    EXPECT_EQ(Shapes()[0].fx, added.fx);
    EXPECT_EQ(Shapes()[0].fy, added.fy);
    EXPECT_NE(panel->shapeTable->item(0, fx)->text(), moved);
    ASSERT_TRUE(workspace.Undo());
    EXPECT_EQ(panel->shapeTable->rowCount(), 0);
    EXPECT_EQ(SelectedMaskShape(), -1);
    EXPECT_EQ(OutlinePixels(win, Tint::Red), 0);
    ASSERT_TRUE(workspace.Redo());
    EXPECT_EQ(panel->shapeTable->rowCount(), 1);
    EXPECT_GT(OutlinePixels(win, Tint::Red), 0);
}

// Shift draws a ring between the distances of press and release, Ctrl a
// wedge spanning their directions; a click with either adds nothing.
TEST_F(MaskTest, ModifierDragsDrawRingsAndWedges)
{
    TFormImageWin* win = PutSpectrum();
    Click(win, At(0.125, 0.0), Qt::ShiftModifier);
    Click(win, At(0.125, 0.0), Qt::ControlModifier);
    EXPECT_TRUE(Shapes().empty());

    // Through the widget, so that the event carries the modifier.
    QTest::mousePress(win->Image1, Qt::LeftButton, Qt::ShiftModifier, At(0.125, 0.0));
    QTest::mouseMove(win->Image1, At(0.25, 0.0));
    QTest::mouseRelease(win->Image1, Qt::LeftButton, Qt::ShiftModifier, At(0.25, 0.0));
    ASSERT_EQ(Shapes().size(), 1u);
    EXPECT_EQ(Shapes()[0].kind, MaskShapeKind::Ring);
    EXPECT_NEAR(Shapes()[0].r0, 0.125, 1.0 / kW);
    EXPECT_NEAR(Shapes()[0].r1, 0.25, 1.0 / kW);

    // Shift held as a ring is drawn after another shape does not extend the
    // panel's selection: the new ring alone is selected.
    Click(win, At(-0.4, -0.4));
    QTest::mousePress(win->Image1, Qt::LeftButton, Qt::ShiftModifier, At(0.4, 0.0));
    QTest::mouseMove(win->Image1, At(0.48, 0.0));
    QTest::mouseRelease(win->Image1, Qt::LeftButton, Qt::ShiftModifier, At(0.48, 0.0));
    ASSERT_EQ(Shapes().size(), 3u);
    EXPECT_EQ(SelectedMaskShape(), 2);
    EXPECT_EQ(ExistingMaskPanel()->shapeTable->selectionModel()->selectedRows().size(), 1);
    SetShapes({Shapes()[0]});

    // Dragging the ring's outer edge out resizes it.
    Drag(win, At(0.25, 0.0), At(0.375, 0.0));
    EXPECT_NEAR(Shapes()[0].r1, 0.375, 1.0 / kW);
    EXPECT_NEAR(Shapes()[0].r0, 0.125, 1.0 / kW);

    // From straight right to straight down (fy counts downward).
    Drag(win, At(0.125, 0.0), At(0.0, 0.3), Qt::ControlModifier);
    ASSERT_EQ(Shapes().size(), 2u);
    const MaskShape& wedge = Shapes()[1];
    EXPECT_EQ(wedge.kind, MaskShapeKind::Wedge);
    EXPECT_NEAR(wedge.angle, 45.0, 3.0);
    EXPECT_NEAR(wedge.halfWidth, 45.0, 3.0);
    EXPECT_NEAR(wedge.r0, 0.125, 1.0 / kW);
    EXPECT_NEAR(wedge.r1, 0.3, 1.0 / kH);
}

// Outlines set through the document show at a large and a small zoom and on
// the logarithmic view, in the colour of their mode.
TEST_F(MaskTest, OutlinesFollowTheDocumentAtEveryZoom)
{
    TFormImageWin* win = PutSpectrum();
    EXPECT_EQ(OutlinePixels(win, Tint::Red), 0);
    SetShapes({Spot(0.125, -0.2, 0.05)});
    struct {
        const char* zoom;
        bool log;
    } const views[] = {{"100", false}, {"400", false}, {"25", true}};
    for (const auto& v : views) {
        win->ComboBox2->setCurrentText(v.zoom);
        win->ComboBox2Change();
        win->CheckBoxLog->setChecked(v.log);
        win->CheckBoxLogClick();
        EXPECT_GT(OutlinePixels(win, Tint::Red), 8) << v.zoom;
    }
    SetShapes({Spot(0.125, -0.2, 0.05, MaskMode::Pass)});
    EXPECT_EQ(OutlinePixels(win, Tint::Red), 0);
    EXPECT_GT(OutlinePixels(win, Tint::Green), 8);
}

// The panel lists a mask set through the document with its numbers; a typed
// value goes back to the document, and a bad one is refused with its reason.
TEST_F(MaskTest, ThePanelShowsTheMaskAndSendsTypedEditsBack)
{
    MaskPanel panel;
    panel.AttachWorkspace(&workspace);
    MaskShape ring;
    ring.kind = MaskShapeKind::Ring;
    ring.r0 = 0.2;
    ring.r1 = 0.3;
    ring.softness = 0.01;
    SetShapes({Spot(0.125, 0.0, 0.01), ring});
    QTableWidget* table = panel.shapeTable;
    auto cell = [&](int row, MaskPanel::Column c) {
        return table->item(row, MaskPanel::ColumnIndex(c))->text().toStdString();
    };
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(cell(0, MaskPanel::Column::Kind), "spot");
    EXPECT_EQ(cell(0, MaskPanel::Column::Fx), "0.125");
    EXPECT_EQ(cell(0, MaskPanel::Column::Period), "8");
    EXPECT_EQ(cell(0, MaskPanel::Column::Direction), "0.00");
    EXPECT_EQ(cell(0, MaskPanel::Column::R0), "");
    EXPECT_EQ(cell(1, MaskPanel::Column::Kind), "ring");
    EXPECT_EQ(cell(1, MaskPanel::Column::R1), "0.3");
    EXPECT_EQ(cell(1, MaskPanel::Column::Mode), "stop");

    auto type = [&](int row, MaskPanel::Column c, const char* text) {
        table->item(row, MaskPanel::ColumnIndex(c))->setText(text);
    };
    type(0, MaskPanel::Column::Radius, "0.05");
    type(1, MaskPanel::Column::Mode, "pass");
    EXPECT_EQ(Shapes()[0].radius, 0.05);
    EXPECT_EQ(Shapes()[1].mode, MaskMode::Pass);
    EXPECT_TRUE(panel.problemLabel->text().isEmpty());

    const struct {
        int row;
        MaskPanel::Column column;
        const char* text;
        const char* reason;
    } refused[] = {
        {0, MaskPanel::Column::Radius, "-1", "Shape 1: radius is negative."},
        {0, MaskPanel::Column::Fy, "north", "Shape 1: fy must be a number."},
        {1, MaskPanel::Column::R0, "0.4", "Shape 2: r1 is less than r0."},
        {1, MaskPanel::Column::Mode, "maybe", "Shape 2: mode must be \"pass\" or \"stop\"."},
    };
    for (const auto& r : refused) {
        type(r.row, r.column, r.text);
        EXPECT_EQ(panel.problemLabel->text().toStdString(), r.reason);
        EXPECT_EQ(Shapes()[0].radius, 0.05);
        EXPECT_EQ(Shapes()[1].r0, 0.2);
        EXPECT_EQ(Shapes()[1].mode, MaskMode::Pass);
        // The cell reads what the document holds again.
        EXPECT_NE(table->item(r.row, MaskPanel::ColumnIndex(r.column))->text(), r.text);
    }

    // A row chosen in the panel is the shape selected on the spectrum.
    table->setCurrentCell(1, 0);
    EXPECT_EQ(SelectedMaskShape(), 1);

    panel.ButtonInvertClick();
    EXPECT_EQ(Shapes()[0].mode, MaskMode::Pass);
    EXPECT_EQ(Shapes()[1].mode, MaskMode::Stop);
    panel.ButtonClearClick();
    EXPECT_TRUE(Shapes().empty());
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(SelectedMaskShape(), -1);
}

// A saved mask loads back as it was; a malformed file or a failed save says
// why in the one wording of each, and the mask stays as it was.
TEST_F(MaskTest, ThePanelLoadsAndSavesMaskFiles)
{
    TempFolder folder;
    MaskPanel panel;
    panel.AttachWorkspace(&workspace);
    const std::vector<MaskShape> drawn = {Spot(0.1, -0.05, 0.02), Spot(0.3, 0.2, 0.01)};
    SetShapes(drawn);

    std::string chosen = folder.Path("notches");
    SetSaveDialogHook([&](const FileDialogRequest&) { return chosen; });
    panel.ButtonSaveClick();
    EXPECT_TRUE(shownErrors.empty());
    const std::string saved = folder.Path("notches.mask.json");
    panel.ButtonClearClick();

    SetOpenDialogHook([&](const FileDialogRequest&) { return chosen; });
    chosen = saved;
    panel.ButtonLoadClick();
    ASSERT_EQ(Shapes().size(), 2u);
    EXPECT_EQ(Shapes()[1].fx, 0.3);
    EXPECT_EQ(Shapes()[0].radius, 0.02);

    chosen = folder.Path("bad.mask.json");
    std::ofstream(chosen) << R"({"ondelle-mask": 1, "shapes": [{"kind": "blob"}]})";
    panel.ButtonLoadClick();
    ASSERT_EQ(shownErrors.size(), 1u);
    EXPECT_EQ(shownErrors[0].rfind("Cannot open \"" + chosen + "\": ", 0), 0u) << shownErrors[0];
    EXPECT_NE(shownErrors[0].find("blob"), std::string::npos) << shownErrors[0];
    EXPECT_EQ(Shapes().size(), 2u);

    chosen = folder.Path("missing/notches.mask.json");
    panel.ButtonSaveClick();
    ASSERT_EQ(shownErrors.size(), 2u);
    EXPECT_EQ(shownErrors[1].rfind("Cannot save \"" + chosen + "\": ", 0), 0u) << shownErrors[1];
    EXPECT_EQ(shownErrors[1].back(), '.');
}

// "Find peaks" lists the spike once for its mirrored pair, and "Notch all"
// adds a stop spot on it to the shapes already there, once.
TEST_F(MaskTest, ThePanelFindsPeaksAndNotchesThem)
{
    MaskPanel panel;
    panel.AttachWorkspace(&workspace);
    panel.ButtonFindPeaksClick();
    EXPECT_FALSE(panel.problemLabel->text().isEmpty());
    PutSpectrum();
    SetShapes({Spot(-0.3, 0.3, 0.01)});
    panel.EditThreshold->setText("0");
    panel.ButtonFindPeaksClick();
    EXPECT_EQ(panel.peakTable->rowCount(), 0);
    EXPECT_FALSE(panel.problemLabel->text().isEmpty());
    panel.EditThreshold->setText("20");
    panel.ButtonFindPeaksClick();
    ASSERT_EQ(panel.peakTable->rowCount(), 1);
    panel.ButtonNotchAllClick();
    ASSERT_EQ(Shapes().size(), 2u);
    EXPECT_NEAR(std::abs(Shapes()[1].fx * kW), kSpikeX - kW / 2 + 0.41, 0.01);
    EXPECT_EQ(Shapes()[1].mode, MaskMode::Stop);
    // Notched already: nothing more.
    panel.ButtonNotchAllClick();
    EXPECT_EQ(Shapes().size(), 2u);
}

// A pixel size set in the spectrum's window gives the shapes' and the
// peaks' frequencies in its unit, beside their columns in cycles per dot;
// back to dot, those columns go.
TEST_F(MaskTest, ThePanelGivesFrequenciesInTheUnitOfAKnownPixelSize)
{
    using Column = MaskPanel::Column;
    MaskPanel panel;
    panel.AttachWorkspace(&workspace);
    TFormImageWin* win = PutSpectrum();
    SetShapes({Spot(0.125, 0, 0.01)});
    QTableWidget* table = panel.shapeTable;
    auto hidden = [&](Column c) { return table->isColumnHidden(MaskPanel::ColumnIndex(c)); };
    auto cell = [&](Column c) {
        return table->item(0, MaskPanel::ColumnIndex(c))->text().toStdString();
    };
    auto peakHeaders = [&] {
        QStringList headers;
        for (int c = 0; c < panel.peakTable->columnCount(); ++c)
            headers << panel.peakTable->horizontalHeaderItem(c)->text();
        return headers;
    };
    panel.ButtonFindPeaksClick();
    ASSERT_EQ(panel.peakTable->rowCount(), 1);
    EXPECT_EQ(peakHeaders().size(), 7);
    EXPECT_TRUE(hidden(Column::FxUnit));

    win->SetImagePixelSize({0.5, 0.5, LengthUnit::Micrometre});
    for (Column c : {Column::FxUnit, Column::FyUnit, Column::RadiusUnit, Column::PeriodUnit})
        EXPECT_FALSE(hidden(c)) << int(c);
    EXPECT_TRUE(hidden(Column::R0Unit));  // no ring in the mask
    EXPECT_EQ(table->horizontalHeaderItem(MaskPanel::ColumnIndex(Column::FxUnit))->text(),
              QString::fromUtf8("fx (cycle/µm)"));
    EXPECT_EQ(table->horizontalHeader()->visualIndex(MaskPanel::ColumnIndex(Column::FxUnit)),
              table->horizontalHeader()->visualIndex(MaskPanel::ColumnIndex(Column::Fx)) + 1);
    EXPECT_EQ(cell(Column::FxUnit), "0.25");
    EXPECT_EQ(cell(Column::RadiusUnit), "0.02");
    EXPECT_EQ(cell(Column::PeriodUnit), "4");
    // The peaks found before are listed again in the unit.
    const QStringList headers = peakHeaders();
    EXPECT_EQ(headers.indexOf(QString::fromUtf8("fx (cycle/µm)")), headers.indexOf("fx") + 2);
    EXPECT_TRUE(headers.contains(QString::fromUtf8("period (µm)")));
    const int fxUnit = int(headers.indexOf(QString::fromUtf8("fx (cycle/µm)")));
    ASSERT_GE(fxUnit, 0);
    EXPECT_NEAR(panel.peakTable->item(0, fxUnit)->text().toDouble(), panel.peaks[0].fx / 0.5, 1e-6);

    // A panel opened on the document names the unit before any search.
    MaskPanel fresh;
    fresh.AttachWorkspace(&workspace);
    EXPECT_EQ(fresh.peakTable->columnCount(), headers.size());
    EXPECT_EQ(fresh.peakTable->rowCount(), 0);

    win->SetImagePixelSize(PixelSize());
    EXPECT_TRUE(hidden(Column::FxUnit));
    EXPECT_EQ(peakHeaders().size(), 7);
}
