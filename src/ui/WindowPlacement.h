// Where top-level windows go. The window system draws a frame with a title
// bar around each window, so placement is done with frame rectangles: a frame
// stays on the screen's work area, where its title bar can be grabbed, and
// the tool windows stand beside the main window without covering each other.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

// The work area of the screen a window is on, or of the primary screen.
QRect WorkAreaOf(const QWidget* window);

// The frame's margins around a window's client area. Until the window system
// has framed a window they are unknown; the margins of another framed window
// of the program (the main window's first) stand in for them then. A window
// not made yet counts as having none.
QMargins FrameMarginsOf(const QWidget* window);

// The frame rectangle the window has, or will have once it is framed.
QRect FrameRectOf(const QWidget* window);

// What the placement of one tool window is given: its frame size and the
// smallest frame height it may be shrunk to, the main window's frame, the
// frames of the tool windows already on screen, and the work area.
struct ToolPlacementRequest {
    QSize frameSize;
    int minimumFrameHeight = 0;
    QRect anchor;
    std::vector<QRect> taken;
    QRect area;
};

// The frame rectangle for a tool window: beside the main window (to its right,
// then down that side) on the work area, covering neither the main window nor
// the tool windows already there. When that cannot be, the main window may be
// covered, the frame may lose height down to its minimum, and as a last resort
// the frames cascade from the last one taken. The result always lies on the
// work area as far as its size allows.
QRect PlaceToolFrame(const ToolPlacementRequest& request);

// Moves a window so that its frame's top-left corner is at `frameTopLeft`,
// also before the window system has framed it.
void MoveFrameTo(QWidget* window, QPoint frameTopLeft);

// Keeps a window's frame on its work area: a frame larger than the area loses
// client size, a frame past an edge moves back in. A window not framed yet is
// fitted by its estimated frame now and by its real one once it is framed.
void KeepFrameOnWorkArea(QWidget* window);

// Places a tool window by PlaceToolFrame, beside the registered main window
// and clear of the program's other visible tool windows.
void PlaceToolWindow(QWidget* window);
