#include "ui/WheelFocus.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QWheelEvent>

namespace {
bool BoxHasFocus(const QComboBox* box)
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == box || box->isAncestorOf(focus));
}

class WheelNeedsFocus : public QObject {
public:
    explicit WheelNeedsFocus(QComboBox* box) : QObject(box), box_(box)
    {
        box->installEventFilter(this);
        // The edit field of an editable box gets the turn before the box.
        if (box->lineEdit()) {
            edit_ = box->lineEdit();
            edit_->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the events' kind is looked at first: the box may be on its way
        // out while its edit field still gets events.
        if (event->type() != QEvent::Wheel) return false;
        if ((watched != box_ && watched != edit_) || BoxHasFocus(box_)) return false;
        // The box's window gets the turn, as if the pointer were over a part
        // of it that has no use for the wheel.
        const auto* wheel = static_cast<QWheelEvent*>(event);
        QWidget* window = box_->window();
        QWheelEvent passed(window->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                           wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                           wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
        QApplication::sendEvent(window, &passed);
        return true;
    }

private:
    QComboBox* box_;
    QObject* edit_ = nullptr;
};
}  // namespace

void WheelOnlyWithFocus(QComboBox* box)
{
    // By default a combo box takes the focus from the wheel itself, and with
    // it the turn.
    box->setFocusPolicy(Qt::StrongFocus);
    new WheelNeedsFocus(box);
}

bool ComboBoxOutsideHasFocus(const QWidget* inside)
{
    for (const QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (w == inside) return false;
        if (qobject_cast<const QComboBox*>(w)) return !inside->isAncestorOf(w);
    }
    return false;
}
