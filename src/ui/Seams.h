// The places where the program meets the desktop and tests step in: file
// dialogs and the clipboard. Each call goes to an installed hook when there is
// one (tests install them) and to the real Qt facility otherwise.
#pragma once

#include <QImage>
#include <functional>
#include <string>

class QWidget;

struct FileDialogRequest {
    std::string title;       // dialog caption
    std::string filter;      // Qt filter text, e.g. "Bitmap (*.bmp);;All files (*)"
    std::string defaultExt;  // appended when the typed name has no extension, without the dot
    std::string fileName;    // proposed file name (may include a folder)
};

// Both return the chosen path (UTF-8), or an empty string when cancelled.
// Both start in the dialog folder (below) when there is one: the request's
// proposed name keeps its own name part ("Untitled") but is put into that
// folder, and the hook sees it so.
using FileDialogHook = std::function<std::string(const FileDialogRequest&)>;
void SetSaveDialogHook(FileDialogHook hook);
void SetOpenDialogHook(FileDialogHook hook);
std::string RunSaveDialog(QWidget* parent, const FileDialogRequest& request);
std::string RunOpenDialog(QWidget* parent, const FileDialogRequest& request);

// The folder file dialogs start in: that of the last picture opened or the
// last file chosen in a dialog, whichever came last; "" until then.
void SetDialogFolderFrom(const std::string& path);
void SetDialogFolder(const std::string& folder);
std::string DialogFolder();

// The clipboard's bitmap. ClipboardImage returns a null image when the
// clipboard holds no picture.
void SetClipboardImage(const QImage& image);
QImage ClipboardImage();

// The main window, once it exists; tool windows place themselves beside it.
// Null until the main window registers itself.
void SetMainWindowWidget(QWidget* window);
QWidget* MainWindowWidget();
