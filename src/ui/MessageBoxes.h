// Message boxes that the user can read and answer: parented to the window
// the user is in, above the tool windows that stay on top, and wide enough
// for their text.
#pragma once

#include <QString>
#include <memory>

class QMessageBox;
class QWidget;

// The window a message belongs to: the active window of the program, or the
// main window when none of them is active.
QWidget* MessageParent();

// An error box over `parent`, ready to be shown.
std::unique_ptr<QMessageBox> MakeErrorBox(const QString& text, QWidget* parent);

// Shows an error box over the window the user is in and waits for its OK.
void ShowErrorBox(const QString& text);
