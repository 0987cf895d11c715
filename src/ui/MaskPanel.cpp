/*
 * Lists the shapes of a workspace's spectrum mask in an editable table and, below it, the peaks
 * found in the spectrum, which can be turned into stop spots. The document owns the mask: a
 * handler copies the shapes, changes the copy and hands it to EditShapes, and the table is
 * refilled when FilterChanged reports the new filter. The flag filling_ is set while the tables
 * are filled, so that the panel's own writes are not taken for the user's edits. One panel exists
 * at a time, held here and made on first use.
 */
#include "ui/MaskPanel.h"

#include "fileio/AtomicFile.h"
#include "fileio/MaskFile.h"
#include "stats/FrequencyUnits.h"
#include "ui/Application.h"
#include "ui/ImageWin.h"
#include "ui/MaskTool.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

using Column = MaskPanel::Column;

// Gives each kind its own bit, so that a set of kinds fits in one unsigned: a kind with the value
// 2 gives 1u << 2 = 4.
unsigned KindBit(MaskShapeKind kind) { return 1u << unsigned(kind); }
const unsigned kSpot = KindBit(MaskShapeKind::Spot), kRing = KindBit(MaskShapeKind::Ring),
               kWedge = KindBit(MaskShapeKind::Wedge), kLattice = KindBit(MaskShapeKind::Lattice);

// A column holding one number of a shape, and the kinds that have it.
struct NumberColumn {
    Column column;
    double MaskShape::*field;
    unsigned kinds;
};

// Filling, hiding and editing of the number cells all work from this table. A kind missing from a
// row's set gets an empty read-only cell there, and the column is hidden when no listed shape has
// the field.
const NumberColumn kNumberColumns[] = {
    {Column::Fx, &MaskShape::fx, kSpot},
    {Column::Fy, &MaskShape::fy, kSpot},
    {Column::Radius, &MaskShape::radius, kSpot | kLattice},
    {Column::R0, &MaskShape::r0, kRing | kWedge},
    {Column::R1, &MaskShape::r1, kRing | kWedge},
    {Column::Angle, &MaskShape::angle, kWedge},
    {Column::HalfWidth, &MaskShape::halfWidth, kWedge},
    {Column::Ax, &MaskShape::ax, kLattice},
    {Column::Ay, &MaskShape::ay, kLattice},
    {Column::Bx, &MaskShape::bx, kLattice},
    {Column::By, &MaskShape::by, kLattice},
    {Column::Softness, &MaskShape::softness, kSpot | kRing | kWedge | kLattice},
};

// A column giving a frequency number of a shape in the pixels' unit, the
// column beside which it stands, and how the number scales.
struct UnitColumn {
    Column column;
    Column beside;
    double MaskShape::*field;
    FrequencyAxis axis;
};

// These cells are derived and read-only. Whether a shape has a value here is decided by the kinds
// of the column beside, so that column must be listed in kNumberColumns.
const UnitColumn kUnitColumns[] = {
    {Column::FxUnit, Column::Fx, &MaskShape::fx, FrequencyAxis::X},
    {Column::FyUnit, Column::Fy, &MaskShape::fy, FrequencyAxis::Y},
    {Column::RadiusUnit, Column::Radius, &MaskShape::radius, FrequencyAxis::Distance},
    {Column::R0Unit, Column::R0, &MaskShape::r0, FrequencyAxis::Distance},
    {Column::R1Unit, Column::R1, &MaskShape::r1, FrequencyAxis::Distance},
    {Column::AxUnit, Column::Ax, &MaskShape::ax, FrequencyAxis::X},
    {Column::AyUnit, Column::Ay, &MaskShape::ay, FrequencyAxis::Y},
    {Column::BxUnit, Column::Bx, &MaskShape::bx, FrequencyAxis::X},
    {Column::ByUnit, Column::By, &MaskShape::by, FrequencyAxis::Y},
};

// The headers name the fields as the mask files do; a column in the unit
// takes the name of its field with the unit after it.
const char* const kHeaders[] = {"kind",   "mode",      "fx", "fy", "radius", "r0", "r1",
                                "angle",  "halfWidth", "ax", "ay", "bx",     "by", "softness",
                                "period", "direction", "fx", "fy", "radius", "r0", "r1",
                                "ax",     "ay",        "bx", "by", "period"};
