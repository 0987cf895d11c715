// The application object itself: exceptions that escape an event handler are
// shown and the program goes on; message boxes are readable. This program
// runs its tests inside the real application object instead of the plain one
// the other test programs use.
#include "ui/Application.h"
#include "ui/MessageBoxes.h"

#include <QEvent>
#include <QLabel>
#include <QMessageBox>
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

    const QString text =
        "Cannot open /home/someone/pictures/a rather long folder name/another one/picture.tif: "
        "the file holds no picture";
    std::unique_ptr<QMessageBox> box = MakeErrorBox(text, MessageParent());
    EXPECT_EQ(box->parentWidget(), &tool);
    EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
    box->show();
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    // As wide as the text up to two thirds of the work area, and tall enough
    // for every line it wraps into.
    const int area = box->screen()->availableGeometry().width();
    EXPECT_GE(label->width(), std::min(label->fontMetrics().horizontalAdvance(text), area * 2 / 3));
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_LE(box->width(), area);
    box->close();
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    OndelleApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
