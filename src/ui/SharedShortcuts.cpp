/*
 * Gathers the menu's shortcut actions once, then adds them to windows already visible and, through
 * an application-wide event filter, to others as they are shown. The windows share the action
 * objects themselves, so enabled state and handlers stay common. Menu actions created after the
 * gathering are not included.
 */
#include "ui/SharedShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

namespace {

void CollectShortcutActions(const QList<QAction*>& actions, QList<QPointer<QAction>>& out)
{
    for (QAction* action : actions) {
        // An action that opens a submenu is only descended into; a shortcut of its own is not
        // collected.
        if (QMenu* menu = action->menu())
            CollectShortcutActions(menu->actions(), out);
        else if (!action->shortcut().isEmpty())
            out.append(action);
    }
}

// True when the window has its own action for these keys.
bool HasOwnShortcut(const QWidget* window, const QAction* shared)
{
    for (const QAction* own : window->findChildren<QAction*>())
        if (own != shared && own->shortcut() == shared->shortcut()) return true;
    return false;
}

bool TakesSharedShortcuts(const QWidget* window, const QWidget* main)
{
    // A docked image window is not a window of its own and fails here; it qualifies once it is
    // shown floating.
    if (!window->isWindow() || window == main) return false;
    return window->windowType() == Qt::Tool || qobject_cast<const QMainWindow*>(window);
}

class ShortcutSharer : public QObject {
public:
    explicit ShortcutSharer(QMainWindow* main) : QObject(main), main_(main)
    {
        CollectShortcutActions(main->menuBar()->actions(), actions_);
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible()) Share(window);
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The type test is what makes the cast valid. Returning false below lets the event carry
        // on to its receiver.
        if (event->type() == QEvent::Show && watched->isWidgetType())
            Share(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void Share(QWidget* window)
    {
        if (!TakesSharedShortcuts(window, main_)) return;
        for (const QPointer<QAction>& action : actions_) {
            // A window shown again already holds the actions, and a deleted action has become
            // null; both are passed over.
            if (!action || window->actions().contains(action) || HasOwnShortcut(window, action))
                continue;
            window->addAction(action);
        }
    }

    QMainWindow* main_;
    QList<QPointer<QAction>> actions_;
};

}  // namespace

// The sharer is a child of the main window, which deletes it.
void ShareMenuShortcuts(QMainWindow* main) { new ShortcutSharer(main); }
