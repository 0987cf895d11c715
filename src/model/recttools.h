// Selection rectangles: left and top inclusive, right and bottom exclusive,
// so a rectangle's width is right - left.
#pragma once

#include <algorithm>
#include <utility>

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// Swaps the edges of a rectangle drawn right to left or bottom to top.
inline void OrderRect(Rect& r)
{
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
}

// Clamps each edge into b on its own, so a rectangle outside b collapses onto
// b's nearest edge instead of turning inside out.
inline void ClampRectTo(Rect& r, const Rect& b)
{
    r.left = std::min(std::max(r.left, b.left), b.right);
    r.right = std::min(std::max(r.right, b.left), b.right);
    r.top = std::min(std::max(r.top, b.top), b.bottom);
    r.bottom = std::min(std::max(r.bottom, b.top), b.bottom);
}

// Slides r back inside b keeping its size; a rectangle larger than b ends up
// aligned with b's right (bottom) edge and still overhangs on the left (top).
inline void MoveRectInside(Rect& r, const Rect& b)
{
    if (r.left < b.left) {
        r.right += b.left - r.left;
        r.left = b.left;
    }
    if (r.right > b.right) {
        r.left -= r.right - b.right;
        r.right = b.right;
    }
    if (r.top < b.top) {
        r.bottom += b.top - r.top;
        r.top = b.top;
    }
    if (r.bottom > b.bottom) {
        r.top -= r.bottom - b.bottom;
        r.bottom = b.bottom;
    }
}

// All four edges count as inside, so a press on the pixel just past the
// selection's right or bottom edge still grabs the selection.
inline bool ContainsPoint(const Rect& r, int x, int y)
{
    return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

inline bool SameRect(const Rect& a, const Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline void ShiftRect(Rect& r, int dx, int dy)
{
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

// True when a lies inside b (sharing edges allowed).
inline bool RectWithin(const Rect& a, const Rect& b)
{
    return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
}
