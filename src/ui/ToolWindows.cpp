#include "ui/ToolWindows.h"

#include "ui/Seams.h"
#include "ui/TFDump.h"
#include "ui/TFHistogram.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWheelEvent>
#include <QWidget>
#include <memory>

namespace {
std::unique_ptr<TFormDump>& DumpWindow()
{
    static std::unique_ptr<TFormDump> window;
    return window;
}

std::unique_ptr<TFormHistogram>& HistogramWindow()
{
    static std::unique_ptr<TFormHistogram> window;
    return window;
}

QRect WorkArea(const QWidget* window)
{
    QScreen* screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}
}  // namespace

void CreateToolWindows()
{
    // Widgets must go before the application does; post routines run at the
    // start of its destruction.
    static bool cleanupRegistered = false;
    if (!cleanupRegistered) {
        qAddPostRoutine(DestroyToolWindows);
        cleanupRegistered = true;
    }
    if (!DumpWindow()) {
        DumpWindow() = std::make_unique<TFormDump>();
        FormDump = DumpWindow().get();
    }
    if (!HistogramWindow()) {
        HistogramWindow() = std::make_unique<TFormHistogram>();
        FormHistogram = HistogramWindow().get();
    }
}

void DestroyToolWindows()
{
    FormDump = nullptr;
    DumpWindow().reset();
    FormHistogram = nullptr;
    HistogramWindow().reset();
}

void PlaceAtWorkAreaTopRight(QWidget* window)
{
    const QRect area = WorkArea(window);
    const int width = window->frameGeometry().width();
    window->move(area.left() + area.width() - width, area.top());
}

void PlaceBesideMainWindow(QWidget* window)
{
    const QWidget* main = MainWindowWidget();
    if (!main) {
        PlaceAtWorkAreaTopRight(window);
        return;
    }
    const QRect area = WorkArea(window);
    const QRect beside = main->frameGeometry();
    const int width = window->frameGeometry().width();
    int left = beside.left() + beside.width();
    if (left + width > area.left() + area.width()) left = area.left() + area.width() - width;
    window->move(left, beside.top());
}

int WheelSteps(const QWheelEvent* event, int& remainder)
{
    constexpr int kNotch = 120;
    remainder += event->angleDelta().y();
    const int steps = remainder / kNotch;
    remainder -= steps * kNotch;
    return steps;
}
