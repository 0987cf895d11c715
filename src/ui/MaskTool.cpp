/*
 * Links the document's spectrum mask to the windows that draw and edit it, and holds the geometry
 * they share. One relay object listens to the workspace and keeps the selected index; an edit goes
 * through SetMaskShapes to the workspace, whose filter notice comes back to the relay and redraws
 * the windows. For pointer work, HitMaskShape turns a display point into a frequency and finds a
 * grip, and DragMaskShape works out the changed shape without touching the document. Hits and
 * outlines use the same SpectrumView and the same least size, which must stay common to both for a
 * small shape to be gripped where it is drawn.
 */
#include "ui/MaskTool.h"

#include "model/Image.h"
#include "ui/ImageWin.h"
#include "ui/MaskPanel.h"
#include "workspace/Workspace.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesPerRadian = 180.0 / kPi;
// Outlines are never drawn smaller than this many display pixels across, so
// that a one-sample notch shows at a small zoom.
constexpr double kLeastOutlineRadius = 4.0;
// A lattice with more points on view than this is drawn by its first ones.
constexpr int kMostLatticeOutlines = 4000;
// Points along a quarter of an arc of a wedge's outline.
constexpr int kArcSteps = 24;

double Length(MaskPoint p) { return std::hypot(p.fx, p.fy); }
// In degrees; since fy grows downwards on the display, positive angles turn clockwise there. Zero
// frequency gives 0.
double DirectionOf(MaskPoint p) { return std::atan2(p.fy, p.fx) * kDegreesPerRadian; }

// An angle brought to -180 ... 180 degrees.
double Wrapped(double degrees)
{
    // fmod keeps the sign of its argument, so both ends need a correction: 270 becomes -90 and
    // -340 becomes 20. Exactly -180 comes back as 180, so each direction has one value.
    double a = std::fmod(degrees, 360.0);
    if (a > 180.0) a -= 360.0;
    if (a <= -180.0) a += 360.0;
    return a;
}

// Tells the spectrum windows to draw the document's mask again.
class MaskRelay : public WorkspaceListener {
public:
    Workspace* workspace = nullptr;
    // Index into the document's mask, -1 for none; shared by all spectrum windows and the panel.
    int selected = -1;

    void FilterChanged(const SpectrumFilter& filter) override
    {
        // Compares against the new mask, so an index past its end is dropped before any window
        // redraws with it. An index still in range is kept, even if another shape now stands
        // there.
        if (selected >= int(filter.mask.Shapes().size())) selected = -1;
        RedrawWindows();
    }
    static void RedrawWindows()
    {
        for (TFormImageWin* win : ImageWins)
            if (win) win->MaskFilterChanged();
    }
    // Forgets the document so that a later SetMaskWorkspace does not call RemoveListener on one
    // that is gone.
    void WorkspaceClosing() override { workspace = nullptr; }
};

MaskRelay& Relay()
{
    static MaskRelay relay;
    return relay;
}

}  // namespace

void SetMaskWorkspace(Workspace* workspace)
{
    MaskRelay& relay = Relay();
    // Leaves the old document before joining the new one, so the relay hears one at a time.
    // Setting the same document again leaves it registered once.
    if (relay.workspace) relay.workspace->RemoveListener(&relay);
    relay.workspace = workspace;
    // An index into the old document's mask means nothing in the new one.
    relay.selected = -1;
    if (workspace) workspace->AddListener(&relay);
    if (MaskPanel* panel = ExistingMaskPanel()) panel->AttachWorkspace(workspace);
}

Workspace* MaskWorkspace() { return Relay().workspace; }

int SelectedMaskShape() { return Relay().selected; }

void SelectMaskShape(int index)
{
    MaskRelay& relay = Relay();
    const int count = int(MaskShapes().size());
    // An index outside the mask counts as no selection, so callers may pass a table row unchecked.
    const int chosen = index >= 0 && index < count ? index : -1;
    // The new index is stored before the panel is told, so if ShowSelection leads back here with
    // the same index, the call ends at this test instead of going round.
    if (chosen == relay.selected) return;
    relay.selected = chosen;
    MaskRelay::RedrawWindows();
    if (MaskPanel* panel = ExistingMaskPanel()) panel->ShowSelection(chosen);
}

