/*
 * Checks SpectrumMask against a slow but direct calculation of the same gains. MaskShape values
 * built by small helpers go both into a SpectrumMask and into the oracle, which works out each
 * shape's profile at one frequency and then combines the profiles into a gain. The main test
 * compares the two over whole rows and at single frequencies, with zero frequency at index size /
 * 2. The other tests cover the empty mask, scaling of existing gains, the limit on the number of
 * shapes and the messages for shapes that are refused.
 */
#include "fft/SpectrumMask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The shapes' meaning written out plainly, one frequency at a time, as an
// oracle for the row evaluator.
double Profile(double d, double s)
{
    // Here d is the signed distance past the shape's hard edge, so zero or less means inside.
    // Beyond the edge a raised cosine falls from 1 to 0 over s: with s = 0.06 and d = 0.03 the
    // result is 0.5. Testing s > 0 first keeps a hard edge from dividing by zero.
    if (d <= 0) return 1;
    if (s > 0 && d < s) return 0.5 * (1 + std::cos(kPi * d / s));
    return 0;
}

// Returns how strongly the shape covers a frequency, from 0 to 1. Whether that coverage passes or
// stops is left to OracleGain, apart from the special value that spots and lattices give at zero
// frequency.
double OracleProfile(const MaskShape& s, double fx, double fy)
{
    const double r = std::hypot(fx, fy);
    const bool atZero = fx == 0 && fy == 0;
    switch (s.kind) {
    case MaskShapeKind::Spot: {
        // Zero frequency carries the mean, which a spot never removes: a stop spot counts as 0
        // there even when its disc covers it, and a pass spot counts as 1 even when it lies far
        // away.
        if (atZero) return s.mode == MaskMode::Pass ? 1 : 0;
        // A spot acts at its own position and at the mirrored one, so the nearer of the two
        // decides.
        const double d =
            std::min(std::hypot(fx - s.fx, fy - s.fy), std::hypot(fx + s.fx, fy + s.fy));
        return Profile(d - s.radius, s.softness);
    }
    case MaskShapeKind::Ring:
        // The larger of the two differences is negative between the radii and positive on either
        // side. For radii 0.17 and 0.31, r = 0.15 gives 0.02 outside. Zero frequency gets no
        // exception here, so a stop ring with r0 = 0 removes the mean.
        return Profile(std::max(s.r0 - r, r - s.r1), s.softness);
    case MaskShapeKind::Wedge: {
        // The radial limits are hard cuts; softness widens only the angular edge and is therefore
        // in degrees.
        if (r < s.r0 || r > s.r1) return 0;
        // Reached only when r0 is 0. The centre has no direction, so it belongs to the wedge
        // whatever its angle.
        if (atZero) return 1;
        const double theta = std::atan2(fy, fx) * 180 / kPi;
        // Taking the remainder by 180 makes the wedge cover both opposite directions: for angle
        // 170 and theta -8 the difference -178 becomes 2, which is inside a half width of 5.
        const double off = std::fabs(std::remainder(theta - s.angle, 180.0));
        return Profile(off - s.halfWidth, s.softness);
    }
    case MaskShapeKind::Lattice: {
        if (atZero) return s.mode == MaskMode::Pass ? 1 : 0;
        double d = std::numeric_limits<double>::infinity();
        // The index range must reach every lattice point in the square of ±0.5. For a square
        // lattice along the axes, 80 steps do so down to a spacing of 0.00625; a finer test case
        // would need a wider range.
        for (int i = -80; i <= 80; ++i)
            for (int j = -80; j <= 80; ++j) {
                const double px = i * s.ax + j * s.bx, py = i * s.ay + j * s.by;
                // The origin carries no disc, and a point outside the square is dropped even if
                // its disc would reach inside. If no point remains, d stays infinite and the
                // profile is 0.
                if ((i == 0 && j == 0) || std::fabs(px) > 0.5 || std::fabs(py) > 0.5) continue;
                d = std::min(d, std::hypot(fx - px, fy - py));
            }
        return Profile(d - s.radius, s.softness);
    }
    }
    return 0;
}

// Pass shapes join by their maximum and stop shapes each multiply in what they leave. Pass
// profiles 0.4 and 0.7 with a stop profile of 0.5 give 0.7 * 0.5 = 0.35. Without a pass shape the
// starting gain is 1, not 0.
double OracleGain(const std::vector<MaskShape>& shapes, double fx, double fy)
{
    bool anyPass = false;
    double pass = 0, stop = 1;
    for (const MaskShape& s : shapes) {
        const double p = OracleProfile(s, fx, fy);
        if (s.mode == MaskMode::Pass) {
            anyPass = true;
            pass = std::max(pass, p);
        } else {
            stop *= 1 - p;
        }
    }
    return (anyPass ? pass : 1) * stop;
}

