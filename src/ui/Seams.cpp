/*
 * Sends each file dialog request to its hook when one is set and otherwise to a QFileDialog built
 * for that call. The hooks and the main window pointer are program-wide state held in
 * function-local statics; setters and readers reach the same object through the returned
 * reference.
 */
#include "ui/Seams.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

namespace {
FileDialogHook& SaveHook()
{
    // Made on the first call, so a hook can be set even during static initialisation elsewhere.
    static FileDialogHook hook;
    return hook;
}
FileDialogHook& OpenHook()
{
    static FileDialogHook hook;
    return hook;
}

std::string RunDialog(QWidget* parent, const FileDialogRequest& r, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, QString::fromStdString(r.title));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                        : QFileDialog::ExistingFile);
    // Empty request fields are skipped, which leaves the dialog's own defaults in force.
    if (!r.filter.empty()) dialog.setNameFilter(QString::fromStdString(r.filter));
    if (!r.defaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(r.defaultExt));
    if (!r.fileName.empty()) dialog.selectFile(QString::fromStdString(r.fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first().toStdString();
}
}  // namespace

// An empty function takes the hook out again and brings the real dialog back.
void SetSaveDialogHook(FileDialogHook hook) { SaveHook() = std::move(hook); }
void SetOpenDialogHook(FileDialogHook hook) { OpenHook() = std::move(hook); }

std::string RunSaveDialog(QWidget* parent, const FileDialogRequest& request)
{
    // The hook sees the request but not the parent, and its answer is returned unchanged.
    if (SaveHook()) return SaveHook()(request);
    return RunDialog(parent, request, QFileDialog::AcceptSave);
}

std::string RunOpenDialog(QWidget* parent, const FileDialogRequest& request)
{
    if (OpenHook()) return OpenHook()(request);
    return RunDialog(parent, request, QFileDialog::AcceptOpen);
}

void SetClipboardImage(const QImage& image) { QGuiApplication::clipboard()->setImage(image); }

QImage ClipboardImage()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    // A null image covers both a clipboard without data and one holding something else, such as
    // text.
    if (!mime || !mime->hasImage()) return QImage();
    return qvariant_cast<QImage>(mime->imageData());
}

namespace {
QWidget*& MainWidget()
{
    static QWidget* widget = nullptr;
    return widget;
}
}  // namespace

void SetMainWindowWidget(QWidget* window) { MainWidget() = window; }
QWidget* MainWindowWidget() { return MainWidget(); }
