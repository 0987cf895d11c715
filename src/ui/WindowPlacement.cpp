#include "ui/WindowPlacement.h"

#include "ui/Seams.h"

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace {
constexpr const char* kUsableMinimumSize = "ondelleUsableMinimumSize";

// How far each cascaded frame is set off from the one before: about a title
// bar, so that every title stays in view.
constexpr int kCascadeStep = 28;

bool FrameKnown(const QWidget* window)
{
    return window->isWindow() && window->frameGeometry() != window->geometry();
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

// The room right of (x, y) in the band of height h below that point: up to
// the area's right edge or the first frame to avoid there.
int RoomRight(const ToolPlacementRequest& q, const std::vector<QRect>& avoid, int x, int y, int h)
{
    int room = q.area.right() + 1 - x;
    for (const QRect& r : avoid)
        if (r.top() < y + h && r.bottom() >= y && r.right() >= x)
            room = std::min(room, std::max(0, r.left() - x));
    return room;
}

// Frame rectangles that fit the area's width, at the corners next to the
// edges of the main window and of the frames to avoid; each as tall as the
// window or as the room there allows. A frame that may shrink is also as
// wide only as the room to its right allows, down to `minSize`.
std::vector<QRect> CandidateFrames(const ToolPlacementRequest& q, const std::vector<QRect>& avoid,
                                   QSize minSize)
{
    const int w = q.frameSize.width();
    std::vector<int> xs{q.anchor.right() + 1, q.anchor.left(), q.anchor.left() - w, q.area.left(),
                        q.area.right() + 1 - w};
    // Frames that end on the area's bottom edge too: over the main window
    // they cover the least of it.
    std::vector<int> ys{q.anchor.top(), q.anchor.bottom() + 1, q.area.top(),
                        q.area.bottom() + 1 - minSize.height()};
    for (const QRect& t : avoid) {
        xs.insert(xs.end(), {t.left(), t.right() + 1, t.left() - w});
        ys.insert(ys.end(), {t.top(), t.bottom() + 1});
    }
    std::vector<QRect> frames;
    for (int y : ys) {
        if (y < q.area.top()) continue;
        for (int x : xs) {
            int left = std::max(q.area.left(), std::min(x, q.area.right() + 1 - w));
            int width = w;
            if (minSize.width() < w && x >= q.area.left()) {
                left = std::min(x, q.area.right() + 1 - minSize.width());
                width = std::min(w, RoomRight(q, avoid, left, y, minSize.height()));
                if (width < minSize.width()) continue;
            }
            const int height = std::min(q.frameSize.height(), RoomBelow(q, avoid, left, y, width));
            if (height > 0) frames.emplace_back(left, y, width, height);
            // A shortened frame leaves room for the windows still to come.
            if (minSize.height() < height) frames.emplace_back(left, y, width, minSize.height());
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

long long CoveredArea(const QRect& a, const QRect& b)
{
    const QRect both = a & b;
    return both.isEmpty() ? 0 : (long long)both.width() * both.height();
}

// Of the candidates that pass the test, the one that covers least of the main
// window, then the one nearest it, then the one whose top is nearest the main
// window's top, then the one nearest the main window's right side. Without a
// main window: the area's top-right.
bool BestFrame(const ToolPlacementRequest& q, const std::vector<QRect>& avoid, QSize minSize,
               QRect& best)
{
    const bool anchored = q.anchor.isValid();
    const int preferredX =
        anchored ? q.anchor.right() + 1 : q.area.right() + 1 - q.frameSize.width();
    const int preferredY = anchored ? q.anchor.top() : q.area.top();
    const auto key = [&](const QRect& r) {
        return std::make_tuple(anchored ? CoveredArea(r, q.anchor) : 0,
                               anchored ? Gap(r, q.anchor) : 0, std::abs(r.top() - preferredY),
                               std::abs(r.left() - preferredX), -r.height(), -r.width());
    };
    bool found = false;
    for (const QRect& frame : CandidateFrames(q, avoid, minSize)) {
        if (frame.height() < minSize.height() || frame.width() < minSize.width() ||
            !FrameIsClear(frame, q.area, avoid))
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
    // Whatever else it covers, the frame starts below the main window's title
    // and menu bar (the strip across its whole width), and is shortened to
    // end on the area.
    for (const QRect& clear : q.keepClear)
        if (frame.intersects(clear) && clear.width() >= q.anchor.width())
            frame.moveTop(clear.bottom() + 1);
    frame.setBottom(std::min(frame.bottom(), q.area.bottom()));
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

bool FrameIsClear(const QRect& frame, const QRect& area, const std::vector<QRect>& avoid)
{
    return area.contains(frame) &&
           std::none_of(avoid.begin(), avoid.end(),
                        [&frame](const QRect& other) { return frame.intersects(other); });
}

QRect PlaceToolFrame(const ToolPlacementRequest& q)
{
    const int fullHeight = q.frameSize.height();
    const QSize full = q.frameSize;
    const QSize shrunk(q.minimumFrameWidth > 0 ? std::min(full.width(), q.minimumFrameWidth)
                                               : full.width(),
                       std::min(fullHeight, std::max(q.minimumFrameHeight, 1)));
    std::vector<QRect> besideMain = q.taken;
    if (q.anchor.isValid()) besideMain.push_back(q.anchor);
    std::vector<QRect> overImage = q.taken;
    overImage.insert(overImage.end(), q.keepClear.begin(), q.keepClear.end());
    QRect best;
    if (BestFrame(q, besideMain, full, best)) return best;
    if (BestFrame(q, besideMain, shrunk, best)) return best;
    // Over the image the frame covers as little as it can: the smallest
    // usable frame, taller or wider where the room there allows.
    if (BestFrame(q, overImage, shrunk, best)) return best;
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

std::vector<QRect> MainWindowKeepClear(const QWidget* main)
{
    std::vector<QRect> clear;
    const auto* window = qobject_cast<const QMainWindow*>(main);
    if (!window || !window->isVisible()) return clear;
    const QRect frame = FrameRectOf(window);
    if (const QWidget* menu = window->menuWidget(); menu && menu->isVisible()) {
        const int bottom = menu->mapToGlobal(QPoint(0, menu->height() - 1)).y();
        clear.emplace_back(frame.topLeft(), QPoint(frame.right(), bottom));
    } else {
        clear.emplace_back(frame.topLeft(), QPoint(frame.right(), window->geometry().top() - 1));
    }
    const QWidget* central = window->centralWidget();
    const QWidget* panel =
        central ? central->findChild<QWidget*>(QStringLiteral("Panel1"), Qt::FindDirectChildrenOnly)
                : nullptr;
    if (panel && panel->isVisible())
        clear.emplace_back(panel->mapToGlobal(QPoint(0, 0)), panel->size());
    return clear;
}

void SetUsableMinimumSize(QWidget* window, QSize size)
{
    window->setProperty(kUsableMinimumSize, size);
}

namespace {
constexpr const char* kPlacedFrame = "ondellePlacedFrame";
// Frames are kept this far apart: the window system's idea of a frame and
// the window manager's may differ by a pixel or so.
const QMargins kFrameSpacing(2, 2, 2, 2);

constexpr const char* kPlacedAt = "ondellePlacedAt";
// How long after a placement the window system's report of a frame may
// still lag behind what the window manager does with it.
constexpr qint64 kSettleMilliseconds = 3000;

qint64 Now() { return QDateTime::currentMSecsSinceEpoch(); }

// The frames another tool window takes. Until the window manager has framed
// it, the window system may report a passing size of its own for it; the
// frame it was placed at stands in then. Shortly after a placement, its
// report may also lag behind the window manager: then both the frame it was
// placed at and the one reported are taken.
std::vector<QRect> TakenFramesOf(const QWidget* other)
{
    const QRect placed = other->property(kPlacedFrame).toRect();
    const bool passing = other->width() < other->minimumWidth() ||
                         other->height() < other->minimumHeight() || other->width() <= 1 ||
                         other->height() <= 1;
    if (!placed.isValid()) return {FrameRectOf(other)};
    if (!FrameKnown(other) || passing) return {placed};
    const bool recent = Now() - other->property(kPlacedAt).toLongLong() < kSettleMilliseconds;
    if (recent && placed != FrameRectOf(other)) return {placed, FrameRectOf(other)};
    return {FrameRectOf(other)};
}

struct ToolPlacement {
    ToolPlacementRequest request;
    int extraHeight = 0;  // frame height less client height
};

ToolPlacement DescribePlacement(QWidget* window)
{
    // The layout may still widen the window to what its controls need; it
    // is placed at the size it will have.
    if (QLayout* layout = window->layout()) layout->activate();
    ToolPlacement p;
    ToolPlacementRequest& request = p.request;
    request.area = WorkAreaOf(window);
    const QRect frame = FrameRectOf(window);
    request.frameSize = frame.size();
    p.extraHeight = frame.height() - window->height();
    // A window shortened to fit keeps at least two thirds of its height: a
    // sliver of a tool window is of no use beside the main window.
    const int smallest = std::max(window->minimumHeight(), window->minimumSizeHint().height());
    request.minimumFrameHeight = std::max(smallest + p.extraHeight, frame.height() * 2 / 3);
    // Only a window that says how narrow it stays of use is made narrower.
    const QSize usable = window->property(kUsableMinimumSize).toSize();
    const int extraWidth = frame.width() - window->width();
    request.minimumFrameWidth = frame.width();
    if (usable.isValid()) {
        if (usable.width() > 0)
            request.minimumFrameWidth = std::min(
                frame.width(), std::max(usable.width(), window->minimumWidth()) + extraWidth);
        request.minimumFrameHeight = std::max(smallest, usable.height()) + p.extraHeight;
    }
    // A hidden main window is nothing to stand beside or to keep clear of.
    if (const QWidget* main = MainWindowWidget(); main && main->isVisible()) {
        request.anchor = FrameRectOf(main);
        for (const QRect& clear : MainWindowKeepClear(main))
            request.keepClear.push_back(clear.marginsAdded(kFrameSpacing));
    }
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && other->windowType() == Qt::Tool)
            for (const QRect& frame : TakenFramesOf(other))
                request.taken.push_back(frame.marginsAdded(kFrameSpacing));
    return p;
}

void PlaceNow(QWidget* window)
{
    const ToolPlacement p = DescribePlacement(window);
    const QRect placed = PlaceToolFrame(p.request);
    if (placed.size() != p.request.frameSize)
        window->resize(placed.size() - (p.request.frameSize - window->size()));
    MoveFrameTo(window, placed.topLeft());
    window->setProperty(kPlacedFrame, placed);
    window->setProperty(kPlacedAt, Now());
}

// Once the window system has framed a tool window, its real frame is checked
// where it stands: a frame larger than estimated, or one the window manager
// put elsewhere, can reach onto another window; the window is then placed
// again with what is now known. The window manager may still move a window
// a moment after it has framed it, so the check lasts a little while (far
// shorter than a user takes to grab a title bar) and places the window a
// few times at most.
class PlaceAgainWhenFramed : public QObject {
public:
    explicit PlaceAgainWhenFramed(QWidget* window) : QObject(window), window_(window)
    {
        window->installEventFilter(this);
        QTimer::singleShot(kWatchMilliseconds, this, [this] { Stop(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool moved = event->type() == QEvent::Show || event->type() == QEvent::Move ||
                           event->type() == QEvent::Resize;
        if (watched == window_ && moved && !checkPending_) {
            checkPending_ = true;
            // After the event, so that the window has its new geometry.
            QTimer::singleShot(0, this, [this] { Check(); });
        }
        return false;
    }

private:
    static constexpr int kWatchMilliseconds = 1500;
    static constexpr int kMostPlacements = 3;

    void Check()
    {
        checkPending_ = false;
        if (!window_->isVisible() || !FrameKnown(window_) || StandsClear(window_)) return;
        PlaceNow(window_);
        if (++placements_ >= kMostPlacements) Stop();
    }

    void Stop()
    {
        window_->removeEventFilter(this);
        deleteLater();
    }

    static bool StandsClear(QWidget* window)
    {
        const ToolPlacement p = DescribePlacement(window);
        std::vector<QRect> avoid = p.request.taken;
        avoid.insert(avoid.end(), p.request.keepClear.begin(), p.request.keepClear.end());
        return FrameIsClear(window->frameGeometry(), p.request.area, avoid);
    }

    QWidget* window_;
    bool checkPending_ = false;
    int placements_ = 0;
};
}  // namespace

void PlaceToolWindow(QWidget* window)
{
    PlaceNow(window);
    const QObjectList& helpers = window->children();
    const bool watched = std::any_of(helpers.begin(), helpers.end(), [](const QObject* child) {
        return dynamic_cast<const PlaceAgainWhenFramed*>(child) != nullptr;
    });
    if (!FrameKnown(window) && !watched) new PlaceAgainWhenFramed(window);
}