MaskShape Spot(double fx, double fy, double radius, MaskMode mode, double softness)
{
    MaskShape s;
    s.kind = MaskShapeKind::Spot;
    s.fx = fx, s.fy = fy, s.radius = radius, s.mode = mode, s.softness = softness;
    return s;
}

MaskShape Ring(double r0, double r1, MaskMode mode, double softness)
{
    MaskShape s;
    s.kind = MaskShapeKind::Ring;
    s.r0 = r0, s.r1 = r1, s.mode = mode, s.softness = softness;
    return s;
}

MaskShape Wedge(double angle, double halfWidth, double r0, double r1, MaskMode mode,
                double softness)
{
    MaskShape s;
    s.kind = MaskShapeKind::Wedge;
    s.angle = angle, s.halfWidth = halfWidth, s.r0 = r0, s.r1 = r1, s.mode = mode;
    s.softness = softness;
    return s;
}

MaskShape Lattice(double ax, double ay, double bx, double by, double radius, MaskMode mode,
                  double softness)
{
    MaskShape s;
    s.kind = MaskShapeKind::Lattice;
    s.ax = ax, s.ay = ay, s.bx = bx, s.by = by, s.radius = radius, s.mode = mode;
    s.softness = softness;
    return s;
}

constexpr MaskMode kPass = MaskMode::Pass;
constexpr MaskMode kStop = MaskMode::Stop;

struct MaskCase {
    const char* name;
    std::vector<MaskShape> shapes;
};

}  // namespace

// Every row of every case on odd, even and mixed sizes (even heights give a
// Nyquist row at fy = -1/2) against the oracle.
TEST(SpectrumMask, RowGainsFollowTheShapesDefinitions)
{
    // The entries of 1e300 would overflow a double if squared; the oracle stays finite because it
    // uses hypot.
    const std::vector<MaskCase> cases = {
        {"hard stop spot", {Spot(0.125, -0.0625, 0.05, kStop, 0)}},
        {"soft pass spot", {Spot(-0.2, 0.15, 0.04, kPass, 0.06)}},
        {"spot over zero keeps the mean", {Spot(0.02, 0.01, 0.1, kStop, 0.05)}},
        {"pass spot over zero", {Spot(0.3, 0.01, 0.02, kPass, 0.01)}},
        {"soft stop ring", {Ring(0.17, 0.31, kStop, 0.05)}},
        {"ring from zero", {Ring(0, 0.13, kStop, 0)}},
        {"ring over Nyquist", {Ring(0.41, 0.9, kStop, 0.02)}},
        {"soft stop wedge", {Wedge(30, 10, 0.05, 0.45, kStop, 8)}},
        {"hard wedge from zero", {Wedge(-60, 20, 0, 0.3, kStop, 0)}},
        {"pass wedge", {Wedge(100, 15, 0.1, 0.6, kPass, 3)}},
        {"wide soft wedge", {Wedge(10, 80, 0, 0.6, kStop, 20)}},
        {"wedge near the rows' direction", {Wedge(170, 5, 0.02, 0.5, kStop, 3)}},
        {"wedge across the rows' direction", {Wedge(178, 1, 0, 0.5, kPass, 2)}},
        {"upright wedge", {Wedge(90, 12, 0.1, 0.4, kStop, 0)}},
        {"stop lattice", {Lattice(0.25, 0, 0.1, 0.2, 0.04, kStop, 0.03)}},
        {"skewed pass lattice", {Lattice(0.2, 0.05, 0.4, 0.35, 0.06, kPass, 0)}},
        {"overlapping lattice discs", {Lattice(0.1, 0.02, -0.03, 0.12, 0.06, kStop, 0.04)}},
        {"shapes far off and huge",
         {Spot(1e300, -1e300, 0.1, kStop, 0), Ring(0.2, 1e300, kStop, 1e300),
          Wedge(1e10, 30, 0.1, 1e300, kPass, 0), Spot(0.1, 0.1, 1e300, kPass, 1e300)}},
        {"everything together",
         {Spot(0.125, 0.25, 0.03, kStop, 0.02), Ring(0.35, 0.45, kStop, 0.03),
          Wedge(45, 5, 0.02, 0.5, kStop, 4), Lattice(0.3, 0, 0, 0.3, 0.05, kPass, 0.02),
          Ring(0, 0.1, kPass, 0.05), Spot(-0.33, 0.1, 0.08, kStop, 0)}},
    };
    const int sizes[][2] = {{16, 12}, {15, 9}, {17, 16}, {32, 31}, {64, 47}};
    for (const MaskCase& c : cases) {
        const SpectrumMask mask(c.shapes);
        for (const auto& size : sizes) {
            const int w = size[0], h = size[1];
            std::vector<float> row(std::size_t(w), 0.0f);
            for (int y = 0; y < h; ++y) {
                mask.RowGains(w, h, y, row.data());
                const double fy = double(y - h / 2) / h;
                for (int x = 0; x < w; ++x) {
                    // Integer division puts an exact 0 at x = w / 2, which the oracle's
                    // comparisons with zero rely on. Width 16 runs from -0.5 to 0.4375, width 15
                    // from -7/15 to 7/15.
                    const double fx = double(x - w / 2) / w;
                    const double expected = OracleGain(c.shapes, fx, fy);
                    ASSERT_NEAR(row[std::size_t(x)], expected, 2e-6)
                        << c.name << " " << w << "x" << h << " at " << x << "," << y;
                    ASSERT_NEAR(mask.Gain(fx, fy), expected, 1e-7)
                        << c.name << " " << w << "x" << h << " at " << x << "," << y;
                }
            }
        }
    }
}

