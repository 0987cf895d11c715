// Notes in the main window's status bar that say why a command did nothing
// (no spectrum yet, nothing to convert, nothing on the clipboard), so that a
// click never goes unanswered.
#pragma once

#include <QString>

// Shows `text` in the main window's status bar for a while; a no-op before
// the main window exists.
void ShowStatusNote(const QString& text);

// The texts, in one place, so that every window says the same thing.
extern const char* const kNoSpectrumNote;
extern const char* const kNoPictureNote;
extern const char* const kNoClipboardPictureNote;

class Image;

// True when `image` holds samples: a command on it has something to act on.
bool HoldsSamples(const Image* image);

// Why a colour command left `image` as it was, for the note after the
// workspace has refused it.
QString ToRgbRefusal(const Image* image);
QString ToYCrCbRefusal(const Image* image);
QString ToGreyRefusal(const Image* image);
