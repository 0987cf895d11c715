#include "fft/SpectrumMask.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = kPi / 180.0;

double Frequency(int index, int extent) { return double(index - extent / 2) / double(extent); }

// (1 + cos(pi t)) / 2 for 0 <= t < 1, as (1 - sin v) / 2 with v = pi (t - 1/2)
// in [-pi/2, pi/2), where the sine's series to v^13 is within 3e-8, finer
// than the float gains it gives: soft edges are most of what a mask costs,
// and the library cosine is several times dearer.
double RaisedCosine(double t)
{
    // -sin(v) / v = -1 + v^2/3! - v^4/5! + ... - v^12/13!, in pairs of terms
    // so that the products do not wait on each other.
    static constexpr double c1 = 1.0 / 6.0, c2 = -1.0 / 120.0, c3 = 1.0 / 5040.0,
                            c4 = -1.0 / 362880.0, c5 = 1.0 / 39916800.0, c6 = -1.0 / 6227020800.0;
    const double v = kPi * (t - 0.5), v2 = v * v, v4 = v2 * v2, v8 = v4 * v4;
    const double low = (-1.0 + v2 * c1) + v4 * (c2 + v2 * c3);
    const double high = (c4 + v2 * c5) + v4 * c6;
    // The series may overshoot its ends by a rounding; a weight stays within 0 ... 1.
    return std::clamp(0.5 * (1.0 + v * (low + v8 * high)), 0.0, 1.0);
}

// 1 inside (d <= 0), a raised cosine over the soft edge, 0 beyond.
// `inverse` is 1 / softness, worked out once per shape and row rather than
// divided by at every sample.
double EdgeProfile(double d, double softness, double inverse)
{
    if (d <= 0) return 1.0;
    if (softness > 0 && d < softness) return RaisedCosine(d * inverse);
    return 0.0;
}

double InverseSoftness(const MaskShape& s) { return s.softness > 0 ? 1.0 / s.softness : 0.0; }

double RingProfile(const MaskShape& s, double inverse, double fx, double fy)
{
    const double r = std::sqrt(fx * fx + fy * fy);
    return EdgeProfile(std::max(s.r0 - r, r - s.r1), s.softness, inverse);
}

// A wedge's directions as sines and cosines, so that most samples are sorted
// into inside, soft edge and beyond by two products instead of an arc tangent.
struct WedgeTrig {
    double cosAngle, sinAngle;
    double cosInner, sinInner;  // half width
    double cosOuter, sinOuter;  // half width + softness
    bool everyDirection;        // half width of 90 degrees or more
    bool softReachesAll;        // half width + softness of 90 degrees or more
};

WedgeTrig MakeWedgeTrig(const MaskShape& s)
{
    const double a = s.angle * kRadiansPerDegree;
    const double inner = s.halfWidth * kRadiansPerDegree;
    const double outer = (s.halfWidth + s.softness) * kRadiansPerDegree;
    return {
        std::cos(a),     std::sin(a),     std::cos(inner),     std::sin(inner),
        std::cos(outer), std::sin(outer), s.halfWidth >= 90.0, s.halfWidth + s.softness >= 90.0};
}

// Both f and -f count, so the angle to the wedge is that between two lines:
// 0 to 90 degrees, atan2(|cross|, |dot|).
double WedgeProfile(const MaskShape& s, const WedgeTrig& t, double inverse, double fx, double fy)
{
    const double r = std::sqrt(fx * fx + fy * fy);
    if (r < s.r0 || r > s.r1) return 0.0;
    if (r == 0 || t.everyDirection) return 1.0;
    const double dot = std::fabs(fx * t.cosAngle + fy * t.sinAngle);
    const double cross = std::fabs(fy * t.cosAngle - fx * t.sinAngle);
    if (cross * t.cosInner <= dot * t.sinInner) return 1.0;
    if (s.softness <= 0) return 0.0;
    if (!t.softReachesAll && cross * t.cosOuter >= dot * t.sinOuter) return 0.0;
    const double off = std::atan2(cross, dot) / kRadiansPerDegree;
    return EdgeProfile(off - s.halfWidth, s.softness, inverse);
}

