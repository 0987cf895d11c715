// Masks drawn on a centred spectrum: spots, rings, wedges and lattices that
// pass or stop the frequencies they cover, with soft edges against ringing.
// Positions are in cycles per dot, so one mask fits a spectrum of any size:
// sample (x, y) of a W x H spectrum stands for f = ((x - W/2)/W, (y - H/2)/H)
// with integer halves, fy counting downward. Every shape covers its mirror
// through zero frequency too, so a real picture stays real.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class MaskShapeKind { Spot, Ring, Wedge, Lattice };
enum class MaskMode { Pass, Stop };

struct MaskShape {
    MaskShapeKind kind = MaskShapeKind::Spot;
    MaskMode mode = MaskMode::Stop;
    // Width of the edge outside the shape over which it fades from 1 to 0
    // (a raised cosine): cycles per dot, degrees for a wedge's sides. 0 is a
    // hard edge.
    double softness = 0.0;
    double fx = 0.0, fy = 0.0;  // spot: centre
    double radius = 0.0;        // spot, lattice: radius around each point
    double r0 = 0.0, r1 = 0.0;  // ring, wedge: inner and outer distance from zero
    double angle = 0.0;         // wedge: direction, degrees, atan2(fy, fx)
    double halfWidth = 0.0;     // wedge: degrees either side of angle
    double ax = 0.0, ay = 0.0;  // lattice: first basis vector
    double bx = 0.0, by = 0.0;  // lattice: second basis vector
};

// A point of a spot or lattice shape, in cycles per dot.
struct MaskPoint {
    double fx = 0.0, fy = 0.0;
};

// Lattices with more points than this inside the spectrum are refused: a
// mask that fine would stop or pass nearly everything and cost a row pass
// thousands of discs. So are lattices whose radius + softness is more than
// their shortest vector.
constexpr int kMaxLatticePoints = 100000;

// A mask holds at most this many shapes: each may cover the whole spectrum,
// and every row pays for all of them.
constexpr std::size_t kMaxMaskShapes = 1000;

// Why a shape cannot be used, naming the field ("radius is negative"), or
// an empty text when it can.
std::string MaskShapeProblem(const MaskShape& shape);

const char* MaskShapeKindName(MaskShapeKind kind);  // "spot", "ring", ...
const char* MaskModeName(MaskMode mode);            // "pass", "stop"

// A list of shapes and the gain they give every frequency: the largest
// profile over the pass shapes (1 when there are none) times the product of
// one minus the profile over the stop shapes. A mask is immutable; one is
// shared by every thread of a transform.
class SpectrumMask {
public:
    SpectrumMask() = default;
    // Throws std::invalid_argument naming the shape (from 1) and the field
    // when a shape cannot be used, or when there are more than
    // kMaxMaskShapes.
    explicit SpectrumMask(std::vector<MaskShape> shapes);

    const std::vector<MaskShape>& Shapes() const { return shapes_; }
    // An empty mask gives every frequency a gain of exactly 1: callers can
    // leave it out.
    bool IsEmpty() const { return shapes_.empty(); }

    // The gain at one frequency, in double.
    double Gain(double fx, double fy) const;
    // Gain of every sample of row y of a width x height centred spectrum
    // into gains[0 .. width - 1], rounded to float. Only the columns a shape
    // can reach are visited for it, so a row costs little more than the
    // samples the shapes cover. Safe from several threads at once.
    void RowGains(int width, int height, int y, float* gains) const;
    // The same gains multiplied into gains[0 .. width - 1] (for instance an
    // equalizer's), each product in float.
    void MultiplyRowGains(int width, int height, int y, float* gains) const;

private:
    double ShapeProfile(std::size_t index, double fx, double fy) const;
    void AddPassRow(std::size_t index, int width, int height, int y, float* pass) const;
    void MultiplyStopRow(std::size_t index, int width, int height, int y, float* gains,
                         float* factor) const;

    std::vector<MaskShape> shapes_;
    // Per shape, the centres of a spot's or lattice's discs sorted by fy, so
    // that a row finds the ones it meets by a search; empty for rings and
    // wedges.
    std::vector<std::vector<MaskPoint>> points_;
    bool hasPass_ = false;
};