// The headers are looked up by int(Column), so they must stand in the order of the enum. This
// check catches a wrong number of headers, not a wrong order.
static_assert(sizeof(kHeaders) / sizeof(kHeaders[0]) == std::size_t(Column::Count),
              "one header per column");

const NumberColumn* NumberColumnAt(int column)
{
    // Null tells ShapeTableEdited that the column holds no editable number, as for the kind, the
    // period and the columns in the unit.
    for (const NumberColumn& c : kNumberColumns)
        if (int(c.column) == column) return &c;
    return nullptr;
}

QString NumberText(double value, const char* format = "%.6g")
{
    char text[40];
    // Six significant digits by default, so 0.123456789 shows as 0.123457. The shown text is
    // rounded, which is why an edit writes back just the one field typed and leaves the others at
    // full precision.
    std::snprintf(text, sizeof text, format, value);
    return QString::fromUtf8(text);
}

QTableWidgetItem* ReadOnlyItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// A spot's frequency as the period of the pattern it stands for, in dots,
// and the direction of its waves, in degrees.
void SpotPeriodAndDirection(const MaskShape& s, QString& period, QString& direction)
{
    // For fx = 0.03 and fy = 0.04, f is 0.05, which gives a period of 20 dots and a direction of
    // 53.13 degrees. At zero frequency there is no wave, so both texts stay empty and the division
    // by zero is avoided.
    const double f = std::hypot(s.fx, s.fy);
    period = f > 0 ? NumberText(1.0 / f, "%.4g") : QString();
    direction = f > 0 ? NumberText(std::atan2(s.fy, s.fx) * 180.0 / 3.14159265358979323846, "%.2f")
                      : QString();
}

const NumberColumn& NumberColumnOf(Column column)
{
    for (const NumberColumn& c : kNumberColumns)
        if (c.column == column) return c;
    // Reached just for a column that is not in the list; the columns named as "beside" in
    // kUnitColumns are all in it.
    return kNumberColumns[0];
}

// The row must exist already, and filling_ must be set, because setItem makes the table emit
// cellChanged. The table owns the items and deletes the ones they replace.
void FillShapeRow(QTableWidget* table, int row, const MaskShape& s, const PixelSize& size)
{
    table->setItem(row, int(Column::Kind), ReadOnlyItem(MaskShapeKindName(s.kind)));
    table->setItem(row, int(Column::Mode), new QTableWidgetItem(MaskModeName(s.mode)));
    for (const NumberColumn& c : kNumberColumns) {
        // The cell is editable just when the shape's kind has the field, so a number cannot be
        // typed into, say, the angle of a spot.
        const bool has = (c.kinds & KindBit(s.kind)) != 0;
        table->setItem(row, int(c.column),
                       has ? new QTableWidgetItem(NumberText(s.*c.field)) : ReadOnlyItem(""));
    }
    QString period, direction;
    if (s.kind == MaskShapeKind::Spot) SpotPeriodAndDirection(s, period, direction);
    table->setItem(row, int(Column::Period), ReadOnlyItem(period));
    table->setItem(row, int(Column::Direction), ReadOnlyItem(direction));
    for (const UnitColumn& u : kUnitColumns) {
        // The kinds come from the column beside, so a value and its counterpart in the unit are
        // filled or left empty together.
        const bool has = (NumberColumnOf(u.beside).kinds & KindBit(s.kind)) != 0;
        const std::string text = has ? FrequencyInUnitsText(s.*u.field, u.axis, size) : "";
        table->setItem(row, int(u.column), ReadOnlyItem(QString::fromStdString(text)));
    }
    const bool spot = s.kind == MaskShapeKind::Spot;
    table->setItem(row, int(Column::PeriodUnit),
                   ReadOnlyItem(spot ? QString::fromStdString(PeriodInUnitsText(s.fx, s.fy, size))
                                     : QString()));
}

// The columns in the unit go beside their columns in cycles per dot.
void PlaceUnitColumns(QHeaderView* header)
{
    // Moves sections on view only: the logical index stays the Column value, so the rest of the
    // code can go on using int(Column). The moved column comes from the right, so it lands exactly
    // one place after its neighbour. With fx at place 2, its unit column goes from 16 to 3 and fy
    // shifts to 4, which is why the places are looked up again for each move.
    auto place = [header](Column column, Column beside) {
        header->moveSection(header->visualIndex(int(column)), header->visualIndex(int(beside)) + 1);
    };
    for (const UnitColumn& u : kUnitColumns) place(u.column, u.beside);
    place(Column::PeriodUnit, Column::Period);
}

