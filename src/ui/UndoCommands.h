// Undo and redo as the windows run them, and what the windows say about the
// history and about results that were never saved.
#pragma once

#include <cstdint>
#include <string>

class Workspace;

// The document's last step undone, or the next one redone. False when there
// is none or a command is running busy; a step that cannot be carried out
// (memory) is shown to the user and the document stays as it was.
bool UndoStep(Workspace& workspace);
bool RedoStep(Workspace& workspace);
// An undo or redo is trading the document's images with its history now: a
// slot presented meanwhile holds an earlier state coming back, not a
// command's new result, so a window keeps what the step brings back with it
// (the filter) instead of starting afresh.
bool UndoOrRedoRunning();

// The Edit menu's items: "Undo NAME" / "Redo NAME", plain "Undo" / "Redo"
// when there is nothing.
std::string UndoItemText(const Workspace& workspace);
std::string RedoItemText(const Workspace& workspace);

// The history's limit in the unit the user sets it in (MB of 2^20 bytes).
constexpr std::uint64_t kBytesPerMegabyte = std::uint64_t(1) << 20;
// "Kept: 12 steps to undo, 2 to redo, taking 345.6 MB of at most 2048 MB."
std::string HistoryUseText(const Workspace& workspace);

// Which slots hold results that were never saved, as the question before
// they could be lost names them: "The working image (Image after inverse
// FFT) and the spectrum (FFT result) hold results that were never saved."
// Empty when neither is asked about.
std::string UnsavedResultsText(const Workspace& workspace, bool working, bool spectrum);
