#include "ui/MessageBoxes.h"

#include "ui/Seams.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <algorithm>

namespace {
constexpr QChar kBreakHere(0x200b);  // zero width space: a line may end here
// Words longer than this get places to break; shorter ones always fit.
constexpr int kLongWord = 32;
// Messages longer than this show their start in the box and all of them in
// the part that the "Show Details..." button opens.
constexpr int kLongMessage = 600;

int LongestLineWidth(const QLabel& label)
{
    int longest = 0;
    for (const QString& line : label.text().split('\n'))
        longest = std::max(longest, label.fontMetrics().horizontalAdvance(line));
    return longest;
}

// A message box never grows wider than Qt lets it (the screen less 480
// pixels, at most 1000; the whole screen up to 1024): a label wider than
// its room there would be cut at the box's edge.
int LabelWidthLimit(const QMessageBox& box, int screenWidth)
{
    const int boxLimit = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
    int around = 24;  // the spacing beside the icon and some room to spare
    if (const auto* icon = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")))
        around += icon->sizeHint().width();
    if (const QLayout* layout = box.layout())
        around += layout->contentsMargins().left() + layout->contentsMargins().right();
    return std::max(100, std::min(screenWidth * 2 / 3, boxLimit - around));
}

bool IsSeparator(QChar ch) { return QStringLiteral("/\\_-.,;:=&?").contains(ch); }

// Word wrap breaks lines only at spaces, so a long file name would run past
// the edge of the box and be cut. A word longer than kLongWord may break
// after a separator of a path, or after kLongWord characters with none.
QString LongWordWithBreaks(const QString& word)
{
    QString out;
    int run = 0;  // characters since the last break
    for (const QChar ch : word) {
        out += ch;
        if (++run >= 8 && (IsSeparator(ch) || run >= kLongWord)) {
            out += kBreakHere;
            run = 0;
        }
    }
    return out;
}

// The start of a long message, ended at a space where one is near.
QString Beginning(const QString& text)
{
    const int space = text.lastIndexOf(' ', kLongMessage);
    const int end = space > kLongMessage / 2 ? space : kLongMessage;
    return text.left(end) + QStringLiteral(" …");
}
}  // namespace

QString WithBreaks(const QString& text)
{
    QString out;
    int start = 0;
    for (int i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text[i].isSpace()) continue;
        const QString word = text.mid(start, i - start);
        out += word.size() > kLongWord ? LongWordWithBreaks(word) : word;
        if (i < text.size()) out += text[i];
        start = i + 1;
    }
    return out;
}

QString WithoutBreaks(QString text) { return text.remove(kBreakHere); }

QWidget* MessageParent()
{
    if (QWidget* active = QApplication::activeWindow()) return active;
    return MainWindowWidget();
}

std::unique_ptr<QMessageBox> MakeErrorBox(const QString& text, QWidget* parent)
{
    const bool longMessage = text.size() > kLongMessage;
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QApplication::applicationName(),
                                             WithBreaks(longMessage ? Beginning(text) : text),
                                             QMessageBox::Ok, parent);
    // The whole text, selectable and scrolled, wrapped by the text view.
    if (longMessage) box->setDetailedText(text);
    // The equalizer, pixel viewer and histogram stay on top of other windows;
    // a box under them could not be read or answered.
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Qt wraps a message at half the screen's width; a line that fits two
    // thirds of the work area, and the box, is kept whole instead.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        const int limit = LabelWidthLimit(*box, WorkAreaOf(parent).width());
        label->setWordWrap(true);
        label->setMinimumWidth(std::min(LongestLineWidth(*label) + 2, limit));
        label->setMaximumWidth(limit);
    }
    return box;
}

void ShowErrorBox(const QString& text) { MakeErrorBox(text, MessageParent())->exec(); }
