// The histogram window (TFormHistogram, "Histogram"): one histogram frame per channel of the image
// on view.
#pragma once

#include <QWidget>

class Image;
class TFrameHistBox;

class TFormHistogram : public QWidget {
    Q_OBJECT
public:
    explicit TFormHistogram(QWidget* parent = nullptr);

    TFrameHistBox* FrameHistBox1;  // channel 0, red bars
    TFrameHistBox* FrameHistBox2;  // channel 1, green bars
    TFrameHistBox* FrameHistBox3;  // channel 2, blue bars

    // Binds the image (not owned; null unbinds) to all three frames.
    void BindImage(Image* image);

    void FormShow();
    void FormResize();
    // Passes the turn to the frames in order; only the one under the pointer
    // acts. True when one did.
    bool FormMouseWheelUp();
    bool FormMouseWheelDown();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int wheelRemainder_ = 0;
};

// The one histogram window; null until CreateToolWindows (ui/ToolWindows.h).
extern TFormHistogram* FormHistogram;