double DiscProfile(const MaskShape& s, const MaskPoint& c, double inverse, double fx, double fy)
{
    const double dx = fx - c.fx, dy = fy - c.fy;
    return EdgeProfile(std::sqrt(dx * dx + dy * dy) - s.radius, s.softness, inverse);
}

// Lagrange's reduction: the same lattice from its two shortest independent
// vectors, so that the points inside the spectrum come from a small range of
// coefficients however skewed the given basis.
void ReduceBasis(MaskPoint& a, MaskPoint& b)
{
    for (int step = 0; step < 64; ++step) {
        const double aa = a.fx * a.fx + a.fy * a.fy, bb = b.fx * b.fx + b.fy * b.fy;
        if (aa > bb) std::swap(a, b);
        const double norm = std::min(aa, bb);
        const double mu = std::round((a.fx * b.fx + a.fy * b.fy) / norm);
        if (mu == 0) return;
        b = {b.fx - mu * a.fx, b.fy - mu * a.fy};
    }
}

// The points i a + j b, (i, j) != (0, 0), with |fx| and |fy| at most 1/2.
// False with the reason when the basis is parallel or the lattice too fine.
bool LatticePoints(const MaskShape& s, std::vector<MaskPoint>* points, std::string* problem)
{
    MaskPoint a{s.ax, s.ay}, b{s.bx, s.by};
    const double givenDet = a.fx * b.fy - a.fy * b.fx;
    if (!(std::fabs(givenDet) > 0)) {
        *problem = "the basis vectors (ax, ay) and (bx, by) are parallel";
        return false;
    }
    ReduceBasis(a, b);
    // Discs that reach past the nearest points pile up over every sample and
    // would make a row cost thousands of discs; the mask they give is
    // everything or nothing anyway.
    const double spacing = std::sqrt(a.fx * a.fx + a.fy * a.fy);
    if (s.radius + s.softness > spacing) {
        *problem = "radius + softness is more than the lattice's spacing (" +
                   std::to_string(spacing) + ")";
        return false;
    }
    const double det = a.fx * b.fy - a.fy * b.fx;
    // Coefficient bounds from the spectrum's corners.
    const double iMax = 0.5 * (std::fabs(b.fy) + std::fabs(b.fx)) / std::fabs(det);
    const double jMax = 0.5 * (std::fabs(a.fy) + std::fabs(a.fx)) / std::fabs(det);
    if (!((2 * iMax + 1) * (2 * jMax + 1) <= 16.0 * kMaxLatticePoints)) {
        *problem =
            "the lattice is too fine (more than " + std::to_string(kMaxLatticePoints) + " points)";
        return false;
    }
    const int ni = int(std::ceil(iMax)), nj = int(std::ceil(jMax));
    std::vector<MaskPoint> found;
    for (int i = -ni; i <= ni; ++i) {
        for (int j = -nj; j <= nj; ++j) {
            if (i == 0 && j == 0) continue;
            const MaskPoint p{i * a.fx + j * b.fx, i * a.fy + j * b.fy};
            if (std::fabs(p.fx) <= 0.5 && std::fabs(p.fy) <= 0.5) found.push_back(p);
        }
    }
    if (found.size() > std::size_t(kMaxLatticePoints)) {
        *problem =
            "the lattice is too fine (more than " + std::to_string(kMaxLatticePoints) + " points)";
        return false;
    }
    if (points) *points = std::move(found);
    return true;
}

// Runs of columns of one row, first to last inclusive; empty when first > last.
struct Span {
    int first = 0, last = -1;
};

// Columns lo to hi of a row of `width`, clamped to it before they become
// integers: a shape far outside the spectrum gives an empty run, not an
// overflow.
Span Columns(double lo, double hi, int width)
{
    if (!(lo <= width - 1) || !(hi >= 0)) return {};
    return {int(std::max(lo, 0.0)), int(std::min(hi, double(width - 1)))};
}

