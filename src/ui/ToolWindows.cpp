/*
 * Owns the two tool windows and offers the placement and wheel helpers they share. The static
 * unique_ptrs hold the objects, while FormDump and FormHistogram are plain pointers to them, set
 * and cleared together with their owners.
 */
#include "ui/ToolWindows.h"

#include "ui/Seams.h"
#include "ui/TFDump.h"
#include "ui/TFHistogram.h"
#include "ui/WindowPlacement.h"

#include <QCoreApplication>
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
    // Cleared before the window goes, so code that runs during its destruction already finds null.
    FormDump = nullptr;
    DumpWindow().reset();
    FormHistogram = nullptr;
    HistogramWindow().reset();
}

void PlaceAtWorkAreaTopRight(QWidget* window)
{
    const QRect area = WorkAreaOf(window);
    // QRect::right() is the last pixel inside, hence the + 1.
    MoveFrameTo(window, QPoint(area.right() + 1 - FrameRectOf(window).width(), area.top()));
}

void PlaceBesideMainWindow(QWidget* window) { PlaceToolWindow(window); }

int WheelSteps(const QWheelEvent* event, int& remainder)
{
    constexpr int kNotch = 120;
    // Three events of 50 give 0, 0 and 1 step and leave 30; division rounds towards zero, so
    // downward turns mirror this.
    remainder += event->angleDelta().y();
    const int steps = remainder / kNotch;
    remainder -= steps * kNotch;
    return steps;
}
