// Small controls both main windows use: the radio group of the window
// function choices, the stretching image control and the progress bars of
// the transform commands.
#pragma once

#include "platform/Picture.h"

#include <QGroupBox>
#include <QWidget>

class QButtonGroup;
class QProgressBar;
class QRadioButton;

// A group box of mutually exclusive radio items with an item index, as the
// window-function choices of both main window and equalizer use it.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);
    int ItemIndex() const;
    // Selecting by code raises no change notification.
    void SetItemIndex(int index);
    QRadioButton* Item(int index) const;

signals:
    // The user picked another item.
    void Clicked(int index);

private:
    QButtonGroup* group_;
};

// An image control: holds a picture and paints it stretched to its own size
// with nearest-neighbour sampling.
class TStretchImage : public QWidget {
    Q_OBJECT
public:
    explicit TStretchImage(QWidget* parent = nullptr);
    Picture picture;
    // Call after changing the picture.
    void PictureChanged() { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A 0 ... 100 progress bar without text, as both transform commands show one.
QProgressBar* MakeProgressBar(QWidget* parent);
// Sets a progress bar's position when it differs and repaints it at once,
// unless it was repainted a moment ago.
void MoveProgressBar(QProgressBar* bar, int percent);