std::vector<MaskShape> MaskShapes()
{
    const Workspace* workspace = MaskWorkspace();
    return workspace ? workspace->Filter().mask.Shapes() : std::vector<MaskShape>();
}

std::string SetMaskShapes(std::vector<MaskShape> shapes, const std::string& stepName)
{
    Workspace* workspace = MaskWorkspace();
    if (!workspace) return "There is no document to draw a mask for.";
    // Works on a copy of the whole filter, so that only its mask is replaced and the other
    // settings go back unchanged.
    SpectrumFilter filter = workspace->Filter();
    try {
        // Building the mask is what checks the shapes. It throws before SetFilter is reached, so
        // refused shapes leave the document alone and add no step.
        filter.mask = SpectrumMask(std::move(shapes));
    } catch (const std::invalid_argument& refused) {
        return std::string("The mask cannot be used: ") + refused.what() + ".";
    }
    workspace->SetFilter(filter, stepName);
    return std::string();
}

// The result points into the image and is valid only as long as the image is.
const Array2D<ComplexFlt>* MaskedSpectrumLayer(const Image* image)
{
    if (const auto* three = ImageCast<Cmplx3chImage>(image)) return &three->layer[0];
    if (const auto* one = ImageCast<CmplxImage>(image)) return &one->layer[0];
    return nullptr;
}

// ------------------------------------------------------------------ geometry

QPointF SpectrumView::ToDisplay(double fx, double fy) const
{
    // The halves are integer divisions, so zero frequency falls on sample width / 2 for odd sizes
    // too (sample 2 of 5). The 0.5 aims at the middle of the sample: with width 512 and zoom 2, fx
    // = 0.25 is sample 384, shown from 768 to 770, and gives 769.
    return {(fx * width + width / 2 + 0.5) * zoom, (fy * height + height / 2 + 0.5) * zoom};
}

MaskPoint SpectrumView::ToFrequency(QPointF display) const
{
    if (width <= 0 || height <= 0 || zoom <= 0) return {};
    // Exact inverse of ToDisplay; the integer halves must match there and here, or shapes would
    // shift under the pointer at odd sizes.
    return {(display.x() / zoom - 0.5 - width / 2) / width,
            (display.y() / zoom - 0.5 - height / 2) / height};
}

QPoint SpectrumView::SampleAt(QPointF display) const
{
    // Floor, not a plain cast: a point just left of the spectrum, at -0.5, must give sample -1 and
    // not 0.
    return {int(std::floor(display.x() / zoom)), int(std::floor(display.y() / zoom))};
}

