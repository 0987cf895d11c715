// Long commands (those that report progress) run "busy": a Cancel button
// shows beside the window's progress bar, and it or Escape stops the command
// at its next progress report. Meanwhile the program's windows keep
// repainting, but take no input other than the Cancel, and nothing closes.
#pragma once

#include "fft/transform2d.h"

#include <functional>

class QAbstractButton;
class QProgressBar;
class QWidget;

// A row holding `bar` and its Cancel button, hidden until a command runs;
// add the row to the layout where the bar would go. The row is as tall as
// the button, so showing it moves nothing.
QWidget* ProgressRowWithCancel(QProgressBar* bar);
// The Cancel button of a bar placed by ProgressRowWithCancel, else null.
QAbstractButton* CancelButtonOf(const QProgressBar* bar);

// Runs command(progress) busy, the progress moving `bar`. False when the user
// cancelled it, and when another command is still running busy (this one
// then does not run: a command cannot start inside another). Any other
// exception from the command passes on once the windows are as they were.
bool RunCancellable(QProgressBar* bar, const std::function<void(const ProgressFunc&)>& command);

// A command is running busy now.
bool CommandRunning();