QTableWidget* MakeTable(QWidget* parent, const QStringList& headers)
{
    auto* table = new QTableWidget(0, headers.size(), parent);
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    return table;
}

// The reason LoadMaskFile gave, without the file name it starts with.
std::string LoadReason(const std::string& path)
{
    const std::string& error = LastFileError();
    const std::string prefix = path + ": ";
    // With the path "a.mask.json", the error "a.mask.json: bad kind" becomes "bad kind". An error
    // that does not start with the path is given whole.
    return error.compare(0, prefix.size(), prefix) == 0 ? error.substr(prefix.size()) : error;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The length is compared first, since the unsigned subtraction would wrap round for a text
    // shorter than the ending.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

std::unique_ptr<MaskPanel>& PanelHolder()
{
    // The holder is the panel's one owner. It is a local static, so it is made at the first call
    // and is empty until ShowMaskPanel fills it.
    static std::unique_ptr<MaskPanel> panel;
    return panel;
}

// Run by Qt as the application object goes down. It leaves the holder empty, so nothing remains to
// be deleted when statics are destroyed later.
void DestroyMaskPanel() { PanelHolder().reset(); }

}  // namespace

// ---------------------------------------------------------------------------

MaskPanel::MaskPanel(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setWindowTitle("Spectrum Mask");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(4);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(BuildShapeArea());
    split->addWidget(BuildPeakArea());
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    outer->addWidget(split, 1);
    // Made after both areas, so nothing that runs while they are being built may call SayProblem.
    problemLabel = new QLabel(this);
    problemLabel->setWordWrap(true);
    QPalette red = problemLabel->palette();
    red.setColor(QPalette::WindowText, QColor(190, 0, 0));
    problemLabel->setPalette(red);
    outer->addWidget(problemLabel);

    LoadDialog = {"Load mask", "Spectrum masks (*.mask.json);;All files (*)", "", ""};
    // A name typed bare gets the whole double extension.
    SaveDialog = {"Save mask", "Spectrum masks (*.mask.json)", "mask.json", "Untitled.mask.json"};
    resize(520, 400);
}

QWidget* MaskPanel::BuildShapeArea()
{
    auto* area = new QWidget(this);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    QStringList headers;
    for (const char* h : kHeaders) headers << h;
    shapeTable = MakeTable(area, headers);
    // Needs the headers in place, and is done once: later refills change texts and visibility but
    // not the order of the columns.
    PlaceUnitColumns(shapeTable->horizontalHeader());
    shapeTable->setToolTip("Positions in cycles per dot; angles in degrees; period in dots;\n"
                           "beside them in the unit of the spectrum's pixels where known.\n"
                           "Type a number or pass/stop into a cell to change a shape.");
    column->addWidget(shapeTable, 1);
    auto* buttons = new QHBoxLayout;
    ButtonClear = new QPushButton("Clear mask", area);
    ButtonInvert = new QPushButton("Invert", area);
    ButtonInvert->setToolTip("Pass what is stopped and stop what is passed");
    ButtonDelete = new QPushButton("Delete shape", area);
    ButtonLoad = new QPushButton(QString::fromUtf8("Load…"), area);
    ButtonSave = new QPushButton(QString::fromUtf8("Save…"), area);
    for (QPushButton* b : {ButtonClear, ButtonInvert, ButtonDelete, ButtonLoad, ButtonSave})
        buttons->addWidget(b);
    buttons->addStretch();
    column->addLayout(buttons);

    // The table emits cellChanged for items set by the program too. Without the test of filling_,
    // each refill would come back as a series of edits.
    connect(shapeTable, &QTableWidget::cellChanged, this, [this](int row, int col) {
        if (!filling_) ShapeTableEdited(row, col);
    });
    connect(shapeTable, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!filling_) ShapeTableCurrentChanged(row);
    });
    connect(ButtonClear, &QPushButton::clicked, this, [this] { ButtonClearClick(); });
    connect(ButtonInvert, &QPushButton::clicked, this, [this] { ButtonInvertClick(); });
    connect(ButtonDelete, &QPushButton::clicked, this, [this] { ButtonDeleteClick(); });
    connect(ButtonLoad, &QPushButton::clicked, this, [this] { ButtonLoadClick(); });
    connect(ButtonSave, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });
    return area;
}