namespace {

// Distance in display pixels from p to the ellipse a circle of radius r about
// centre c in frequencies becomes, negative inside; an approximation that is
// exact on the axes.
double DisplayDistanceToCircle(const SpectrumView& view, MaskPoint p, MaskPoint c, double r)
{
    const double dx = (p.fx - c.fx) * view.ScaleX(), dy = (p.fy - c.fy) * view.ScaleY();
    const double d = std::hypot(dx, dy);
    // At the centre there is no direction to divide by, so the shorter half-axis is taken.
    if (d == 0) return -std::max(r * std::min(view.ScaleX(), view.ScaleY()), kLeastOutlineRadius);
    // The ellipse's radius in the pointer's direction.
    const double ex = r * view.ScaleX() * dx / d, ey = r * view.ScaleY() * dy / d;
    // With scales of 1024 across and 512 down, r = 0.1 gives 102.4 pixels along x and 51.2 along
    // y. The lower limit is the one EllipseAbout draws with.
    const double radius = std::max(std::hypot(ex, ey), kLeastOutlineRadius);
    return d - radius;
}

// Index 0 in the hits of these helpers is a placeholder; HitMaskShape puts in the real one.
MaskHit HitSpot(const MaskShape& s, const SpectrumView& view, MaskPoint p, double slack)
{
    MaskHit hit;
    for (bool mirror : {false, true}) {
        const MaskPoint c = mirror ? MaskPoint{-s.fx, -s.fy} : MaskPoint{s.fx, s.fy};
        const double d = DisplayDistanceToCircle(view, p, c, s.radius);
        // The middle of a small spot moves it, however near its edge.
        const double shown = DisplayDistanceToCircle(view, c, c, s.radius);
        // Takes the smaller of the slack and half the shown radius. For a spot 4 pixels in radius
        // and a slack of 6, the inner 2 pixels move it and the rest resizes it; with the slack
        // alone, no point could be deep enough to move it.
        if (d < -std::min(slack, -shown / 2)) return {0, MaskGrip::Inside, mirror};
        // Kept rather than returned, so that the inside of the mirror can still win over this
        // edge.
        if (std::abs(d) <= slack) hit = {0, MaskGrip::OuterEdge, mirror};
    }
    return hit;
}

// Ring and wedge edges: circles about zero frequency.
MaskHit HitAnnulus(const MaskShape& s, const SpectrumView& view, MaskPoint p, double slack)
{
    const double outer = DisplayDistanceToCircle(view, p, {}, s.r1);
    const double inner = DisplayDistanceToCircle(view, p, {}, s.r0);
    // The outer edge is tried first, so on a ring thinner than the slack it wins over the inner
    // one.
    if (std::abs(outer) <= slack) return {0, MaskGrip::OuterEdge, false};
    // With r0 = 0 there is no inner edge, but the least outline size would still make a small
    // circle about zero, hence the test here and in the next line.
    if (s.r0 > 0 && std::abs(inner) <= slack) return {0, MaskGrip::InnerEdge, false};
    if (outer < 0 && (s.r0 == 0 || inner > 0)) return {0, MaskGrip::Inside, false};
    return {};
}

MaskHit HitWedge(const MaskShape& s, const SpectrumView& view, MaskPoint p, double slack)
{
    const double direction = DirectionOf(p);
    for (bool mirror : {false, true}) {
        // Wrapping makes the comparison work across 180 degrees: direction -178 against angle 170
        // differs by -348, which becomes 12. The straight sides have no grip of their own.
        const double off = std::abs(Wrapped(direction - s.angle - (mirror ? 180.0 : 0.0)));
        if (off > s.halfWidth) continue;
        MaskHit hit = HitAnnulus(s, view, p, slack);
        hit.mirror = mirror;
        if (hit.grip != MaskGrip::None) return hit;
    }
    return {};
}

// The lattice's points i * a + j * b on the spectrum, (0, 0) aside, up to a
// number.
std::vector<MaskPoint> LatticePoints(const MaskShape& s, int most)
{
    std::vector<MaskPoint> points;
    const double longest = std::max(std::hypot(s.ax, s.ay), std::hypot(s.bx, s.by));
    const double area = std::abs(s.ax * s.by - s.ay * s.bx);
    // Parallel or zero vectors span no cell; this also catches NaN and avoids the division below.
    if (!(area > 0)) return points;
    // By Cramer's rule every point within the spectrum (|q| below 0.71) has
    // |i|, |j| at most |q| times the longer vector over the cell's area.
    const int reach = int(std::min(400.0, std::ceil(std::sqrt(0.5) * longest / area) + 1));
    for (int i = -reach; i <= reach; ++i)
        for (int j = -reach; j <= reach; ++j) {
            if (i == 0 && j == 0) continue;
            const MaskPoint q{i * s.ax + j * s.bx, i * s.ay + j * s.by};
            if (std::abs(q.fx) > 0.5 || std::abs(q.fy) > 0.5) continue;
            points.push_back(q);
            // Points come in order of i from -reach, so a full list lacks those with the largest
            // i, not those farthest from zero.
            if (int(points.size()) >= most) return points;
        }
    return points;
}

MaskHit HitLattice(const MaskShape& s, const SpectrumView& view, MaskPoint p)
{
    // Discs have no edge grip, so no slack is needed.
    for (const MaskPoint& q : LatticePoints(s, kMostLatticeOutlines))
        if (DisplayDistanceToCircle(view, p, q, s.radius) <= 0) return {0, MaskGrip::Inside, false};
    return {};
}

}  // namespace