// The columns that may lie within `radius` of (cx, cy) on a row at fy: widened
// by one either side so that rounding cannot lose a column, clamped.
Span ReachSpan(double cx, double cy, double radius, double fy, int width)
{
    const double dy = fy - cy;
    if (!(std::fabs(dy) <= radius)) return {};
    const double half = std::sqrt(radius * radius - dy * dy);
    const double lo = std::floor((cx - half) * width) + width / 2 - 1;
    const double hi = std::ceil((cx + half) * width) + width / 2 + 1;
    return Columns(lo, hi, width);
}

// The columns certainly closer than `radius` to (cx, cy): narrowed by one
// either side, a whole column's margin over any rounding.
Span InsideSpan(double cx, double cy, double radius, double fy, int width)
{
    const double dy = fy - cy;
    if (!(std::fabs(dy) < radius)) return {};
    const double half = std::sqrt(radius * radius - dy * dy);
    const double lo = std::ceil((cx - half) * width) + width / 2 + 1;
    const double hi = std::floor((cx + half) * width) + width / 2 - 1;
    return Columns(lo, hi, width);
}

Span Intersect(Span a, Span b) { return {std::max(a.first, b.first), std::min(a.last, b.last)}; }

// A row of one shape: the columns it may reach, and inside them the runs
// where its profile is certainly 1 (sorted, apart) and where it is certainly
// 0, so that only the edges are worked out sample by sample.
struct RowPlan {
    Span reach;
    Span ones[2];
    Span zero;
};

// Visits the plan: evaluate(first, last) over the edges, one(first, last)
// over the runs of ones; the zero run is passed over.
template <class Evaluate, class One> void WalkPlan(const RowPlan& plan, Evaluate evaluate, One one)
{
    struct Run {
        Span span;
        bool one;
    } runs[3] = {{Intersect(plan.ones[0], plan.reach), true},
                 {Intersect(plan.ones[1], plan.reach), true},
                 {Intersect(plan.zero, plan.reach), false}};
    std::sort(std::begin(runs), std::end(runs),
              [](const Run& a, const Run& b) { return a.span.first < b.span.first; });
    int x = plan.reach.first;
    for (const Run& run : runs) {
        if (run.span.first > run.span.last) continue;
        if (x < run.span.first) evaluate(x, run.span.first - 1);
        if (run.one) one(run.span.first, run.span.last);
        x = run.span.last + 1;
    }
    if (x <= plan.reach.last) evaluate(x, plan.reach.last);
}

RowPlan DiscPlan(const MaskShape& s, const MaskPoint& c, double fy, int width)
{
    RowPlan plan;
    plan.reach = ReachSpan(c.fx, c.fy, s.radius + s.softness, fy, width);
    plan.ones[0] = InsideSpan(c.fx, c.fy, s.radius, fy, width);
    return plan;
}

RowPlan RingPlan(const MaskShape& s, double fy, int width)
{
    RowPlan plan;
    plan.reach = ReachSpan(0, 0, s.r1 + s.softness, fy, width);
    const Span inside = InsideSpan(0, 0, s.r1, fy, width);
    const Span hole = ReachSpan(0, 0, s.r0, fy, width);
    if (hole.first > hole.last) {
        plan.ones[0] = inside;
    } else {
        plan.ones[0] = {inside.first, std::min(inside.last, hole.first - 1)};
        plan.ones[1] = {std::max(inside.first, hole.last + 1), inside.last};
    }
    if (s.r0 - s.softness > 0) plan.zero = InsideSpan(0, 0, s.r0 - s.softness, fy, width);
    return plan;
}

