/*
 * Paints a grid of equally sized cells and scrolls it by whole cells, with the fixed columns and
 * rows staying in place. leftCol_ and topRow_ are the scroll position from which cell rectangles,
 * painting and scroll bars are worked out. Setters store a value, then refresh the bars and
 * request a repaint; a user moving a bar comes in through scrollContentsBy, which writes the
 * position back. Cell drawing and mouse handling are left to callbacks.
 */
#include "ui/StringGrid.h"

#include "ui/ToolWindows.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <vector>

StringGrid::StringGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The thumb scrolls the cells while it is dragged.
    horizontalScrollBar()->setTracking(true);
    verticalScrollBar()->setTracking(true);
    viewport()->setAutoFillBackground(false);
    // Qt no longer clears the background, so paintEvent has to cover every exposed pixel itself;
    // its first fill does that.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    UpdateScrollBars();
}

void StringGrid::SetColCount(int count)
{
    // At least one scrolling column remains, which keeps the clamp below valid: its upper bound
    // never falls under kFixedCols.
    colCount_ = std::max(kFixedCols + 1, count);
    leftCol_ = std::clamp(leftCol_, kFixedCols, colCount_ - 1);
    UpdateScrollBars();
    Invalidate();
}

void StringGrid::SetRowCount(int count)
{
    rowCount_ = std::max(kFixedRows + 1, count);
    topRow_ = std::clamp(topRow_, kFixedRows, rowCount_ - 1);
    UpdateScrollBars();
    Invalidate();
}

void StringGrid::SetDefaultColWidth(int width)
{
    colWidth_ = std::max(1, width);
    UpdateScrollBars();
    Invalidate();
}

void StringGrid::SetDefaultRowHeight(int height)
{
    rowHeight_ = std::max(1, height);
    UpdateScrollBars();
    Invalidate();
}

void StringGrid::SetLeftCol(int col)
{
    // Any scrolling column may come first, even the last one, which leaves empty space to its
    // right.
    col = std::clamp(col, kFixedCols, colCount_ - 1);
    if (col == leftCol_) return;
    leftCol_ = col;
    UpdateScrollBars();
    Invalidate();
}

void StringGrid::SetTopRow(int row)
{
    row = std::clamp(row, kFixedRows, rowCount_ - 1);
    if (row == topRow_) return;
    topRow_ = row;
    UpdateScrollBars();
    Invalidate();
}

int StringGrid::VisibleColCount() const
{
    // Counts whole columns only: 250 pixels beside the fixed part and a step of 61 give 4. A
    // viewport narrower than the fixed part gives 0.
    return std::max(0, (viewport()->width() - FixedWidth()) / (colWidth_ + kGridLineWidth));
}

int StringGrid::VisibleRowCount() const
{
    return std::max(0, (viewport()->height() - FixedHeight()) / (rowHeight_ + kGridLineWidth));
}

QRect StringGrid::CellRect(int col, int row) const
{
    // With a step of 61, FixedWidth() at 61 and leftCol_ at 5, column 7 starts at 61 + 2 * 61 =
    // 183. Scrolling columns before leftCol_ have no rectangle. A cell partly in view keeps its
    // full size, and one wholly outside gives an empty rectangle.
    const int cw = colWidth_ + kGridLineWidth;
    const int rh = rowHeight_ + kGridLineWidth;
    int x, y;
    if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_) return QRect();
    if (col < kFixedCols) x = col * cw;
    else if (col >= leftCol_) x = FixedWidth() + (col - leftCol_) * cw;
    else return QRect();
    if (row < kFixedRows) y = row * rh;
    else if (row >= topRow_) y = FixedHeight() + (row - topRow_) * rh;
    else return QRect();
    const QRect r(x, y, colWidth_, rowHeight_);
    return r.intersects(viewport()->rect()) ? r : QRect();
}

void StringGrid::Invalidate() { viewport()->update(); }

void StringGrid::UpdateScrollBars()
{
    // The bars reach as far as needed to show the last cell, or further when
    // code has scrolled beyond that.
    updatingBars_ = true;
    QScrollBar* h = horizontalScrollBar();
    // With 20 columns and 4 visible the bar ends at 16, showing columns 16 to 19; a leftCol_ of 18
    // stretches it to 18. The range goes before the value because setValue clamps to it.
    h->setRange(kFixedCols, std::max({kFixedCols, leftCol_, colCount_ - VisibleColCount()}));
    h->setPageStep(std::max(1, VisibleColCount()));
    h->setValue(leftCol_);
    QScrollBar* v = verticalScrollBar();
    v->setRange(kFixedRows, std::max({kFixedRows, topRow_, rowCount_ - VisibleRowCount()}));
    v->setPageStep(std::max(1, VisibleRowCount()));
    v->setValue(topRow_);
    updatingBars_ = false;
}

