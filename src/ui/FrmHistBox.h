// One channel's histogram (TFrameHistBox), a frame of the histogram window: a bar per bin over a
// value axis and a percentage axis, the minimum, maximum and mean, panning and stretching by
// dragging, zooming the value axis by the wheel and fitting both axes on request.
#pragma once

#include "stats/Histogram.h"

#include <QColor>
#include <QFrame>
#include <QImage>
#include <functional>

class Image;
class QLabel;
class QLineEdit;
class QPushButton;

// A plain surface whose owner does the painting and takes the mouse.
class PaintBox : public QWidget {
    Q_OBJECT
public:
    explicit PaintBox(QWidget* parent = nullptr);

    std::function<void(QPainter& painter)> onPaint;
    std::function<void(int x, int y)> onMouseDown, onMouseMove, onMouseUp;
    std::function<void()> onMouseEnter, onMouseLeave;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

class TFrameHistBox : public QFrame {
    Q_OBJECT
public:
    explicit TFrameHistBox(QWidget* parent = nullptr);

    // Widest paint box: one column per bin plus the percentage labels.
    static constexpr int kMaxPaintWidth = HistogramData::kBins + 50;
    static constexpr int kMinPaintWidth = 140;

    // The width at which the row of labels, button and boxes shows whole.
    int TopRowWidth() const;

    QLabel* Label1;
    QPushButton* Button1;
    QLabel* Label2;
    QLineEdit* Edit1;
    QLabel* Label3;
    QLineEdit* Edit2;
    QLabel* Label4;
    QLineEdit* Edit3;
    QFrame* Panel1;
    PaintBox* PaintBox1;

    Image* boundImage = nullptr;  // not owned; unbound before it goes
    int channel = 0;
    QColor penColor;
    HistogramData hist;
    double vScale = 0.01;  // share of the counted values that a full-height bar stands for
    bool dragging = false;
    int lastX = 0;
    int lastY = 50;
    bool dirty = false;
    bool mouseInside = false;
    // The white level the value axis was started from: 0 for the axis of
    // 8-bit samples (origin -10.5, bin width 1), else the white level of the
    // deep image (above 255) the axis was fitted to when it was bound.
    double axisStartedFor = 0.0;

    void BindImage(Image* image, int channel, const QColor& color);
    // Counts the bound image's selection in the frame's channel.
    void Recompute();
    // Draws the plot from the current counts and writes the three boxes.
    void Draw();
    // The plot as last drawn, the size of the paint box.
    const QImage& Plot() const { return plot_; }
    // Pixels of the bound image's selection; 0 without an image.
    double SelectionArea() const;

    void Button1Click();
    void PaintBox1Paint();
    void PaintBox1MouseDown(int x, int y);
    void PaintBox1MouseMove(int x, int y);
    void PaintBox1MouseUp(int x, int y);
    void PaintBox1MouseEnter();
    void PaintBox1MouseLeave();
    // Zoom out (up) or in (down) about the column last pressed; false when
    // the pointer is not over the plot or the zoom is at its limit.
    bool FrameMouseWheelUp();
    bool FrameMouseWheelDown();
    void Panel1Resize();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Zoom(double factor);
    // Starts the value axis anew when an image of another depth is bound.
    void StartAxisFor(const Image* image);

    QWidget* topRow_ = nullptr;  // the labels, button and boxes above the plot
    QImage plot_;
    int wheelRemainder_ = 0;
};