// A wedge reaches the columns of its disc between the row's crossings with
// its outermost directions, unless those take in the row's own direction.
RowPlan WedgePlan(const MaskShape& s, double fy, int width)
{
    RowPlan plan;
    plan.reach = ReachSpan(0, 0, s.r1, fy, width);
    const double reach = s.halfWidth + s.softness;
    if (reach >= 90 || fy == 0 || std::fabs(std::remainder(s.angle, 180.0)) <= reach + 1e-9)
        return plan;
    double lo = 0, hi = 0;
    for (int side = 0; side < 2; ++side) {
        const double phi = (s.angle + (side ? reach : -reach)) * kRadiansPerDegree;
        const double x = fy * std::cos(phi) / std::sin(phi);
        lo = side ? std::min(lo, x) : x;
        hi = side ? std::max(hi, x) : x;
    }
    const double first = std::floor(lo * width) + width / 2 - 1;
    const double last = std::ceil(hi * width) + width / 2 + 1;
    plan.reach = Intersect(plan.reach, Columns(first, last, width));
    return plan;
}

// fx of every column of a row, kept per thread for the last width asked:
// the same doubles as Frequency gives, without a division at every sample.
const double* ColumnFrequencies(int width)
{
    thread_local std::vector<double> columns;
    if (columns.size() != std::size_t(width)) {
        columns.resize(std::size_t(width));
        for (int x = 0; x < width; ++x) columns[std::size_t(x)] = Frequency(x, width);
    }
    return columns.data();
}

struct RowScratch {
    std::vector<float> pass;
    std::vector<float> factor;  // all 1 between uses
    std::vector<std::pair<int, int>> spans;
};

RowScratch& Scratch(int width)
{
    thread_local RowScratch scratch;
    if (scratch.factor.size() < std::size_t(width)) scratch.factor.assign(std::size_t(width), 1.0f);
    if (scratch.pass.size() < std::size_t(width)) scratch.pass.resize(std::size_t(width));
    return scratch;
}

// The discs of a sorted set that a row at fy can meet within `reach`.
std::pair<std::size_t, std::size_t> DiscsNear(const std::vector<MaskPoint>& points, double fy,
                                              double reach)
{
    auto byFy = [](const MaskPoint& p, double v) { return p.fy < v; };
    const auto first = std::lower_bound(points.begin(), points.end(), fy - reach, byFy);
    auto last = first;
    while (last != points.end() && last->fy <= fy + reach) ++last;
    return {std::size_t(first - points.begin()), std::size_t(last - points.begin())};
}

}  // namespace

const char* MaskShapeKindName(MaskShapeKind kind)
{
    switch (kind) {
    case MaskShapeKind::Spot:
        return "spot";
    case MaskShapeKind::Ring:
        return "ring";
    case MaskShapeKind::Wedge:
        return "wedge";
    case MaskShapeKind::Lattice:
        return "lattice";
    }
    return "?";
}

const char* MaskModeName(MaskMode mode) { return mode == MaskMode::Pass ? "pass" : "stop"; }

std::string MaskShapeProblem(const MaskShape& s)
{
    const std::pair<const char*, double> fields[] = {{"softness", s.softness},
                                                     {"fx", s.fx},
                                                     {"fy", s.fy},
                                                     {"radius", s.radius},
                                                     {"r0", s.r0},
                                                     {"r1", s.r1},
                                                     {"angle", s.angle},
                                                     {"halfWidth", s.halfWidth},
                                                     {"ax", s.ax},
                                                     {"ay", s.ay},
                                                     {"bx", s.bx},
                                                     {"by", s.by}};
    for (const auto& [name, value] : fields)
        if (!std::isfinite(value)) return std::string(name) + " is not a finite number";
    if (s.softness < 0) return "softness is negative";
    switch (s.kind) {
    case MaskShapeKind::Spot:
        if (s.radius < 0) return "radius is negative";
        break;
    case MaskShapeKind::Wedge:
        if (s.halfWidth < 0) return "halfWidth is negative";
        [[fallthrough]];
    case MaskShapeKind::Ring:
        if (s.r0 < 0) return "r0 is negative";
        if (s.r1 < s.r0) return "r1 is less than r0";
        break;
    case MaskShapeKind::Lattice: {
        if (s.radius < 0) return "radius is negative";
        std::string problem;
        if (!LatticePoints(s, nullptr, &problem)) return problem;
        break;
    }
    }
    return {};
}