QWidget* MaskPanel::BuildPeakArea()
{
    auto* area = new QWidget(this);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    ButtonFindPeaks = new QPushButton("Find peaks", area);
    auto* thresholdLabel = new QLabel("Threshold", area);
    // The box starts with the search's own default, so a search without typing uses the usual
    // threshold.
    EditThreshold = new QLineEdit(NumberText(PeakSearchOptions().threshold), area);
    EditThreshold->setMaximumWidth(70);
    EditThreshold->setToolTip("How many times its surroundings a peak must stand");
    ButtonNotchAll = new QPushButton("Notch all", area);
    ButtonNotchAll->setToolTip("Add a stop spot for each peak found");
    row->addWidget(ButtonFindPeaks);
    row->addWidget(thresholdLabel);
    row->addWidget(EditThreshold);
    row->addWidget(ButtonNotchAll);
    row->addStretch();
    column->addLayout(row);
    // Starts without columns; ShowPeaks, called next with no peaks yet, sets the headers.
    peakTable = MakeTable(area, {});
    ShowPeaks();
    peakTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    column->addWidget(peakTable, 1);

    connect(ButtonFindPeaks, &QPushButton::clicked, this, [this] { ButtonFindPeaksClick(); });
    connect(EditThreshold, &QLineEdit::returnPressed, this, [this] { ButtonFindPeaksClick(); });
    connect(ButtonNotchAll, &QPushButton::clicked, this, [this] { ButtonNotchAllClick(); });
    return area;
}

// Detaching takes the panel off the workspace's listeners, so the workspace does not call a
// destroyed object. The tables it refills are still alive, as child widgets are deleted later, by
// the base class.
MaskPanel::~MaskPanel() { AttachWorkspace(nullptr); }

PixelSize MaskPanel::SpectrumPixelSize() const
{
    const Image* spectrum = workspace_ ? workspace_->FrequencyImage() : nullptr;
    return spectrum ? spectrum->pixelSize : PixelSize();
}

void MaskPanel::PixelSizeChanged(const Image* image)
{
    // Other images may change their pixel size as well; the texts here depend on that of the
    // spectrum alone.
    if (!workspace_ || image != workspace_->FrequencyImage()) return;
    ShowShapes(Shapes());
    ShowPeaks();
}

void MaskPanel::AttachWorkspace(Workspace* workspace)
{
    // Kept to tell a new document from the same one attached again: the second case leaves the
    // peaks found so far. Null detaches the panel and empties the shape list.
    const Workspace* previous = workspace_;
    if (workspace_) workspace_->RemoveListener(this);
    workspace_ = workspace;
    if (workspace_) workspace_->AddListener(this);
    ShowShapes(Shapes());
    // Peaks belong to the spectrum they were found in; the list's columns
    // follow the document's.
    if (workspace != previous) peaks.clear();
    ShowPeaks();
}

std::vector<MaskShape> MaskPanel::Shapes() const
{
    // A copy, so a handler can change it freely; nothing reaches the document until EditShapes
    // sets it.
    return workspace_ ? workspace_->Filter().mask.Shapes() : std::vector<MaskShape>();
}

void MaskPanel::FilterChanged(const SpectrumFilter& filter) { ShowShapes(filter.mask.Shapes()); }

void MaskPanel::SlotChanged(const SlotEvent& event)
{
    // Peaks belong to the spectrum they were found in.
    if (event.slot != SlotId::Frequency || event.change == SlotChange::Converted) return;
    peaks.clear();
    ShowPeaks();
    // The new spectrum's pixels may have another size.
    ShowShapes(Shapes());
}

void MaskPanel::WorkspaceClosing()
{
    // Dropped before the refill, so that the pixel size and the selection are looked up as for no
    // document and the closing workspace is not asked.
    workspace_ = nullptr;
    ShowShapes({});
}

