#include "ui/Application.h"

#include <QMessageBox>
#include <exception>
#include <new>

namespace {
ExceptionDisplay& CurrentDisplay()
{
    static ExceptionDisplay display;
    return display;
}
}  // namespace

void SetExceptionDisplay(ExceptionDisplay display) { CurrentDisplay() = std::move(display); }

void ShowException(const std::string& message)
{
    if (CurrentDisplay()) {
        CurrentDisplay()(message);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(),
                          QString::fromStdString(message));
}

OndelleApplication::OndelleApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName("Ondelle");
}

bool OndelleApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        ShowException("Out of memory.");
    } catch (const std::exception& e) {
        ShowException(e.what());
    }
    return false;
}