// A mask with nothing in it must leave the callers' numbers exactly alone.
TEST(SpectrumMask, EmptyMaskIsTheIdentity)
{
    const SpectrumMask mask;
    EXPECT_TRUE(mask.IsEmpty());
    std::vector<float> row(37);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = float(std::sin(double(i)) * 1e3);
    const std::vector<float> before = row;
    mask.MultiplyRowGains(37, 20, 3, row.data());
    EXPECT_EQ(row, before);
    // The row still holds the sine values, so getting all ones also shows that RowGains overwrites
    // its output.
    mask.RowGains(37, 20, 10, row.data());
    EXPECT_EQ(row, std::vector<float>(37, 1.0f));
    EXPECT_EQ(mask.Gain(0.1, -0.2), 1.0);
}

TEST(SpectrumMask, MultiplyRowGainsScalesTheGivenGains)
{
    const SpectrumMask mask({Spot(0.1, 0.1, 0.08, kStop, 0.05), Ring(0.2, 0.4, kPass, 0.1)});
    const int w = 40, h = 30;
    std::vector<float> own(w), scaled(w);
    for (int y = 0; y < h; ++y) {
        mask.RowGains(w, h, y, own.data());
        // The starting gains rise from 0.5 to 0.89 across the row, so a factor applied to the
        // wrong column can show up.
        for (int x = 0; x < w; ++x) scaled[std::size_t(x)] = 0.5f + 0.01f * float(x);
        mask.MultiplyRowGains(w, h, y, scaled.data());
        for (int x = 0; x < w; ++x)
            ASSERT_NEAR(scaled[std::size_t(x)], (0.5f + 0.01f * float(x)) * own[std::size_t(x)],
                        1e-6);
    }
}

TEST(SpectrumMask, MasksOfTooManyShapesAreRefused)
{
    EXPECT_NO_THROW(SpectrumMask(std::vector<MaskShape>(kMaxMaskShapes)));
    EXPECT_THROW(SpectrumMask(std::vector<MaskShape>(kMaxMaskShapes + 1)), std::invalid_argument);
}

TEST(SpectrumMask, UnusableShapesAreRefusedByName)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The lattice with radius 0.08 and softness 0.03 reaches 0.11, past its shorter vector of
    // about 0.102, while the overlapping lattice in the oracle test reaches 0.10 and is accepted.
    // In the last entry the square of 1e-200 underflows to 0, yet the answer must still be "too
    // fine".
    const struct {
        MaskShape shape;
        const char* problem;
    } cases[] = {
        {Spot(0.1, 0.1, -0.01, kStop, 0), "radius is negative"},
        {Spot(nan, 0.1, 0.01, kStop, 0), "fx is not a finite number"},
        {Spot(0.1, 0.1, 0.01, kStop, -1), "softness is negative"},
        {Ring(-0.1, 0.2, kStop, 0), "r0 is negative"},
        {Ring(0.3, 0.2, kStop, 0), "r1 is less than r0"},
        {Wedge(0, -5, 0, 0.5, kStop, 0), "halfWidth is negative"},
        {Lattice(0.1, 0.2, 0.2, 0.4, 0.01, kStop, 0), "parallel"},
        {Lattice(0.001, 0, 0, 0.001, 0.0001, kStop, 0), "too fine"},
        {Lattice(0.1, 0.02, 0.05, 0.2, 0.08, kStop, 0.03), "more than the lattice's spacing"},
        {Lattice(1e-200, 0, 0, 1e-100, 0, kStop, 0), "too fine"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(MaskShapeProblem(c.shape).find(c.problem), std::string::npos)
            << MaskShapeProblem(c.shape);
        try {
            // A usable ring goes first so that the message has to point at the second shape,
            // counted from one.
            SpectrumMask mask({Ring(0.1, 0.2, kStop, 0), c.shape});
            ADD_FAILURE() << "accepted: " << c.problem;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("shape 2"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
    }
}