// Refills the whole table from the shapes given, row i for shape i; the edit, delete and selection
// code relies on that match. With a single ring listed, r0, r1 and softness are shown, while fx,
// radius and period are hidden.
void MaskPanel::ShowShapes(const std::vector<MaskShape>& shapes)
{
    filling_ = true;
    shapeTable->setRowCount(int(shapes.size()));
    // Only the columns of the kinds listed are shown (a spot's without any),
    // so that a list of notches is not spread over empty columns.
    unsigned kinds = shapes.empty() ? kSpot : 0u;
    const PixelSize size = SpectrumPixelSize();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        FillShapeRow(shapeTable, int(i), shapes[i], size);
        kinds |= KindBit(shapes[i].kind);
    }
    for (const NumberColumn& c : kNumberColumns)
        shapeTable->setColumnHidden(int(c.column), (c.kinds & kinds) == 0);
    for (Column c : {Column::Period, Column::Direction})
        shapeTable->setColumnHidden(int(c), (kinds & kSpot) == 0);
    // Must follow the hiding above, because a column in the unit is hidden whenever the column
    // beside it is.
    ShowUnitColumns(size);
    filling_ = false;
    // Called after filling_ is cleared, since ShowSelection sets and clears the flag itself. The
    // selected shape belongs to the mask tool's workspace, so a panel attached to another one
    // selects nothing.
    ShowSelection(workspace_ && workspace_ == MaskWorkspace() ? SelectedMaskShape() : -1);
}

// Shows the tool's selection in the table without reporting it back to the tool. An index outside
// the rows, such as -1, clears the selection.
void MaskPanel::ShowSelection(int index)
{
    filling_ = true;
    // Only that row, whatever keys are held as the tool selects it.
    QItemSelectionModel* selection = shapeTable->selectionModel();
    if (index >= 0 && index < shapeTable->rowCount()) {
        const QModelIndex first = shapeTable->model()->index(index, 0);
        // NoUpdate moves the current cell without touching the selection, which the next call then
        // sets to exactly this row.
        selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        selection->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        selection->clearSelection();
    }
    filling_ = false;
}

void MaskPanel::ShapeTableCurrentChanged(int row)
{
    // The panel's document is the one the spectrum windows draw.
    if (workspace_ && workspace_ == MaskWorkspace()) SelectMaskShape(row);
}

void MaskPanel::ShowUnitColumns(const PixelSize& size)
{
    auto show = [&](Column column, Column beside) {
        // Hidden when the pixel size is unknown, as there is no unit to convert to, or when the
        // neighbour is not on view.
        const bool hidden = !size.IsKnown() || shapeTable->isColumnHidden(int(beside));
        shapeTable->setColumnHidden(int(column), hidden);
        const std::string name = kHeaders[int(column)];
        const std::string header =
            column == Column::PeriodUnit ? LengthHeader(name, size) : FrequencyHeader(name, size);
        // The header names the unit, so it is written anew each time the pixel size may have
        // changed.
        shapeTable->horizontalHeaderItem(int(column))->setText(QString::fromStdString(header));
    };
    for (const UnitColumn& u : kUnitColumns) show(u.column, u.beside);
    show(Column::PeriodUnit, Column::Period);
}

void MaskPanel::ShowPeaks()
{
    // The columns come with the table and can differ with the pixel size, so their count and
    // headers are set before the rows at each call.
    const TextTable table = PeakListTable(peaks, SpectrumPixelSize());
    QStringList headers;
    for (const std::string& h : table.headers) headers << QString::fromStdString(h);
    peakTable->setColumnCount(headers.size());
    peakTable->setHorizontalHeaderLabels(headers);
    peakTable->setRowCount(int(table.rows.size()));
    for (std::size_t i = 0; i < table.rows.size(); ++i)
        for (std::size_t c = 0; c < table.rows[i].size(); ++c)
            peakTable->setItem(int(i), int(c),
                               ReadOnlyItem(QString::fromStdString(table.rows[i][c])));
}

void MaskPanel::SayProblem(const std::string& text)
{
    problemLabel->setText(QString::fromStdString(text));
}

// The common way for edits to reach the document. It returns false, leaving the document as it
// was, without a workspace or when the mask refuses the shapes.
bool MaskPanel::EditShapes(std::vector<MaskShape> shapes)
{
    if (!workspace_) return false;
    // Starts from the current filter, so that the settings other than the mask are kept.
    SpectrumFilter filter = workspace_->Filter();
    try {
        filter.mask = SpectrumMask(std::move(shapes));
    } catch (const std::invalid_argument& refused) {
        SayProblem(std::string("The mask cannot be used: ") + refused.what() + ".");
        // Puts the document's values back, so that the refused ones do not stay in the table.
        ShowShapes(Shapes());
        return false;
    }
    SayProblem("");
    // After success the table is not refilled here; that is left to FilterChanged.
    workspace_->SetFilter(filter, "Mask");
    return true;
}