MaskHit HitMaskShape(const std::vector<MaskShape>& shapes, const SpectrumView& view, QPointF p,
                     double slack)
{
    const MaskPoint f = view.ToFrequency(p);
    // Any grip on a later shape, even its inside, hides the edges of earlier ones beneath it.
    for (int i = int(shapes.size()) - 1; i >= 0; --i) {
        const MaskShape& s = shapes[std::size_t(i)];
        MaskHit hit;
        switch (s.kind) {
        case MaskShapeKind::Spot:
            hit = HitSpot(s, view, f, slack);
            break;
        case MaskShapeKind::Ring:
            hit = HitAnnulus(s, view, f, slack);
            break;
        case MaskShapeKind::Wedge:
            hit = HitWedge(s, view, f, slack);
            break;
        case MaskShapeKind::Lattice:
            hit = HitLattice(s, view, f);
            break;
        }
        if (hit.grip != MaskGrip::None) {
            hit.index = i;
            return hit;
        }
    }
    return {};
}

MaskShape DragMaskShape(const MaskShape& start, const MaskHit& hit, MaskPoint from, MaskPoint to)
{
    // Computed afresh from the shape as it was when the drag began, so `from` must be the point
    // where it began too; feeding results back in would add the movement up repeatedly.
    MaskShape s = start;
    // A grip on the mirror moves the shape the other way.
    const double sign = hit.mirror ? -1.0 : 1.0;
    switch (s.kind) {
    case MaskShapeKind::Spot:
        if (hit.grip == MaskGrip::Inside) {
            s.fx += sign * (to.fx - from.fx);
            s.fy += sign * (to.fy - from.fy);
        } else if (hit.grip == MaskGrip::OuterEdge) {
            // The mirror's centre is (-fx, -fy), so negating the pointer instead gives the same
            // distance.
            s.radius = std::hypot(sign * to.fx - s.fx, sign * to.fy - s.fy);
        }
        break;
    case MaskShapeKind::Wedge:
        if (hit.grip == MaskGrip::Inside)
            s.angle = Wrapped(s.angle + DirectionOf(to) - DirectionOf(from));
        // Turning the mirror turns the wedge by the same angle, so no sign is needed above. The
        // edge grips are handled as for a ring, and Inside matches neither of them.
        [[fallthrough]];
    case MaskShapeKind::Ring:
        if (hit.grip == MaskGrip::OuterEdge) s.r1 = Length(to);
        if (hit.grip == MaskGrip::InnerEdge) s.r0 = Length(to);
        // Dragging one edge past the other exchanges their roles: with r0 = 0.2 and r1 = 0.3,
        // pulling the outer edge to 0.1 gives 0.1 to 0.2.
        if (s.r0 > s.r1) std::swap(s.r0, s.r1);
        break;
    case MaskShapeKind::Lattice:
        break;
    }
    return s;
}

MaskShape RingBetween(MaskPoint a, MaskPoint b)
{
    MaskShape s;
    s.kind = MaskShapeKind::Ring;
    // Only distances count, so two points equally far from zero give a ring of no width, wherever
    // they lie.
    s.r0 = std::min(Length(a), Length(b));
    s.r1 = std::max(Length(a), Length(b));
    return s;
}

MaskShape WedgeBetween(MaskPoint a, MaskPoint b)
{
    MaskShape s;
    s.kind = MaskShapeKind::Wedge;
    // Takes the shorter way round: from 170 to -170 is a turn of 20, giving angle 180 and half
    // width 10. The half width therefore never exceeds 90.
    const double turn = Wrapped(DirectionOf(b) - DirectionOf(a));
    s.angle = Wrapped(DirectionOf(a) + turn / 2);
    s.halfWidth = std::abs(turn) / 2;
    s.r0 = std::min(Length(a), Length(b));
    s.r1 = std::max(Length(a), Length(b));
    return s;
}

// ------------------------------------------------------------------ outlines

