// The places where the program meets the desktop and tests step in: file
// dialogs and the clipboard. Each call goes to an installed hook when there is
// one (tests install them) and to the real Qt facility otherwise.
#pragma once

#include <QImage>
#include <functional>
#include <optional>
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

// A number asked of the user in a small dialog; the hook (tests) answers in
// its place. Empty when cancelled.
struct NumberDialogRequest {
    std::string title;
    std::string label;
    double value = 0.0;    // proposed
    double minimum = 0.0;  // the smallest accepted
    int decimals = 4;
};
using NumberDialogHook = std::function<std::optional<double>(const NumberDialogRequest&)>;
void SetNumberDialogHook(NumberDialogHook hook);
std::optional<double> RunNumberDialog(QWidget* parent, const NumberDialogRequest& request);

// A line of text asked of the user in a small dialog; the hook (tests)
// answers in its place. Empty when cancelled.
struct TextDialogRequest {
    std::string title;
    std::string label;
    std::string text;  // proposed
};
using TextDialogHook = std::function<std::optional<std::string>(const TextDialogRequest&)>;
void SetTextDialogHook(TextDialogHook hook);
std::optional<std::string> RunTextDialog(QWidget* parent, const TextDialogRequest& request);

// Where a command's second picture comes from: asked only while the
// clipboard holds a picture (a file otherwise); the hook answers in tests.
enum class PictureSource { File, Clipboard, Cancelled };
using PictureSourceHook = std::function<PictureSource(const std::string& title)>;
void SetPictureSourceHook(PictureSourceHook hook);
PictureSource RunPictureSourceChoice(QWidget* parent, const std::string& title);

// The question before results that were never saved could be lost (the
// program closes, a file takes their place): `text` names them. The hook
// (tests) answers in its place.
enum class SaveChangesAnswer { Save, Discard, Cancel };
using SaveChangesHook = std::function<SaveChangesAnswer(const std::string& text)>;
void SetSaveChangesHook(SaveChangesHook hook);
SaveChangesAnswer AskSaveChanges(QWidget* parent, const std::string& text);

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