SpectrumMask::SpectrumMask(std::vector<MaskShape> shapes) : shapes_(std::move(shapes))
{
    if (shapes_.size() > kMaxMaskShapes)
        throw std::invalid_argument("more than " + std::to_string(kMaxMaskShapes) + " shapes");
    points_.resize(shapes_.size());
    for (std::size_t i = 0; i < shapes_.size(); ++i) {
        const MaskShape& s = shapes_[i];
        const std::string problem = MaskShapeProblem(s);
        if (!problem.empty())
            throw std::invalid_argument("shape " + std::to_string(i + 1) + " (" +
                                        MaskShapeKindName(s.kind) + "): " + problem);
        if (s.kind == MaskShapeKind::Spot) {
            points_[i] = {{s.fx, s.fy}, {-s.fx, -s.fy}};
        } else if (s.kind == MaskShapeKind::Lattice) {
            std::string ignored;
            LatticePoints(s, &points_[i], &ignored);
        }
        std::sort(points_[i].begin(), points_[i].end(),
                  [](const MaskPoint& p, const MaskPoint& q) { return p.fy < q.fy; });
        hasPass_ = hasPass_ || s.mode == MaskMode::Pass;
    }
}

double SpectrumMask::ShapeProfile(std::size_t index, double fx, double fy) const
{
    const MaskShape& s = shapes_[index];
    const double inverse = InverseSoftness(s);
    switch (s.kind) {
    case MaskShapeKind::Ring:
        return RingProfile(s, inverse, fx, fy);
    case MaskShapeKind::Wedge:
        return WedgeProfile(s, MakeWedgeTrig(s), inverse, fx, fy);
    case MaskShapeKind::Spot:
    case MaskShapeKind::Lattice:
        break;
    }
    // Spots and lattices never take the picture's mean away.
    if (fx == 0 && fy == 0) return s.mode == MaskMode::Pass ? 1.0 : 0.0;
    double p = 0.0;
    for (const MaskPoint& c : points_[index]) p = std::max(p, DiscProfile(s, c, inverse, fx, fy));
    return p;
}

double SpectrumMask::Gain(double fx, double fy) const
{
    double pass = hasPass_ ? 0.0 : 1.0, stop = 1.0;
    for (std::size_t i = 0; i < shapes_.size(); ++i) {
        const double p = ShapeProfile(i, fx, fy);
        if (shapes_[i].mode == MaskMode::Pass)
            pass = std::max(pass, p);
        else
            stop *= 1.0 - p;
    }
    return pass * stop;
}

void SpectrumMask::RowGains(int width, int height, int y, float* gains) const
{
    std::fill(gains, gains + width, 1.0f);
    MultiplyRowGains(width, height, y, gains);
}

void SpectrumMask::MultiplyRowGains(int width, int height, int y, float* gains) const
{
    if (shapes_.empty() || width <= 0) return;
    RowScratch& scratch = Scratch(width);
    if (hasPass_) {
        float* pass = scratch.pass.data();
        std::fill(pass, pass + width, 0.0f);
        for (std::size_t i = 0; i < shapes_.size(); ++i)
            if (shapes_[i].mode == MaskMode::Pass) AddPassRow(i, width, height, y, pass);
        for (int x = 0; x < width; ++x) gains[x] *= pass[x];
    }
    for (std::size_t i = 0; i < shapes_.size(); ++i)
        if (shapes_[i].mode == MaskMode::Stop)
            MultiplyStopRow(i, width, height, y, gains, scratch.factor.data());
}

