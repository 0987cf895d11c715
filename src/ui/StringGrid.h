// A grid of equal cells whose owner paints every cell itself: one fixed
// header row and column, then the scrollable cells from the first visible
// column and row on. Only the cells in view are painted, each time afresh;
// the grid keeps no texts of its own.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <functional>

class QMenu;

class StringGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit StringGrid(QWidget* parent = nullptr);

    static constexpr int kFixedCols = 1;
    static constexpr int kFixedRows = 1;
    static constexpr int kGridLineWidth = 1;

    int ColCount() const { return colCount_; }
    int RowCount() const { return rowCount_; }
    void SetColCount(int count);
    void SetRowCount(int count);
    // Every column has the default width, every row the default height.
    int DefaultColWidth() const { return colWidth_; }
    int DefaultRowHeight() const { return rowHeight_; }
    void SetDefaultColWidth(int width);
    void SetDefaultRowHeight(int height);

    // First visible scrollable column and row. Code may scroll up to the last
    // column or row (the rest of the view then stays empty); the value is
    // kept between the fixed cells and the last cell.
    int LeftCol() const { return leftCol_; }
    int TopRow() const { return topRow_; }
    void SetLeftCol(int col);
    void SetTopRow(int row);
    // Number of scrollable columns (rows) that fit completely into the view.
    int VisibleColCount() const;
    int VisibleRowCount() const;

    // Rectangle of a cell in view coordinates, without its grid line; an
    // empty rectangle when the cell is scrolled away.
    QRect CellRect(int col, int row) const;
    // Repaints the cells in view.
    void Invalidate();

    // Paints one cell; the painter is restored after each call.
    std::function<void(QPainter& painter, int col, int row, const QRect& rect)> onDrawCell;
    // Mouse positions are in view coordinates (the fixed cells included).
    std::function<void(int x, int y)> onMouseDown, onMouseMove, onMouseUp;
    // One call per notch of the wheel; when set, the grid does not scroll by
    // the wheel itself.
    std::function<void()> onMouseWheelUp, onMouseWheelDown;
    // Shown on a right click; not owned.
    QMenu* popupMenu = nullptr;

    QColor fixedColor{192, 192, 192};
    QColor lineColor{128, 128, 128};

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void UpdateScrollBars();
    int FixedWidth() const { return kFixedCols * (colWidth_ + kGridLineWidth); }
    int FixedHeight() const { return kFixedRows * (rowHeight_ + kGridLineWidth); }

    int colCount_ = 257;
    int rowCount_ = 257;
    int colWidth_ = 64;
    int rowHeight_ = 24;
    int leftCol_ = kFixedCols;
    int topRow_ = kFixedRows;
    int wheelRemainder_ = 0;
    bool updatingBars_ = false;
};
