/*
 * Puts the program's questions to the user, one function for each. A dialog function first looks
 * for its hook, kept in a function-local static, and returns the hook's answer; without a hook it
 * runs a modal Qt dialog. File requests also go through the dialog folder: InFolder moves the
 * proposed name there before the hook or dialog sees it, and Remembered keeps the chosen file's
 * folder for the next request. The clipboard and the main window pointer are reached directly,
 * without hooks. The shared state has no locks, so it is for the GUI thread.
 */
#include "ui/Seams.h"

#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>

namespace {
// Built on first use, so a hook can be installed at any time; it starts empty, which selects the
// real dialog.
FileDialogHook& SaveHook()
{
    static FileDialogHook hook;
    return hook;
}
FileDialogHook& OpenHook()
{
    static FileDialogHook hook;
    return hook;
}

std::string& Folder()
{
    static std::string folder;
    return folder;
}

// The request as the dialog is to start: the proposed name moved into the
// dialog folder.
FileDialogRequest InFolder(FileDialogRequest request)
{
    if (Folder().empty()) return request;
    // Only the last part of the name is kept: with the folder /data, a proposed /tmp/Untitled
    // becomes /data/Untitled.
    const QString name = QFileInfo(QString::fromStdString(request.fileName)).fileName();
    request.fileName = QDir(QString::fromStdString(Folder())).filePath(name).toStdString();
    return request;
}

// Hook and dialog answers both pass through here; the empty string of a cancelled dialog leaves
// the folder as it was.
std::string Remembered(const std::string& chosen)
{
    if (!chosen.empty()) SetDialogFolderFrom(chosen);
    return chosen;
}

std::string RunDialog(QWidget* parent, const FileDialogRequest& r, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, QString::fromStdString(r.title));
    dialog.setAcceptMode(mode);
    // A save may name a file that does not exist yet; an open must pick one that does.
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    if (!r.filter.empty()) dialog.setNameFilter(QString::fromStdString(r.filter));
    if (!r.defaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(r.defaultExt));
    if (!r.fileName.empty()) dialog.selectFile(QString::fromStdString(r.fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first().toStdString();
}
}  // namespace

// Passing an empty function brings the real dialog back.
void SetSaveDialogHook(FileDialogHook hook) { SaveHook() = std::move(hook); }
void SetOpenDialogHook(FileDialogHook hook) { OpenHook() = std::move(hook); }

std::string RunSaveDialog(QWidget* parent, const FileDialogRequest& request)
{
    const FileDialogRequest start = InFolder(request);
    if (SaveHook()) return Remembered(SaveHook()(start));
    return Remembered(RunDialog(parent, start, QFileDialog::AcceptSave));
}

std::string RunOpenDialog(QWidget* parent, const FileDialogRequest& request)
{
    const FileDialogRequest start = InFolder(request);
    if (OpenHook()) return Remembered(OpenHook()(start));
    return Remembered(RunDialog(parent, start, QFileDialog::AcceptOpen));
}

namespace {
NumberDialogHook& NumberHook()
{
    static NumberDialogHook hook;
    return hook;
}
PictureSourceHook& SourceHook()
{
    static PictureSourceHook hook;
    return hook;
}
}  // namespace

void SetNumberDialogHook(NumberDialogHook hook) { NumberHook() = std::move(hook); }

// The hook's answer is returned as it is; the range from the minimum to 1e12 binds only the real
// dialog.
std::optional<double> RunNumberDialog(QWidget* parent, const NumberDialogRequest& r)
{
    if (NumberHook()) return NumberHook()(r);
    bool ok = false;
    const double value = QInputDialog::getDouble(parent, QString::fromStdString(r.title),
                                                 QString::fromStdString(r.label), r.value,
                                                 r.minimum, 1e12, r.decimals, &ok);
    // getDouble returns a number even when cancelled, so only the flag tells the two apart.
    if (!ok) return std::nullopt;
    return value;
}

namespace {
TextDialogHook& TextHook()
{
    static TextDialogHook hook;
    return hook;
}
}  // namespace

void SetTextDialogHook(TextDialogHook hook) { TextHook() = std::move(hook); }

std::optional<std::string> RunTextDialog(QWidget* parent, const TextDialogRequest& r)
{
    if (TextHook()) return TextHook()(r);
    bool ok = false;
    const QString text = QInputDialog::getText(parent, QString::fromStdString(r.title),
                                               QString::fromStdString(r.label), QLineEdit::Normal,
                                               QString::fromStdString(r.text), &ok);
    // OK on an emptied line returns an empty string, which is not the same as the empty optional
    // of a cancel.
    if (!ok) return std::nullopt;
    return text.toStdString();
}

void SetPictureSourceHook(PictureSourceHook hook) { SourceHook() = std::move(hook); }

PictureSource RunPictureSourceChoice(QWidget* parent, const std::string& title)
{
    // The hook comes before the look at the clipboard, so it is asked even when there is no
    // picture there.
    if (SourceHook()) return SourceHook()(title);
    if (ClipboardImage().isNull()) return PictureSource::File;
    QMessageBox box(QMessageBox::Question, QString::fromStdString(title),
                    "Use a picture file or the picture on the clipboard?", QMessageBox::Cancel,
                    parent);
    QPushButton* file = box.addButton("File...", QMessageBox::AcceptRole);
    QPushButton* clip = box.addButton("Clipboard picture", QMessageBox::AcceptRole);
    box.setDefaultButton(file);
    box.exec();
    // Both buttons have the same role, so the clicked button itself is compared; Cancel, Escape or
    // closing the box falls through to Cancelled.
    if (box.clickedButton() == file) return PictureSource::File;
    if (box.clickedButton() == clip) return PictureSource::Clipboard;
    return PictureSource::Cancelled;
}

namespace {
SaveChangesHook& SaveChangesQuestionHook()
{
    static SaveChangesHook hook;
    return hook;
}
}  // namespace

void SetSaveChangesHook(SaveChangesHook hook) { SaveChangesQuestionHook() = std::move(hook); }

SaveChangesAnswer AskSaveChanges(QWidget* parent, const std::string& text)
{
    if (SaveChangesQuestionHook()) return SaveChangesQuestionHook()(text);
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), "Save changes?",
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setInformativeText(WithBreaks(QString::fromStdString(text)));
    box.setDefaultButton(QMessageBox::Save);
    // Escape and closing the box count as Cancel, so dismissing the question never discards
    // results.
    box.setEscapeButton(QMessageBox::Cancel);
    // Above the tool windows that stay on top, where it can be answered.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    switch (box.exec()) {
    case QMessageBox::Save:
        return SaveChangesAnswer::Save;
    case QMessageBox::Discard:
        return SaveChangesAnswer::Discard;
    default:
        return SaveChangesAnswer::Cancel;
    }
}

// Drops the last part of the path without checking the disk: /data/a.bmp gives /data, and so does
// /data/pics. A relative path is resolved against the current directory.
void SetDialogFolderFrom(const std::string& path)
{
    Folder() = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
}

void SetDialogFolder(const std::string& folder) { Folder() = folder; }
std::string DialogFolder() { return Folder(); }

void SetClipboardImage(const QImage& image) { QGuiApplication::clipboard()->setImage(image); }

QImage ClipboardImage()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    // The clipboard may have no data object at all, so the pointer is tested before it is asked
    // for a picture.
    if (!mime || !mime->hasImage()) return QImage();
    return qvariant_cast<QImage>(mime->imageData());
}

namespace {
// A plain pointer: it neither owns the window nor notices its deletion.
QWidget*& MainWidget()
{
    static QWidget* widget = nullptr;
    return widget;
}
}  // namespace

void SetMainWindowWidget(QWidget* window) { MainWidget() = window; }
QWidget* MainWindowWidget() { return MainWidget(); }
