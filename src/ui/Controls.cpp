#include "ui/Controls.h"

#include <QButtonGroup>
#include <QElapsedTimer>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QVariant>

// ---------------------------------------------------------------------------
// TRadioGroup

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 2, 2, 2);
    layout->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        group_->addButton(button, i);
        layout->addWidget(button);
    }
    if (!items.isEmpty()) Item(0)->setChecked(true);
    connect(group_, &QButtonGroup::idClicked, this, &TRadioGroup::Clicked);
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int index)
{
    if (QRadioButton* button = Item(index)) button->setChecked(true);
}

QRadioButton* TRadioGroup::Item(int index) const
{
    return qobject_cast<QRadioButton*>(group_->button(index));
}

// ---------------------------------------------------------------------------
// TStretchImage

TStretchImage::TStretchImage(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TStretchImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage& graphic = picture.Graphic();
    if (graphic.isNull() || width() <= 0 || height() <= 0) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    // Without smooth transformation the painter samples nearest neighbours,
    // so every picture pixel stays a sharp block when magnified.
    painter.drawImage(rect(), graphic);
}

// ---------------------------------------------------------------------------
// Progress bars

QProgressBar* MakeProgressBar(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(12);
    return bar;
}

void MoveProgressBar(QProgressBar* bar, int percent)
{
    if (bar->value() == percent) return;
    // The transforms run on this thread, so the bar is repainted as it
    // moves; otherwise it would only move once they are over. But a command
    // on a large picture moves it a few hundred times in a tenth of a
    // second, and repainting it on screen each time (as the bar itself would)
    // cost a quarter of the command's time: it is repainted at most every
    // kRepaintInterval. A position taken in between is shown by the next
    // repaint, or by the event loop once the command is over.
    constexpr qint64 kRepaintInterval = 40;  // milliseconds
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    const qint64 now = clock.elapsed();
    const QVariant last = bar->property("lastRepaint");
    if (last.isValid() && now - last.toLongLong() < kRepaintInterval) {
        bar->setUpdatesEnabled(false);
        bar->setValue(percent);
        bar->setUpdatesEnabled(true);
        return;
    }
    bar->setProperty("lastRepaint", now);
    bar->setValue(percent);
    bar->repaint();
}
