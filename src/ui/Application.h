// The application object: an exception that escapes an event handler is shown
// to the user and the program goes on, as a desktop program's standard
// exception display does.
#pragma once

#include <QApplication>
#include <functional>
#include <string>

class OndelleApplication : public QApplication {
public:
    OndelleApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The message shown for an exception that is not a std::exception.
extern const char* const kUnknownErrorMessage;

// Shows the message of an exception that reached the application. Tests
// replace it to record the messages instead of opening message boxes.
using ExceptionDisplay = std::function<void(const std::string& message)>;
void SetExceptionDisplay(ExceptionDisplay display);
void ShowException(const std::string& message);
