// The pixel viewer (TFormDump, the "Pixel values" window): a tool window that shows the samples of
// the image on view as numbers, one grid cell per pixel in the colour the pixel has on screen, and
// writes the selection's values to a text file.
#pragma once

#include "stats/PixelText.h"
#include "ui/Seams.h"

#include <QWidget>
#include <string>

class Bitmap;
class Image;
class QAction;
class QCheckBox;
class QComboBox;
class QMenu;
class QPainter;
class QPushButton;
class StringGrid;

class TFormDump : public QWidget {
    Q_OBJECT
public:
    explicit TFormDump(QWidget* parent = nullptr);
    ~TFormDump() override;

    QWidget* Panel1;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QComboBox* ComboBox1;  // integer kinds
    QComboBox* ComboBox2;  // float kinds
    QComboBox* ComboBox3;  // complex kinds
    QPushButton* Button1;
    StringGrid* StringGrid1;
    QMenu* PopupMenu1;
    QAction* PopMenuTextOut;
    // Settings of the save dialog; fileName keeps the last chosen name.
    FileDialogRequest SaveDialog1;

    // Not owned. The image window that bound them unbinds before they go.
    Image* boundImage = nullptr;
    Bitmap* boundBitmap = nullptr;
    bool dragging = false;
    int anchorCol = 0;
    int anchorRow = 0;
    int colWidth = 43;

    // Binds an image and its display bitmap (one bitmap pixel per image
    // pixel); null for both unbinds. The grid takes the image's size plus a
    // blank column and row, and the format list of its kind shows.
    void BindImage(Image* image, Bitmap* bitmap);
    // Scrolls so that pixel (x, y) is in the middle of the grid.
    void CenterOn(int x, int y);
    // The three channel texts of one pixel under the current formats and
    // channel boxes.
    void PixelTexts(const Image* image, int x, int y, std::string& s1, std::string& s2,
                    std::string& s3) const;
    PixelTextOptions TextOptions() const;

    void StringGrid1DrawCell(QPainter& painter, int col, int row, const QRect& rect);
    void ComboBox1Change();
    void StringGrid1MouseDown(int x, int y);
    void StringGrid1MouseMove(int x, int y);
    void StringGrid1MouseUp(int x, int y);
    void StringGrid1MouseWheelUp();
    void StringGrid1MouseWheelDown();
    void FormMouseWheelUp();
    void FormMouseWheelDown();
    void FormShow();
    void Button1Click();
    void PopMenuTextOutClick();

protected:
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int wheelRemainder_ = 0;
};

// The one pixel viewer; null until CreateToolWindows (ui/ToolWindows.h).
extern TFormDump* FormDump;
