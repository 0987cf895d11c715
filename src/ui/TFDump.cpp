// The pixel viewer (TFormDump), the "Pixel values" tool window.
#include "ui/TFDump.h"

#include "model/Image.h"
#include "platform/Bitmap.h"
#include "ui/Application.h"
#include "ui/StringGrid.h"
#include "ui/ToolWindows.h"
#include "ui/WindowPlacement.h"
#include "workspace/Workspace.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>

// Starts null, and the constructor does not set it.
TFormDump* FormDump = nullptr;

namespace {
const QColor kSilver(192, 192, 192);
// Holds a cell's three lines of text, drawn 0, 10 and 20 pixels below its top.
constexpr int kRowHeight = 33;
constexpr int kUnboundCells = 257;  // grid size before any image is bound

// Makes a hidden list; BindImage shows the one that suits the image's samples.
QComboBox* MakeFormatList(QWidget* parent, const QStringList& items)
{
    auto* box = new QComboBox(parent);
    box->addItems(items);
    box->setCurrentIndex(0);
    box->setVisible(false);
    return box;
}
}  // namespace

// Builds the panel of controls above the grid and connects both to the methods below. The widgets
// are Qt children of this window or its panel and are deleted with it, so the handlers may capture
// this.
TFormDump::TFormDump(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setWindowTitle("Pixel values");
    resize(465, 394);
    // A few columns and rows of values are still worth having beside the
    // other windows on a small screen.
    SetUsableMinimumSize(this, QSize(330, 170));

    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(30);
    CheckBox1 = new QCheckBox("Ch1", Panel1);
    CheckBox2 = new QCheckBox("Ch2", Panel1);
    CheckBox3 = new QCheckBox("Ch3", Panel1);
    // The boxes are checked before they are connected: the signal would otherwise reach
    // ComboBox1Change, which uses the grid, before the grid is made.
    for (QCheckBox* box : {CheckBox1, CheckBox2, CheckBox3}) {
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this, [this] { ComboBox1Change(); });
    }
    ComboBox1 = MakeFormatList(Panel1, {"Pixel value", "Hexadecimal", "Character code"});
    ComboBox2 = MakeFormatList(Panel1, {"Pixel value"});
    ComboBox3 = MakeFormatList(
        Panel1, {"Absolute value", "Real part", "Imaginary part", "Phase (-pi to pi)"});
    // One handler serves all the lists, since the chosen formats are read again at each paint.
    for (QComboBox* box : {ComboBox1, ComboBox2, ComboBox3})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    Button1 = new QPushButton("Save text file...", Panel1);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    auto* panelLayout = new QHBoxLayout(Panel1);
    panelLayout->setContentsMargins(4, 2, 4, 2);
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBox1, CheckBox2, CheckBox3, ComboBox1,
                                                      ComboBox2, ComboBox3})
        panelLayout->addWidget(w);
    panelLayout->addStretch(1);
    panelLayout->addWidget(Button1);

    StringGrid1 = new StringGrid(this);
    StringGrid1->SetColCount(kUnboundCells);
    StringGrid1->SetRowCount(kUnboundCells);
    StringGrid1->SetDefaultColWidth(colWidth);
    StringGrid1->SetDefaultRowHeight(kRowHeight);
    StringGrid1->fixedColor = kSilver;
    QFont gridFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    gridFont.setPointSize(9);
    // Crisp glyphs keep the text in exactly its contrast colour; blended
    // edges would pull it back toward the cell colour.
    gridFont.setStyleStrategy(QFont::NoAntialias);
    StringGrid1->setFont(gridFont);
    StringGrid1->onDrawCell = [this](QPainter& p, int c, int r, const QRect& rect) {
        StringGrid1DrawCell(p, c, r, rect);
    };
    StringGrid1->onMouseDown = [this](int x, int y) { StringGrid1MouseDown(x, y); };
    StringGrid1->onMouseMove = [this](int x, int y) { StringGrid1MouseMove(x, y); };
    StringGrid1->onMouseUp = [this](int x, int y) { StringGrid1MouseUp(x, y); };
    StringGrid1->onMouseWheelUp = [this] { StringGrid1MouseWheelUp(); };
    StringGrid1->onMouseWheelDown = [this] { StringGrid1MouseWheelDown(); };

    PopupMenu1 = new QMenu(this);
    PopMenuTextOut = PopupMenu1->addAction("Save text file (.csv)...");
    connect(PopMenuTextOut, &QAction::triggered, this, [this] { PopMenuTextOutClick(); });
    StringGrid1->popupMenu = PopupMenu1;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(StringGrid1, 1);

    SaveDialog1.title = "Save Pixel Values as \".csv\"";
    SaveDialog1.fileName = "PixelValues";
    SaveDialog1.filter = "*.csv";
    SaveDialog1.defaultExt = "csv";

    PlaceAtWorkAreaTopRight(this);
}