// ------------------------------------------------------------------ handlers

void MaskPanel::ShapeTableEdited(int row, int column)
{
    std::vector<MaskShape> shapes = Shapes();
    QTableWidgetItem* item = shapeTable->item(row, column);
    if (!item || row < 0 || row >= int(shapes.size())) return;
    // Refers into the local copy, so a refusal further down simply drops the change.
    MaskShape& s = shapes[std::size_t(row)];
    const QString text = item->text().trimmed();
    // Rows count from 0 and messages from 1: row 0 is "Shape 1".
    const std::string shape = "Shape " + std::to_string(row + 1) + ": ";
    auto refuse = [&](const std::string& why) {
        SayProblem(shape + why + ".");
        ShowShapes(Shapes());
    };
    if (column == int(Column::Mode)) {
        if (text.compare("pass", Qt::CaseInsensitive) == 0)
            s.mode = MaskMode::Pass;
        else if (text.compare("stop", Qt::CaseInsensitive) == 0)
            s.mode = MaskMode::Stop;
        else
            return refuse("mode must be \"pass\" or \"stop\"");
    } else if (const NumberColumn* c = NumberColumnAt(column)) {
        double value = 0;
        if (!ParseFloatText(text, value))
            return refuse(std::string(kHeaders[column]) + " must be a number");
        s.*c->field = value;
        // The whole shape is checked, not just the number typed, as one field may be wrong only
        // beside another. Checking here, before EditShapes, lets the message name the shape.
        const std::string problem = MaskShapeProblem(s);
        if (!problem.empty()) return refuse(problem);
    } else {
        return;
    }
    EditShapes(std::move(shapes));
}

void MaskPanel::ButtonClearClick() { EditShapes({}); }

void MaskPanel::ButtonInvertClick()
{
    std::vector<MaskShape> shapes = Shapes();
    // Only the modes change; the order and geometry of the shapes stay the same.
    for (MaskShape& s : shapes) s.mode = s.mode == MaskMode::Pass ? MaskMode::Stop : MaskMode::Pass;
    EditShapes(std::move(shapes));
}

void MaskPanel::ButtonDeleteClick()
{
    std::vector<MaskShape> shapes = Shapes();
    // The rows are marked first and the rest copied, so that no index shifts during the removal:
    // with rows 0 and 2 of four selected, shapes 1 and 3 remain. With nothing selected, no edit is
    // made.
    std::vector<bool> chosen(shapes.size(), false);
    for (const QModelIndex& index : shapeTable->selectionModel()->selectedRows())
        if (index.row() < int(shapes.size())) chosen[std::size_t(index.row())] = true;
    std::vector<MaskShape> kept;
    for (std::size_t i = 0; i < shapes.size(); ++i)
        if (!chosen[i]) kept.push_back(shapes[i]);
    if (kept.size() != shapes.size()) EditShapes(std::move(kept));
}

void MaskPanel::ButtonLoadClick()
{
    if (!workspace_) return;
    const std::string chosen = RunOpenDialog(this, LoadDialog);
    if (chosen.empty()) return;
    LoadDialog.fileName = chosen;
    // The file functions take the name in the system's file name encoding, while the dialog and
    // the messages keep the name as chosen.
    const std::string path = QFile::encodeName(QString::fromStdString(chosen)).toStdString();
    SpectrumMask mask;
    if (LoadMaskFile(path, mask) != 0) {
        ShowException("Cannot open " + Quoted(chosen) + ": " + LoadReason(path) + ".");
        return;
    }
    // The loaded shapes replace the present ones rather than being added to them, and go through
    // the same path as an edit by hand.
    EditShapes(mask.Shapes());
}

void MaskPanel::ButtonSaveClick()
{
    if (!workspace_) return;
    std::string chosen = RunSaveDialog(this, SaveDialog);
    if (chosen.empty()) return;
    // A name typed without the extension gets the whole of it.
    if (!EndsWith(chosen, ".json")) chosen += kMaskFileExtension;
    SaveDialog.fileName = chosen;
    const std::string path = QFile::encodeName(QString::fromStdString(chosen)).toStdString();
    if (SaveMaskFile(path, workspace_->Filter().mask) != 0)
        ShowException("Cannot save " + Quoted(chosen) + ": " + LastFileError() + ".");
}

