#include "ui/WindowPlacement.h"

#include "ui/Seams.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace {
// How far each cascaded frame is set off from the one before: about a title
// bar, so that every title stays in view.
constexpr int kCascadeStep = 28;

bool FrameKnown(const QWidget* window)
{
    return window->isWindow() && window->frameGeometry() != window->geometry();
}

bool Overlaps(const QRect& frame, const std::vector<QRect>& others)
{
    return std::any_of(others.begin(), others.end(),
                       [&frame](const QRect& other) { return frame.intersects(other); });
}

// The room below (x, y) for a frame of width w: down to the area's bottom or
// the first frame to avoid below that point, whichever comes first.
int RoomBelow(const ToolPlacementRequest& q, const std::vector<QRect>& avoid, int x, int y, int w)
{
    int room = q.area.bottom() + 1 - y;
    for (const QRect& r : avoid)
        if (r.left() < x + w && r.right() >= x && r.top() >= y) room = std::min(room, r.top() - y);
    return room;
}

// Frame rectangles that fit the area's width, at the corners next to the
// main window's and the taken frames' edges; each as tall as the window or
// as the room there allows.
std::vector<QRect> CandidateFrames(const ToolPlacementRequest& q, const std::vector<QRect>& avoid)
{
    const int w = q.frameSize.width();
    std::vector<int> xs{q.anchor.right() + 1, q.anchor.left(), q.anchor.left() - w, q.area.left(),
                        q.area.right() + 1 - w};
    std::vector<int> ys{q.anchor.top(), q.anchor.bottom() + 1, q.area.top()};
    for (const QRect& t : q.taken) {
        xs.insert(xs.end(), {t.left(), t.right() + 1, t.left() - w});
        ys.insert(ys.end(), {t.top(), t.bottom() + 1});
    }
    std::vector<QRect> frames;
    for (int y : ys) {
        if (y < q.area.top()) continue;
        for (int x : xs) {
            const int left = std::max(q.area.left(), std::min(x, q.area.right() + 1 - w));
            const int height = std::min(q.frameSize.height(), RoomBelow(q, avoid, left, y, w));
            if (height > 0) frames.emplace_back(left, y, w, height);
        }
    }
    return frames;
}

// Pixels between two rectangles across and down (0 when they touch or meet).
int Gap(const QRect& a, const QRect& b)
{
    const int dx = std::max({0, a.left() - b.right() - 1, b.left() - a.right() - 1});
    const int dy = std::max({0, a.top() - b.bottom() - 1, b.top() - a.bottom() - 1});
    return dx + dy;
}

// Of the candidates that pass the test, the one nearest the main window, then
// the one whose top is nearest the main window's top, then the one nearest
// the main window's right side. Without a main window: the area's top-right.
bool BestFrame(const ToolPlacementRequest& q, const std::vector<QRect>& avoid, int minHeight,
               QRect& best)
{
    const bool anchored = q.anchor.isValid();
    const int preferredX =
        anchored ? q.anchor.right() + 1 : q.area.right() + 1 - q.frameSize.width();
    const int preferredY = anchored ? q.anchor.top() : q.area.top();
    const auto key = [&](const QRect& r) {
        return std::make_tuple(anchored ? Gap(r, q.anchor) : 0, std::abs(r.top() - preferredY),
                               std::abs(r.left() - preferredX));
    };
    bool found = false;
    for (const QRect& frame : CandidateFrames(q, avoid)) {
        if (frame.height() < minHeight || !q.area.contains(frame) || Overlaps(frame, avoid))
            continue;
        if (!found || key(frame) < key(best)) best = frame;
        found = true;
    }
    return found;
}

QRect CascadedFrame(const ToolPlacementRequest& q)
{
    QPoint corner =
        q.anchor.isValid() ? QPoint(q.anchor.right() + 1, q.anchor.top()) : q.area.topLeft();
    if (!q.taken.empty()) corner = q.taken.back().topLeft() + QPoint(kCascadeStep, kCascadeStep);
    QRect frame(corner, q.frameSize);
    if (frame.right() > q.area.right()) frame.moveRight(q.area.right());
    if (frame.bottom() > q.area.bottom()) frame.moveBottom(q.area.bottom());
    if (frame.left() < q.area.left()) frame.moveLeft(q.area.left());
    if (frame.top() < q.area.top()) frame.moveTop(q.area.top());
    return frame;
}

QWidget* FramedReference(const QWidget* except)
{
    QWidget* main = MainWindowWidget();
    if (main && main != except && main->isVisible() && FrameKnown(main)) return main;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != except && w->isVisible() && FrameKnown(w)) return w;
    return nullptr;
}
}  // namespace