// The bound image and bitmap are not owned and stay untouched.
TFormDump::~TFormDump() = default;

// Keeps both pointers without copying, so the image and bitmap must live until others, or null,
// are bound. A null image leaves the grid's size and the visible list as they were and only
// repaints.
void TFormDump::BindImage(Image* image, Bitmap* bitmap)
{
    boundImage = image;
    boundBitmap = bitmap;
    if (image) {
        // Two more than the image has: the header and one spare cell past the edge. A width of 256
        // gives 258 columns: 0 is the header, 1 to 256 show pixels 0 to 255, and 257 is spare.
        StringGrid1->SetColCount(image->Width() + 2);
        StringGrid1->SetRowCount(image->Height() + 2);
        // One format list per kind of sample: whole numbers, floats, complex.
        const ImageKind kind = image->KindId();
        ComboBox1->setVisible(kind == ImageKind::Int || kind == ImageKind::Int3ch);
        ComboBox2->setVisible(kind == ImageKind::Float || kind == ImageKind::Float3ch);
        ComboBox3->setVisible(kind == ImageKind::Complex || kind == ImageKind::Complex3ch);
        // A grid scrolled over a larger image would show only empty cells:
        // it is scrolled back as far as the new image needs to fill it.
        StringGrid1->SetLeftCol(
            std::min(StringGrid1->LeftCol(),
                     std::max(1, StringGrid1->ColCount() - StringGrid1->VisibleColCount())));
        // With 258 rows and 10 of them visible, a top row beyond 248 comes back to 248, so that
        // rows 248 to 257 fill the view. The outer limit of 1 keeps a small image below the
        // header.
        StringGrid1->SetTopRow(
            std::min(StringGrid1->TopRow(),
                     std::max(1, StringGrid1->RowCount() - StringGrid1->VisibleRowCount())));
    }
    StringGrid1->Invalidate();
}

// Takes image coordinates counted from 0 and scrolls so that the pixel lies near the middle of the
// view. It relies on the grid size set by BindImage.
void TFormDump::CenterOn(int x, int y)
{
    if (!boundImage) return;
    const int visibleCols = StringGrid1->VisibleColCount();
    const int visibleRows = StringGrid1->VisibleRowCount();
    // The count less 3 is the last pixel's coordinate, and adding 1 below turns a coordinate into
    // a grid column. With 256 pixels and 6 visible columns, x = 100 gives left 97 and first column
    // 98; x = 300 is held at 255, the last pixel.
    const int left = std::min(std::max(0, x - visibleCols / 2), StringGrid1->ColCount() - 3);
    const int top = std::min(std::max(0, y - visibleRows / 2), StringGrid1->RowCount() - 3);
    StringGrid1->SetLeftCol(left + 1);
    StringGrid1->SetTopRow(top + 1);
}

// Read by both the painting and the export, so the file follows the formats on screen. List
// indexes are passed on as they are: reordering the items in the constructor changes what each one
// means. The float list has a single entry and so passes nothing.
PixelTextOptions TFormDump::TextOptions() const
{
    PixelTextOptions o;
    o.channelOn[0] = CheckBox1->isChecked();
    o.channelOn[1] = CheckBox2->isChecked();
    o.channelOn[2] = CheckBox3->isChecked();
    o.intFormat = ComboBox1->currentIndex();
    o.complexFormat = ComboBox3->currentIndex();
    return o;
}

