#include "ui/MessageBoxes.h"

#include "ui/Seams.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <algorithm>

namespace {
int LongestLineWidth(const QLabel& label)
{
    int longest = 0;
    for (const QString& line : label.text().split('\n'))
        longest = std::max(longest, label.fontMetrics().horizontalAdvance(line));
    return longest;
}
}  // namespace

QWidget* MessageParent()
{
    if (QWidget* active = QApplication::activeWindow()) return active;
    return MainWindowWidget();
}

std::unique_ptr<QMessageBox> MakeErrorBox(const QString& text, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QApplication::applicationName(),
                                             text, QMessageBox::Ok, parent);
    // The equalizer, pixel viewer and histogram stay on top of other windows;
    // a box under them could not be read or answered.
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Qt wraps a message at half the screen's width and breaks long file
    // names anywhere; a line that fits two thirds of the work area is kept
    // whole instead.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        const int limit = WorkAreaOf(parent).width() * 2 / 3;
        label->setMinimumWidth(std::min(LongestLineWidth(*label) + 2, limit));
    }
    return box;
}

void ShowErrorBox(const QString& text) { MakeErrorBox(text, MessageParent())->exec(); }
