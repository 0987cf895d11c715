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

// An error box over `parent`, ready to be shown. Long words (file names)
// may break across lines, so that all of the text shows within the screen;
// a long message shows its beginning, and all of it as the box's details.
std::unique_ptr<QMessageBox> MakeErrorBox(const QString& text, QWidget* parent);

// The text with places where its long words (file names) may break, so that
// a box's word wrap keeps all of it within the box.
QString WithBreaks(const QString& text);
// The box's text as the user would copy it: without the places that let a
// long word break.
QString WithoutBreaks(QString text);

// Shows an error box over the window the user is in and waits for its OK.
void ShowErrorBox(const QString& text);