void TFormDump::PixelTexts(const Image* image, int x, int y, std::string& s1, std::string& s2,
                           std::string& s3) const
{
    ::PixelTexts(image, x, y, TextOptions(), s1, s2, s3);
}

namespace {
// Writes text with its top-left corner at (x, y).
void TextOut(QPainter& p, int x, int y, const std::string& text)
{
    if (text.empty()) return;
    // drawText wants the baseline, so the ascent is added to the top edge.
    p.drawText(x, y + p.fontMetrics().ascent(), QString::fromStdString(text));
}

// Pads to three places, so 7 becomes two spaces and a 7; longer numbers are written whole, and 16
// bytes hold any 32-bit int with its sign.
std::string HeaderText(int n)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%3d", n);
    return buffer;
}
}  // namespace

// Paints one cell for the grid. Column and row 0 are headers showing coordinates from 0; any other
// cell shows the pixel at column - 1, row - 1, with its colour from the bitmap and its texts from
// the image.
void TFormDump::StringGrid1DrawCell(QPainter& painter, int col, int row, const QRect& rect)
{
    QFont font = painter.font();
    font.setPointSize(9);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Headers are clipped to their cell too, so that long numbers cannot
    // spill into a neighbour painted earlier.
    painter.setClipRect(rect);
    if (col == 0 || row == 0) {
        painter.fillRect(rect, kSilver);
        // The two tests leave the corner cell without a number, as it belongs to neither header.
        if (col == 0 && row >= 1)
            TextOut(painter, rect.left() + 1, rect.top() + 11, HeaderText(row - 1));
        if (row == 0 && col >= 1)
            TextOut(painter, rect.left() + 1, rect.top() + 11, HeaderText(col - 1));
        return;
    }

    std::string s1, s2, s3;
    // Called before any check, so PixelTexts also meets a null image and, in the spare column and
    // row, coordinates just past the edge.
    PixelTexts(boundImage, col - 1, row - 1, s1, s2, s3);
    QColor background = kSilver;
    QColor text = Qt::black;
    // Grid columns count from 1, hence the <=: in a bitmap 256 wide, column 256 reads pixel 255
    // and column 257 stays silver. The bitmap's own size is tested because pixel() must not be
    // asked for a position outside it.
    if (boundBitmap && col <= boundBitmap->Width() && row <= boundBitmap->Height()) {
        const QRgb pixel = boundBitmap->Image().pixel(col - 1, row - 1);
        // For a pixel of (200, 10, 128) the text colour below comes to (72, 138, 0), as 200 + 128
        // = 328 wraps to 72.
        background = QColor(qRed(pixel), qGreen(pixel), qBlue(pixel));
        // Half a turn round each component stands out on any colour.
        text = QColor((qRed(pixel) + 128) & 255, (qGreen(pixel) + 128) & 255,
                      (qBlue(pixel) + 128) & 255);
        font.setPointSize(8);
        painter.setFont(font);
    }
    painter.fillRect(rect, background);
    painter.setPen(text);
    // Narrowed only after the fill, so the colour covers the whole cell while the text stops a
    // pixel short of the right and bottom edges.
    painter.setClipRect(QRect(rect.left(), rect.top(), rect.width() - 1, rect.height() - 1));
    TextOut(painter, rect.left() + 1, rect.top(), s1);
    TextOut(painter, rect.left() + 1, rect.top() + 10, s2);
    TextOut(painter, rect.left() + 1, rect.top() + 20, s3);
}

// A repaint is enough: no text is stored, and each cell asks for the current options as it is
// drawn.
void TFormDump::ComboBox1Change() { StringGrid1->Invalidate(); }

// Starts a drag and notes the cell under the pointer. The fixed column is counted in x as well, so
// the anchor is one more than the real column; StringGrid1MouseMove uses the same sum, and the
// extra one cancels out.
void TFormDump::StringGrid1MouseDown(int x, int y)
{
    dragging = true;
    anchorCol =
        x / (StringGrid1->DefaultColWidth() + StringGrid::kGridLineWidth) + StringGrid1->LeftCol();
    anchorRow =
        y / (StringGrid1->DefaultRowHeight() + StringGrid::kGridLineWidth) + StringGrid1->TopRow();
}

