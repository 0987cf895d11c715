// Selection rectangles: left and top inclusive, right and bottom exclusive,
// so a rectangle's width is right - left.
#pragma once

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};