// Largest profile of pass shape `index` over row y into pass[].
void SpectrumMask::AddPassRow(std::size_t index, int width, int height, int y, float* pass) const
{
    const MaskShape& s = shapes_[index];
    const double fy = Frequency(y, height);
    const double inverse = InverseSoftness(s);
    const double* columns = ColumnFrequencies(width);
    auto walk = [&](const RowPlan& plan, auto profile) {
        WalkPlan(
            plan,
            [&](int first, int last) {
                for (int x = first; x <= last; ++x)
                    pass[x] = std::max(pass[x], float(profile(columns[x])));
            },
            [&](int first, int last) { std::fill(pass + first, pass + last + 1, 1.0f); });
    };
    if (s.kind == MaskShapeKind::Ring) {
        walk(RingPlan(s, fy, width), [&](double fx) { return RingProfile(s, inverse, fx, fy); });
    } else if (s.kind == MaskShapeKind::Wedge) {
        const WedgeTrig t = MakeWedgeTrig(s);
        walk(WedgePlan(s, fy, width),
             [&](double fx) { return WedgeProfile(s, t, inverse, fx, fy); });
    } else {
        const auto& points = points_[index];
        const auto [first, last] = DiscsNear(points, fy, s.radius + s.softness);
        for (std::size_t k = first; k < last; ++k) {
            const MaskPoint& c = points[k];
            walk(DiscPlan(s, c, fy, width),
                 [&](double fx) { return DiscProfile(s, c, inverse, fx, fy); });
        }
        if (y == height / 2) pass[width / 2] = 1.0f;
    }
}

// Row y of gains[] times one minus the profile of stop shape `index`.
// `factor` is all 1 on entry and is left so.
void SpectrumMask::MultiplyStopRow(std::size_t index, int width, int height, int y, float* gains,
                                   float* factor) const
{
    const MaskShape& s = shapes_[index];
    const double fy = Frequency(y, height);
    const double inverse = InverseSoftness(s);
    const double* columns = ColumnFrequencies(width);
    auto walk = [&](const RowPlan& plan, auto profile) {
        WalkPlan(
            plan,
            [&](int first, int last) {
                for (int x = first; x <= last; ++x) gains[x] *= float(1.0 - profile(columns[x]));
            },
            [&](int first, int last) {
                for (int x = first; x <= last; ++x) gains[x] *= 0.0f;
            });
    };
    if (s.kind == MaskShapeKind::Ring) {
        walk(RingPlan(s, fy, width), [&](double fx) { return RingProfile(s, inverse, fx, fy); });
        return;
    }
    if (s.kind == MaskShapeKind::Wedge) {
        const WedgeTrig t = MakeWedgeTrig(s);
        walk(WedgePlan(s, fy, width),
             [&](double fx) { return WedgeProfile(s, t, inverse, fx, fy); });
        return;
    }
    // A sample is stopped by its nearest disc only: the least factor of the
    // discs is gathered first, then multiplied in once per span (a span that
    // overlaps one already applied finds factors of 1 there).
    const auto& points = points_[index];
    const auto [first, last] = DiscsNear(points, fy, s.radius + s.softness);
    if (first == last) return;
    std::vector<std::pair<int, int>>& spans = Scratch(width).spans;
    spans.clear();
    for (std::size_t k = first; k < last; ++k) {
        const MaskPoint& c = points[k];
        const RowPlan plan = DiscPlan(s, c, fy, width);
        WalkPlan(
            plan,
            [&](int x0, int x1) {
                for (int x = x0; x <= x1; ++x)
                    factor[x] = std::min(factor[x],
                                         float(1.0 - DiscProfile(s, c, inverse, columns[x], fy)));
            },
            [&](int x0, int x1) { std::fill(factor + x0, factor + x1 + 1, 0.0f); });
        if (plan.reach.first <= plan.reach.last)
            spans.emplace_back(plan.reach.first, plan.reach.last);
    }
    if (y == height / 2) factor[width / 2] = 1.0f;
    for (const auto& [x0, x1] : spans) {
        for (int x = x0; x <= x1; ++x) {
            gains[x] *= factor[x];
            factor[x] = 1.0f;
        }
    }
}