void StringGrid::scrollContentsBy(int, int)
{
    // Setting the bars calls back into this method. Without the guard, moving the horizontal bar
    // would read the vertical bar's old value and overwrite a new topRow_.
    if (updatingBars_) return;
    leftCol_ = std::clamp(horizontalScrollBar()->value(), kFixedCols, colCount_ - 1);
    topRow_ = std::clamp(verticalScrollBar()->value(), kFixedRows, rowCount_ - 1);
    // Scrolling back from a position beyond the usual end lets the range shrink again.
    UpdateScrollBars();
    Invalidate();
}

void StringGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The number of cells that fit depends on the viewport's size, and so do range and page step.
    UpdateScrollBars();
}

void StringGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect view = viewport()->rect();
    const QRect dirty = event->rect();
    painter.fillRect(dirty, palette().color(QPalette::Base));

    const int cw = colWidth_ + kGridLineWidth;
    const int rh = rowHeight_ + kGridLineWidth;
    // Columns and rows in view, fixed ones first.
    auto visible = [](int fixed, int first, int count, int step, int extent) {
        std::vector<int> cells;
        for (int i = 0; i < fixed && i < count; ++i) cells.push_back(i);
        // Runs until the start of a cell leaves the viewport, so a cell cut off at the edge is
        // included, unlike in VisibleColCount.
        for (int i = first, pos = fixed * step; i < count && pos < extent; ++i, pos += step)
            cells.push_back(i);
        return cells;
    };
    const std::vector<int> cols = visible(kFixedCols, leftCol_, colCount_, cw, view.width());
    const std::vector<int> rows = visible(kFixedRows, topRow_, rowCount_, rh, view.height());

    int right = 0, bottom = 0;
    for (int row : rows) {
        for (int col : cols) {
            const QRect cell = CellRect(col, row);
            if (cell.isEmpty()) continue;
            // Taken before the exposure test, since the lines must span all cells in view even
            // when only a few are repainted. QRect's right() is the last pixel inside: a cell at 0
            // and 60 wide has 59, so its line starts at 60.
            right = std::max(right, cell.right() + 1 + kGridLineWidth);
            bottom = std::max(bottom, cell.bottom() + 1 + kGridLineWidth);
            if (!cell.intersects(dirty)) continue;
            // Whatever pen, font or clip the callback sets is undone before the next cell.
            painter.save();
            if (onDrawCell) onDrawCell(painter, col, row, cell);
            else painter.fillRect(cell, col < kFixedCols || row < kFixedRows ? fixedColor
                                                                              : palette().color(QPalette::Base));
            painter.restore();
        }
    }
    // Lines between the cells, each just after its cell.
    for (int col : cols) {
        // A column's x is the same in each row, so row 0 serves for finding it.
        const QRect cell = CellRect(col, 0);
        if (!cell.isEmpty()) painter.fillRect(cell.right() + 1, 0, kGridLineWidth, bottom, lineColor);
    }
    for (int row : rows) {
        const QRect cell = CellRect(0, row);
        if (!cell.isEmpty()) painter.fillRect(0, cell.bottom() + 1, right, kGridLineWidth, lineColor);
    }
}

void StringGrid::mousePressEvent(QMouseEvent* event)
{
    // Handlers get viewport coordinates, the same ones CellRect uses.
    if (onMouseDown) onMouseDown(int(event->position().x()), int(event->position().y()));
    event->accept();
}

void StringGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (onMouseMove) onMouseMove(int(event->position().x()), int(event->position().y()));
    event->accept();
}

void StringGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (onMouseUp) onMouseUp(int(event->position().x()), int(event->position().y()));
    event->accept();
}

void StringGrid::wheelEvent(QWheelEvent* event)
{
    // With no wheel handler at all, the base class turns the wheel into ordinary bar scrolling.
    if (!onMouseWheelUp && !onMouseWheelDown) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Calls the handler once per step, so 3 steps up make three calls. If only one direction has a
    // handler, turns the other way are used up without effect.
    for (int steps = WheelSteps(event, wheelRemainder_); steps != 0; steps += steps > 0 ? -1 : 1) {
        if (steps > 0 && onMouseWheelUp) onMouseWheelUp();
        if (steps < 0 && onMouseWheelDown) onMouseWheelDown();
    }
    event->accept();
}

void StringGrid::contextMenuEvent(QContextMenuEvent* event)
{
    if (popupMenu) {
        popupMenu->popup(event->globalPos());
        event->accept();
    } else {
        // Lets the event go on to the parent widget, which may have a menu of its own.
        event->ignore();
    }
}
