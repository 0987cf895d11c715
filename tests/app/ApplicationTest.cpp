// The application object itself: exceptions that escape an event handler are
// shown and the program goes on; message boxes are readable. This program
// runs its tests inside the real application object instead of the plain one
// the other test programs use.
#include "ui/Application.h"
#include "ui/MessageBoxes.h"

#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// An object whose event handler throws what it is told to.
class Thrower : public QObject {
public:
    std::function<void()> throwSomething;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User) throwSomething();
        return QObject::event(event);
    }
};

struct Unrelated {};

}  // namespace

TEST(Application, ShowsEveryEscapingExceptionAndGoesOn)
{
    std::vector<std::string> shown;
    SetExceptionDisplay([&shown](const std::string& message) { shown.push_back(message); });
    const struct {
        const char* what;
        std::function<void()> throwIt;
        std::string message;
    } cases[] = {
        {"a standard exception shows its message",
         [] { throw std::runtime_error("Cannot read x.tif"); }, "Cannot read x.tif"},
        {"running out of memory", [] { throw std::bad_alloc(); }, "Out of memory."},
        {"a number", [] { throw 42; }, kUnknownErrorMessage},
        {"a class of no known kind", [] { throw Unrelated(); }, kUnknownErrorMessage},
    };
    Thrower thrower;
    for (const auto& c : cases) {
        shown.clear();
        thrower.throwSomething = c.throwIt;
        QEvent event(QEvent::User);
        EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &event)) << c.what;
        EXPECT_EQ(shown, std::vector<std::string>{c.message}) << c.what;
    }
    // Still answering events afterwards.
    thrower.throwSomething = [] {};
    QEvent event(QEvent::User);
    EXPECT_TRUE(QCoreApplication::sendEvent(&thrower, &event));
    SetExceptionDisplay(nullptr);
}

TEST(Application, ErrorBoxesStayOnTopOverTheActiveWindowAndShowTheirWholeText)
{
    QWidget tool(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    tool.resize(200, 100);
    tool.show();
    tool.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tool));
    EXPECT_EQ(MessageParent(), &tool);

    const QString folders = "/home/someone/pictures/a rather long folder name/another one/";
    const QString longWord = QString("a_file_name_without_any_space_").repeated(6) + ".tif";
    const struct {
        const char* name;
        QString text;
        bool details;
    } cases[] = {
        {"a path with spaces", "Cannot open " + folders + "picture.tif: the file holds no picture",
         false},
        {"a name wider than the screen", "Cannot open " + folders + longWord + ": it is damaged",
         false},
        {"a message longer than a box should be",
         "Cannot open " + folders + longWord.repeated(4) + ": it is damaged", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QMessageBox> box = MakeErrorBox(c.text, MessageParent());
        EXPECT_EQ(box->parentWidget(), &tool);
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
        box->show();
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        // As wide as the text up to two thirds of the work area, inside the
        // box, and tall enough for every line it wraps into.
        const int area = box->screen()->availableGeometry().width();
        const QString shown = WithoutBreaks(label->text());
        EXPECT_GE(label->width(),
                  std::min(label->fontMetrics().horizontalAdvance(shown), area * 2 / 3 - 150));
        EXPECT_LE(label->geometry().right(), box->contentsRect().right());
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        EXPECT_LE(box->width(), area);
        // No piece that a line cannot break runs past the label's edge.
        const QRegularExpression breaks(QStringLiteral("[\\s\\x{200b}]"));
        for (const QString& piece : label->text().split(breaks, Qt::SkipEmptyParts))
            EXPECT_LE(label->fontMetrics().horizontalAdvance(piece), label->width())
                << piece.toStdString();
        // All of it is there: in the box, or in the details the box opens.
        if (c.details) {
            EXPECT_EQ(box->detailedText(), c.text);
            EXPECT_TRUE(c.text.startsWith(shown.chopped(2))) << shown.toStdString();
        } else {
            EXPECT_EQ(shown, c.text);
            EXPECT_EQ(box->detailedText(), "");
        }
        box->close();
    }
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    OndelleApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