namespace {

QColor ShapeColour(const MaskShape& s, bool selected)
{
    if (selected) return QColor(255, 230, 0);
    return s.mode == MaskMode::Stop ? QColor(255, 70, 70) : QColor(60, 235, 90);
}

QRectF EllipseAbout(const SpectrumView& view, MaskPoint c, double r)
{
    const QPointF centre = view.ToDisplay(c.fx, c.fy);
    const double rx = std::max(r * view.ScaleX(), kLeastOutlineRadius);
    const double ry = std::max(r * view.ScaleY(), kLeastOutlineRadius);
    return {centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry};
}

// The point at distance r in direction `degrees` on the display.
QPointF PolarPoint(const SpectrumView& view, double r, double degrees)
{
    // The angle is one between frequencies, so a spectrum that is not square shows it skewed: 45
    // degrees at 1024 x 512 appears at about 27.
    const double a = degrees / kDegreesPerRadian;
    return view.ToDisplay(r * std::cos(a), r * std::sin(a));
}

QPainterPath SectorPath(const SpectrumView& view, const MaskShape& s, double angle, double extra)
{
    // A wedge's softness widens its sides only, in degrees.
    const double r0 = s.r0, r1 = s.r1;
    const double from = angle - s.halfWidth - extra, to = angle + s.halfWidth + extra;
    // A span of 30 degrees gets 8 steps; at least 2 are kept for very narrow wedges.
    const int steps = std::max(2, int(std::ceil((to - from) / 90.0 * kArcSteps)));
    QPainterPath path(PolarPoint(view, r0, from));
    for (int k = 0; k <= steps; ++k)
        path.lineTo(PolarPoint(view, r1, from + (to - from) * k / steps));
    // Goes back along the inner arc to close the outline; with r0 = 0 these points all fall on the
    // centre and leave a plain slice.
    for (int k = steps; k >= 0; --k)
        path.lineTo(PolarPoint(view, r0, from + (to - from) * k / steps));
    path.closeSubpath();
    return path;
}

// The outline of a shape (or of its mirror), grown by `extra` for a soft
// edge's outer limit.
QPainterPath ShapePath(const SpectrumView& view, const MaskShape& s, bool mirror, double extra)
{
    QPainterPath path;
    const double sign = mirror ? -1.0 : 1.0;
    switch (s.kind) {
    case MaskShapeKind::Spot:
        path.addEllipse(EllipseAbout(view, {sign * s.fx, sign * s.fy}, s.radius + extra));
        break;
    case MaskShapeKind::Ring:
        if (mirror) break;  // a ring is its own mirror
        path.addEllipse(EllipseAbout(view, {}, s.r1 + extra));
        // A soft edge grows into the hole as well. Where it fills the hole, as with r0 = 0.02 and
        // extra 0.03, no inner circle is drawn, since EllipseAbout would enlarge it to the least
        // size.
        if (s.r0 - extra > 0) path.addEllipse(EllipseAbout(view, {}, s.r0 - extra));
        break;
    case MaskShapeKind::Wedge:
        path = SectorPath(view, s, s.angle + (mirror ? 180.0 : 0.0), extra);
        break;
    case MaskShapeKind::Lattice:
        if (mirror) break;  // a lattice holds its own mirror
        for (const MaskPoint& q : LatticePoints(s, kMostLatticeOutlines))
            path.addEllipse(EllipseAbout(view, q, s.radius + extra));
        break;
    }
    return path;
}

void StrokeOnDarkEdge(QPainter& painter, const QPainterPath& path, const QColor& colour,
                      Qt::PenStyle style, double width)
{
    // Two pixels wider than the line, so one shows on each side; it stays solid under dashes and
    // dots to keep their gaps visible.
    QPen edge(QColor(0, 0, 0, 200), width + 2);
    // A cosmetic pen keeps its width in pixels whatever scale the painter has.
    edge.setCosmetic(true);
    painter.strokePath(path, edge);
    QPen line(colour, width, style);
    line.setCosmetic(true);
    painter.strokePath(path, line);
}

}  // namespace

void PaintMaskOutlines(QPainter& painter, const std::vector<MaskShape>& shapes,
                       const SpectrumView& view, int selected, const QRectF& exposed)
{
    if (shapes.empty() || view.width <= 0 || view.height <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipRect(exposed);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const MaskShape& s = shapes[i];
        const bool isSelected = int(i) == selected;
        const QColor colour = ShapeColour(s, isSelected);
        const double width = isSelected ? 3.0 : 2.0;
        for (bool mirror : {false, true}) {
            const QPainterPath path = ShapePath(view, s, mirror, 0.0);
            // An empty path is how ShapePath says that a ring or lattice has no separate mirror.
            if (path.isEmpty() || !path.controlPointRect().intersects(exposed)) continue;
            StrokeOnDarkEdge(painter, path, colour, mirror ? Qt::DashLine : Qt::SolidLine, width);
            if (s.softness > 0)
                StrokeOnDarkEdge(painter, ShapePath(view, s, mirror, s.softness), colour,
                                 Qt::DotLine, 1.0);
        }
    }
    painter.restore();
}
