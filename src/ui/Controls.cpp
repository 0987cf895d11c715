#include "ui/Controls.h"

#include <QButtonGroup>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QVBoxLayout>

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
    bar->setValue(percent);
    // The transforms run on this thread: without an immediate repaint the
    // bar would only move once they are over.
    bar->repaint();
}
