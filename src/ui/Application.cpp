/*
 * Keeps exceptions thrown in event handlers from unwinding into Qt: notify turns each into a
 * message for ShowException, which uses the installed display or, when none is set, an error box.
 */
#include "ui/Application.h"

#include "ui/MessageBoxes.h"

#include <exception>
#include <new>

namespace {
ExceptionDisplay& CurrentDisplay()
{
    static ExceptionDisplay display;
    return display;
}
}  // namespace

const char* const kUnknownErrorMessage = "An error of an unknown kind stopped the command.";

void SetExceptionDisplay(ExceptionDisplay display) { CurrentDisplay() = std::move(display); }

void ShowException(const std::string& message)
{
    if (CurrentDisplay()) {
        CurrentDisplay()(message);
        return;
    }
    ShowErrorBox(QString::fromStdString(message));
}

OndelleApplication::OndelleApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName("Ondelle");
}

bool OndelleApplication::notify(QObject* receiver, QEvent* event)
{
    // bad_alloc derives from std::exception, so its handler must stand first or the general one
    // would take it.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        ShowException("Out of memory.");
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException(kUnknownErrorMessage);
    }
    // An event whose handler threw is reported as not handled.
    return false;
}