QRect PlaceToolFrame(const ToolPlacementRequest& q)
{
    const int fullHeight = q.frameSize.height();
    const int shortest = std::min(fullHeight, std::max(q.minimumFrameHeight, 1));
    std::vector<QRect> besideMain = q.taken;
    if (q.anchor.isValid()) besideMain.push_back(q.anchor);
    QRect best;
    if (BestFrame(q, besideMain, fullHeight, best)) return best;
    if (BestFrame(q, besideMain, shortest, best)) return best;
    if (BestFrame(q, q.taken, fullHeight, best)) return best;
    if (BestFrame(q, q.taken, shortest, best)) return best;
    return CascadedFrame(q);
}

QRect WorkAreaOf(const QWidget* window)
{
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QMargins FrameMarginsOf(const QWidget* window)
{
    // A window not made yet is placed by Qt with its frame's corner at the
    // point asked for; its size then is all there is to go by.
    if (!window->testAttribute(Qt::WA_WState_Created)) return {};
    const QWidget* framed = FrameKnown(window) ? window : FramedReference(window);
    if (!framed) return {};
    const QRect frame = framed->frameGeometry();
    const QRect client = framed->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

QRect FrameRectOf(const QWidget* window)
{
    if (FrameKnown(window)) return window->frameGeometry();
    return window->geometry().marginsAdded(FrameMarginsOf(window));
}

void MoveFrameTo(QWidget* window, QPoint frameTopLeft)
{
    if (FrameKnown(window) || !window->testAttribute(Qt::WA_WState_Created)) {
        // Qt places a framed window, or one not yet made, by its frame.
        window->move(frameTopLeft);
        return;
    }
    // A window that exists but has not been framed yet would be placed by
    // its client area, its title bar above the point. The client goes where
    // the frame will put it, and the window system is asked to put the frame
    // at the point when it maps the window.
    const QMargins m = FrameMarginsOf(window);
    window->move(frameTopLeft + QPoint(m.left(), m.top()));
    if (QWindow* handle = window->windowHandle()) handle->setFramePosition(frameTopLeft);
}

namespace {
void FitFrameOnWorkArea(QWidget* window)
{
    const QRect area = WorkAreaOf(window);
    QRect frame = FrameRectOf(window);
    const QSize extra = frame.size() - window->size();
    const QSize fitting(std::min(frame.width(), area.width()),
                        std::min(frame.height(), area.height()));
    if (fitting != frame.size()) {
        window->resize(fitting - extra);
        frame.setSize(fitting);
    }
    QPoint corner = frame.topLeft();
    corner.setX(std::max(area.left(), std::min(corner.x(), area.right() + 1 - frame.width())));
    corner.setY(std::max(area.top(), std::min(corner.y(), area.bottom() + 1 - frame.height())));
    if (corner != frame.topLeft() || !FrameKnown(window)) MoveFrameTo(window, corner);
}

// Fits a window on the work area again as soon as its frame is known: before
// that its size can only be estimated.
class FitWhenFramed : public QObject {
public:
    explicit FitWhenFramed(QWidget* window) : QObject(window), window_(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool moved = event->type() == QEvent::Show || event->type() == QEvent::Move ||
                           event->type() == QEvent::Resize;
        if (watched == window_ && moved && window_->isVisible() && FrameKnown(window_)) {
            window_->removeEventFilter(this);
            deleteLater();
            FitFrameOnWorkArea(window_);
        }
        return false;
    }

private:
    QWidget* window_;
};
}  // namespace

void KeepFrameOnWorkArea(QWidget* window)
{
    FitFrameOnWorkArea(window);
    if (!FrameKnown(window)) new FitWhenFramed(window);
}

void PlaceToolWindow(QWidget* window)
{
    // The layout may still widen the window to what its controls need; it
    // is placed at the size it will have.
    if (QLayout* layout = window->layout()) layout->activate();
    ToolPlacementRequest request;
    request.area = WorkAreaOf(window);
    const QRect frame = FrameRectOf(window);
    request.frameSize = frame.size();
    const int extraHeight = frame.height() - window->height();
    // A window shortened to fit keeps at least two thirds of its height: a
    // sliver of a tool window is of no use beside the main window.
    const int smallest = std::max(window->minimumHeight(), window->minimumSizeHint().height());
    request.minimumFrameHeight = std::max(smallest + extraHeight, frame.height() * 2 / 3);
    if (const QWidget* main = MainWindowWidget()) request.anchor = FrameRectOf(main);
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && other->windowType() == Qt::Tool)
            request.taken.push_back(FrameRectOf(other));

    const QRect placed = PlaceToolFrame(request);
    if (placed.height() != frame.height())
        window->resize(window->width(), placed.height() - extraHeight);
    MoveFrameTo(window, placed.topLeft());
}
