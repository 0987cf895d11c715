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
// frames of the tool windows already on screen, the work area, and the parts
// of the main window that must stay in reach even when a tool window has to
// cover the main window (its title and menu bar, its transform panel).
struct ToolPlacementRequest {
    QSize frameSize;
    int minimumFrameHeight = 0;
    QRect anchor;
    std::vector<QRect> taken;
    QRect area;
    std::vector<QRect> keepClear;
    int minimumFrameWidth = 0;  // 0: as wide as frameSize
};

// The frame rectangle for a tool window: beside the main window (to its right,
// then down that side) on the work area, covering neither the main window nor
// the tool windows already there. When that cannot be, the frame may lose
// height down to its minimum, then it may cover the main window's image area
// (never what `keepClear` names), at full height and then shortened. As a last
// resort the frames cascade from the last one taken, still below the main
// window's title and menu bar. The result always lies on the work area as far
// as its size allows.
QRect PlaceToolFrame(const ToolPlacementRequest& request);

// True when a tool window's frame lies on the work area clear of the frames
// and rectangles to avoid.
bool FrameIsClear(const QRect& frame, const QRect& area, const std::vector<QRect>& avoid);

// Moves a window so that its frame's top-left corner is at `frameTopLeft`,
// also before the window system has framed it.
void MoveFrameTo(QWidget* window, QPoint frameTopLeft);

// Keeps a window's frame on its work area: a frame larger than the area loses
// client size, a frame past an edge moves back in. A window not framed yet is
// fitted by its estimated frame now and by its real one once it is framed.
void KeepFrameOnWorkArea(QWidget* window);

// Places a tool window by PlaceToolFrame, beside the registered main window
// and clear of the program's other visible tool windows. Until the window
// system has framed the window its frame is an estimate; once the real frame
// arrives the window is placed once more if that frame does not fit where it
// stands.
void PlaceToolWindow(QWidget* window);

// The smallest client size at which a tool window is still of use; placement
// may shrink the window down to it (width and height) when there is no room
// for the whole window. Without it a window only loses height, down to two
// thirds of it. A width of 0 keeps the window's width.
void SetUsableMinimumSize(QWidget* window, QSize size);

// The parts of a main window a tool window may never cover, in screen
// coordinates: the strip from the top of its frame down to the bottom of its
// menu bar, and its panel of commands when it has one (a child of its central
// widget named "Panel1"). Empty for a hidden or missing window.
std::vector<QRect> MainWindowKeepClear(const QWidget* main);