void TFormDump::StringGrid1MouseMove(int x, int y)
{
    if (!dragging) return;
    const int cw = StringGrid1->DefaultColWidth() + StringGrid::kGridLineWidth;
    const int rh = StringGrid1->DefaultRowHeight() + StringGrid::kGridLineWidth;
    // How many columns the pointer is from the grabbed one. With a step of 65 and first column 10,
    // a press at x = 200 sets the anchor 3 + 10 = 13; a move to x = 330 gives 5 + 10 - 13 = 2, so
    // the first column becomes 8, and the next move at that place gives 0.
    const int dc = x / cw + StringGrid1->LeftCol() - anchorCol;
    const int dr = y / rh + StringGrid1->TopRow() - anchorRow;
    // The anchor stays, so the grabbed cell follows the pointer.
    StringGrid1->SetLeftCol(
        std::clamp(StringGrid1->LeftCol() - dc, 1, std::max(1, StringGrid1->ColCount() - 2)));
    // The count less 2 is the last pixel's row, so a drag stops before the spare one. The inner
    // max keeps the upper bound from falling below 1, which std::clamp requires.
    StringGrid1->SetTopRow(
        std::clamp(StringGrid1->TopRow() - dr, 1, std::max(1, StringGrid1->RowCount() - 2)));
}

void TFormDump::StringGrid1MouseUp(int, int) { dragging = false; }

// Widens the columns by 5. The limit is tested before the step, so 78 still grows to 83, while 80
// stays.
void TFormDump::FormMouseWheelUp()
{
    if (colWidth < 80) colWidth += 5;
    StringGrid1->SetDefaultColWidth(colWidth);
}

// Narrows the columns in the same way: 35 goes to 30 and stops there.
void TFormDump::FormMouseWheelDown()
{
    if (colWidth > 33) colWidth -= 5;
    StringGrid1->SetDefaultColWidth(colWidth);
}

// Because these callbacks are set, the wheel over the grid changes the column width instead of
// scrolling.
void TFormDump::StringGrid1MouseWheelUp() { FormMouseWheelUp(); }
void TFormDump::StringGrid1MouseWheelDown() { FormMouseWheelDown(); }

// Handles wheel events that reach the window itself, with the same effect as over the grid. The
// sign of the count gives the direction and the loop runs towards 0, so -2 narrows twice.
void TFormDump::wheelEvent(QWheelEvent* event)
{
    for (int steps = WheelSteps(event, wheelRemainder_); steps != 0; steps += steps > 0 ? -1 : 1) {
        if (steps > 0)
            FormMouseWheelUp();
        else
            FormMouseWheelDown();
    }
    event->accept();
}

void TFormDump::FormShow() { PlaceBesideMainWindow(this); }

void TFormDump::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only shows asked for by the program, not the window system's restores.
    if (!event->spontaneous()) FormShow();
}

// The button and the context menu entry share one export.
void TFormDump::Button1Click() { PopMenuTextOutClick(); }

void TFormDump::PopMenuTextOutClick()
{
    // Nothing bound, nothing to write: do not ask for a file name either.
    if (!boundImage) return;
    const std::string chosen = RunSaveDialog(this, SaveDialog1);
    if (chosen.empty()) return;
    // Proposed again next time. Its folder part is then replaced by the dialog folder, which
    // RunSaveDialog has just set from this same choice.
    SaveDialog1.fileName = chosen;
    // The dialog answers in UTF-8, but the file is opened by the name in the system's own file
    // name encoding; the proposal above keeps the UTF-8 form.
    const std::string path = QFile::encodeName(QString::fromStdString(chosen)).toStdString();
    // A failed export is never silent: the message names the file and why.
    try {
        Workspace::SavePixelText(*boundImage, path, boundImage->selection, TextOptions());
    } catch (const WorkspaceError& failure) {
        ShowException(failure.what());
    }
}
