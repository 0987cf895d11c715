/*
 * Checks the rectangle helpers used to draw a selection, move it and test what lies inside.
 * Selections have exclusive right and bottom edges, so bounds 100 wide run from 0 to 100. Drawing
 * orders, widens and clamps a rectangle; moving shifts it and then pushes it back inside.
 */
#include "model/recttools.h"

#include <gtest/gtest.h>

#include <ostream>

// EXPECT_EQ compares with this operator and prints failures through the one below.
static bool operator==(const Rect& a, const Rect& b) { return SameRect(a, b); }
static std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

TEST(RectTools, DrawingASelectionFromTwoCorners)
{
    const Rect bounds{0, 0, 100, 50};
    struct Case {
        int pressX, pressY, x, y;
        Rect expected;
    } cases[] = {
        {10, 20, 4, 30, {4, 20, 11, 31}},   // drawn leftwards
        {10, 20, 12, 5, {10, 5, 13, 21}},   // drawn upwards
        {7, 7, 7, 7, {7, 7, 8, 8}},         // a press alone: one pixel
        {90, 10, 99, 49, {90, 10, 100, 50}},  // last pixel included
        {90, 10, 140, 70, {90, 10, 100, 50}},  // past the right and bottom edges
        {5, 5, -30, -8, {0, 0, 6, 6}},      // past the left and top edges
    };
    for (const Case& c : cases) {
        Rect r{c.pressX, c.pressY, c.x, c.y};
        OrderRect(r);
        // The step to exclusive edges must follow the ordering. Corners (10, 20) and (4, 30) order
        // to {4, 20, 10, 30} and widen to {4, 20, 11, 31}; widening first would lose columns 4 and
        // 10.
        r.right += 1;
        r.bottom += 1;
        ClampRectTo(r, bounds);
        EXPECT_EQ(r, c.expected) << c.x << ", " << c.y;
    }
}

TEST(RectTools, ClampCollapsesOntoNearestEdge)
{
    const Rect b{0, 0, 100, 50};
    Rect r{120, -20, 150, -5};
    // A rectangle wholly outside ends up empty on the border: left and right both become 100, top
    // and bottom both 0.
    ClampRectTo(r, b);
    EXPECT_EQ(r, (Rect{100, 0, 100, 0}));
}

TEST(RectTools, MovingASelectionKeepsItInside)
{
    const Rect bounds{0, 0, 100, 50};
    struct Case {
        Rect start;
        int dx, dy;
        Rect expected;
    } cases[] = {
        {{0, 0, 20, 10}, -15, 0, {0, 0, 20, 10}},       // dragged left at the edge
        {{10, 10, 30, 20}, 5, -3, {15, 7, 35, 17}},     // free move
        {{70, 30, 90, 45}, 25, 25, {80, 35, 100, 50}},  // into the bottom-right corner
        {{0, 10, 100, 20}, 30, 0, {0, 10, 100, 20}},    // full width: sideways does nothing
        {{-10, 0, 120, 50}, 0, 0, {-30, 0, 100, 50}},   // wider than the bounds
    };
    for (const Case& c : cases) {
        Rect r = c.start;
        ShiftRect(r, c.dx, c.dy);
        // The size is kept, unlike with clamping: {70, 30, 90, 45} shifts to {95, 55, 115, 70} and
        // is pushed back by 15 and 20. One too wide to fit ends up aligned with the right edge.
        MoveRectInside(r, bounds);
        EXPECT_EQ(r, c.expected) << c.start;
    }
}

TEST(RectTools, PointAndRectangleTests)
{
    const Rect r{10, 20, 30, 40};
    EXPECT_TRUE(ContainsPoint(r, 10, 20));
    // Here right and bottom count as inside, unlike the exclusive edges of a selection.
    EXPECT_TRUE(ContainsPoint(r, 30, 40));  // edges included
    EXPECT_FALSE(ContainsPoint(r, 31, 25));
    EXPECT_FALSE(ContainsPoint(r, 20, 19));

    EXPECT_TRUE(SameRect(r, Rect{10, 20, 30, 40}));
    EXPECT_FALSE(SameRect(r, Rect{10, 20, 30, 41}));

    const Rect p{0, 0, 30, 40};
    EXPECT_TRUE(RectWithin(r, p));
    EXPECT_TRUE(RectWithin(p, p));
    EXPECT_FALSE(RectWithin(Rect{-1, 0, 5, 5}, p));
    EXPECT_FALSE(RectWithin(Rect{0, 0, 30, 41}, p));
}
