#include "ui/CommandProgress.h"

#include "base/CommandCancelled.h"
#include "ui/Controls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>

namespace {

const char* const kCancelButtonProperty = "cancelButton";

// Events are let through at most this often while a command runs: as often
// as the progress bar repaints, so a person sees the windows follow (a window
// uncovered, a resize) without the command paying for more.
constexpr qint64 kEventInterval = 40;  // milliseconds

// What a person does to a widget; every other event (paints, resizes,
// timers) goes on as usual while a command runs.
bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

// One command running busy: from construction to destruction the Cancel
// button shows and the pointer says the program is busy. While the command's
// progress report lets events through, the filter drops the user's input to
// every widget but the Cancel button, turns Escape into a cancel, and keeps
// windows from closing.
class BusyCommand : public QObject {
public:
    explicit BusyCommand(QProgressBar* bar);
    ~BusyCommand() override;
    BusyCommand(const BusyCommand&) = delete;
    BusyCommand& operator=(const BusyCommand&) = delete;

    // Moves the bar, lets events through now and then, and throws
    // CommandCancelled once the user has asked to stop.
    void Report(int percent);
    // Input given while the command ran last goes nowhere either.
    void DropWaitingInput() { LetEventsThrough(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LetEventsThrough();
    bool IsCancelButton(QObject* watched) const;

    QPointer<QProgressBar> bar_;
    QPointer<QAbstractButton> cancel_;
    QElapsedTimer sinceEvents_;
    bool lettingThrough_ = false;
    bool cancelled_ = false;
};

BusyCommand* runningCommand = nullptr;

BusyCommand::BusyCommand(QProgressBar* bar) : bar_(bar), cancel_(CancelButtonOf(bar))
{
    runningCommand = this;
    if (cancel_) {
        connect(cancel_, &QAbstractButton::clicked, this, [this] { cancelled_ = true; });
        cancel_->show();
    }
    QApplication::setOverrideCursor(Qt::BusyCursor);
    qApp->installEventFilter(this);
}

BusyCommand::~BusyCommand()
{
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    if (cancel_) {
        disconnect(cancel_, nullptr, this, nullptr);
        cancel_->hide();
    }
    runningCommand = nullptr;
}

void BusyCommand::Report(int percent)
{
    if (bar_) MoveProgressBar(bar_, percent);
    if (!sinceEvents_.isValid() || sinceEvents_.elapsed() >= kEventInterval) LetEventsThrough();
    if (cancelled_) throw CommandCancelled();
}

void BusyCommand::LetEventsThrough()
{
    struct Letting {
        bool& flag;
        explicit Letting(bool& f) : flag(f) { flag = true; }
        ~Letting() { flag = false; }
    } letting(lettingThrough_);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    sinceEvents_.restart();
}

bool BusyCommand::IsCancelButton(QObject* watched) const
{
    if (!cancel_ || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    return widget == cancel_ || cancel_->isAncestorOf(widget);
}

bool BusyCommand::eventFilter(QObject* watched, QEvent* event)
{
    // Outside our own letting through (a message box a command opens runs
    // its own event loop) nothing is held back.
    if (!lettingThrough_) return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride) {
        // Claimed for the focused widget, so no shortcut fires; the key
        // press that follows is dropped below.
        event->accept();
        return true;
    }
    if (type == QEvent::Shortcut) return true;
    if (type == QEvent::Close) {
        event->ignore();
        return true;
    }
    // A window passes its input on to its widgets, where it is judged.
    if (!IsUserInput(type) || !watched->isWidgetType()) return false;
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        cancelled_ = true;
    if (IsCancelButton(watched) && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    return true;
}

}  // namespace

QWidget* ProgressRowWithCancel(QProgressBar* bar)
{
    auto* row = new QWidget(bar->parentWidget());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(bar, 1, Qt::AlignVCenter);
    auto* cancel = new QToolButton(row);
    cancel->setText("Cancel");
    cancel->setToolTip("Stop the command (Esc)");
    cancel->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(cancel);
    row->setFixedHeight(cancel->sizeHint().height());
    cancel->hide();
    bar->setProperty(kCancelButtonProperty, QVariant::fromValue<QObject*>(cancel));
    return row;
}

QAbstractButton* CancelButtonOf(const QProgressBar* bar)
{
    if (!bar) return nullptr;
    return qobject_cast<QAbstractButton*>(bar->property(kCancelButtonProperty).value<QObject*>());
}

bool RunCancellable(QProgressBar* bar, const std::function<void(const ProgressFunc&)>& command)
{
    if (runningCommand) return false;
    BusyCommand busy(bar);
    try {
        command([&busy](int percent) { busy.Report(percent); });
    } catch (const CommandCancelled&) {
        if (bar) bar->setValue(0);
        busy.DropWaitingInput();
        return false;
    }
    busy.DropWaitingInput();
    return true;
}

bool CommandRunning() { return runningCommand != nullptr; }