void MaskPanel::ButtonFindPeaksClick()
{
    const Array2D<ComplexFlt>* layer =
        workspace_ ? MaskedSpectrumLayer(workspace_->FrequencyImage()) : nullptr;
    if (!layer || layer->width <= 0) return SayProblem("There is no spectrum to search for peaks.");
    PeakSearchOptions options;
    double threshold = 0;
    // Zero and negative numbers are refused here; text that is not a finite number already fails
    // to parse. The peaks found earlier stay listed.
    if (!ParseFloatText(EditThreshold->text(), threshold) || !(threshold > 0))
        return SayProblem("The threshold must be a number above 0.");
    options.threshold = threshold;
    // A large spectrum takes a moment to search.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        peaks = FindSpectrumPeaks(*layer, options);
    } catch (...) {
        // Override cursors form a stack, so each one set needs its restore; without this one, a
        // failed search would leave the wait cursor on. The old peaks are kept, as nothing has
        // been assigned.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    ShowPeaks();
    SayProblem(peaks.empty() ? "No peak stands that far above its surroundings." : "");
}

void MaskPanel::ButtonNotchAllClick()
{
    if (peaks.empty()) ButtonFindPeaksClick();
    // Still empty when the search was refused or found nothing; the search has then said why
    // itself.
    if (peaks.empty()) return;
    std::vector<MaskShape> shapes = Shapes();
    // Only shapes drawn before this command are compared, so the new notches are not tested
    // against each other.
    const std::size_t drawn = shapes.size();
    // A peak already notched (by a spot drawn on it or on its mirror) is
    // not notched twice.
    auto notched = [&](const MaskShape& notch) {
        for (std::size_t i = 0; i < drawn; ++i) {
            const MaskShape& s = shapes[i];
            if (s.kind != MaskShapeKind::Spot || s.mode != MaskMode::Stop) continue;
            // The second distance is to the spot's mirror at (-fx, -fy). With a stop spot at (0.1,
            // 0) of radius 0.01, a notch at (-0.105, 0) lies 0.005 from the mirror and is skipped.
            if (std::hypot(notch.fx - s.fx, notch.fy - s.fy) <= s.radius ||
                std::hypot(notch.fx + s.fx, notch.fy + s.fy) <= s.radius)
                return true;
        }
        return false;
    };
    for (const MaskShape& notch : NotchShapes(peaks))
        if (!notched(notch)) shapes.push_back(notch);
    // When each peak was notched already, the document is left untouched.
    if (shapes.size() > drawn) EditShapes(std::move(shapes));
}

void MaskPanel::showEvent(QShowEvent* event)
{
    // Spontaneous events come from the window system, as when a minimised window is restored.
    // Placing the panel then would undo a move made by the user.
    if (!event->spontaneous()) PlaceToolWindow(this);
    QWidget::showEvent(event);
}

void MaskPanel::keyPressEvent(QKeyEvent* event)
{
    // A cell being edited takes its keys itself.
    if (event->key() == Qt::Key_Delete) {
        // A key press arrives here when the focused child has not used it, so Delete in the
        // threshold box still edits the text.
        ButtonDeleteClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------

MaskPanel* ShowMaskPanel()
{
    std::unique_ptr<MaskPanel>& panel = PanelHolder();
    if (!panel) {
        // Widgets must go before the application does.
        static bool cleanupRegistered = false;
        if (!cleanupRegistered) {
            // Registered once for the whole run, however often the panel is made.
            qAddPostRoutine(DestroyMaskPanel);
            cleanupRegistered = true;
        }
        panel = std::make_unique<MaskPanel>();
    }
    // Attached before being shown, and again whenever the mask tool's workspace has changed since.
    // The same workspace is not attached twice, which spares a refill.
    if (panel->AttachedWorkspace() != MaskWorkspace()) panel->AttachWorkspace(MaskWorkspace());
    panel->show();
    panel->raise();
    // The holder keeps ownership; callers must not delete the panel.
    return panel.get();
}

// Null until ShowMaskPanel has made the panel; unlike that function, this one does not create it.
MaskPanel* ExistingMaskPanel() { return PanelHolder().get(); }
