// The spectrum mask as the windows draw and edit it: which document's mask
// they edit, where a mask's shapes lie on a spectrum shown at a zoom, which
// shape a pointer is on, what a drag makes of it, and its outlines. Every
// edit replaces the document's mask through the workspace, and every window
// showing the mask redraws when the workspace says the filter changed.
#pragma once

#include "fft/SpectrumMask.h"
#include "model/Array2D.h"

#include <QPointF>

#include <string>
#include <vector>

class Image;
class QPainter;
class QRectF;
class Workspace;

// The document whose mask the spectrum windows draw and the mask panel
// lists; null until the main window sets it. Not owned.
void SetMaskWorkspace(Workspace* workspace);
Workspace* MaskWorkspace();
// The shapes of the document's mask (none without a document).
std::vector<MaskShape> MaskShapes();
// Makes these shapes the document's mask, as one step (a drag sets them once,
// when it ends). The reason, ready to be shown, when they make no mask (the
// document's stays as it was); empty otherwise.
std::string SetMaskShapes(std::vector<MaskShape> shapes, const std::string& stepName = "Mask");

// The shape selected on the spectrum and in the mask panel, as an index into
// the document's mask; -1 for none. Selecting one redraws the spectrum
// windows and marks its row in the panel; a mask with fewer shapes drops the
// selection.
int SelectedMaskShape();
void SelectMaskShape(int index);

// The channel of a spectrum a mask is drawn on and peaks are sought in: the
// first (the grey or luminance one); null for an image that is no spectrum.
const Array2D<ComplexFlt>* MaskedSpectrumLayer(const Image* image);

// Where frequencies lie on a W x H centred spectrum shown at a zoom: sample
// (x, y) stands for f = ((x - W/2)/W, (y - H/2)/H) and covers the display
// pixels from x * zoom to (x + 1) * zoom.
struct SpectrumView {
    int width = 0, height = 0;
    double zoom = 1.0;

    QPointF ToDisplay(double fx, double fy) const;
    MaskPoint ToFrequency(QPointF display) const;
    // The sample a display point lies on (not clamped).
    QPoint SampleAt(QPointF display) const;
    // Display pixels per cycle per dot, across and down.
    double ScaleX() const { return width * zoom; }
    double ScaleY() const { return height * zoom; }
};

// What part of a shape a pointer is on: inside a spot or a lattice's disc (a
// drag moves the spot), on a spot's or a ring's or a wedge's outer edge or a
// ring's or wedge's inner edge (a drag resizes), inside a ring or a wedge (a
// drag turns a wedge).
enum class MaskGrip { None, Inside, OuterEdge, InnerEdge };

struct MaskHit {
    int index = -1;  // into the shapes, -1 for none
    MaskGrip grip = MaskGrip::None;
    bool mirror = false;  // on the shape's mirror through zero frequency
};

// The shape under display point p, the last one first (it is drawn on top);
// an edge counts within `slack` display pixels of it.
MaskHit HitMaskShape(const std::vector<MaskShape>& shapes, const SpectrumView& view, QPointF p,
                     double slack);

// What dragging a shape's grip from `from` to `to` makes of it.
MaskShape DragMaskShape(const MaskShape& start, const MaskHit& hit, MaskPoint from, MaskPoint to);
// A stop ring from the distance of `a` to that of `b`.
MaskShape RingBetween(MaskPoint a, MaskPoint b);
// A stop wedge spanning the directions of `a` and `b`, from the nearer's
// distance to the farther's.
MaskShape WedgeBetween(MaskPoint a, MaskPoint b);

// Outlines of the shapes and of their mirrors (dashed) over the part of a
// spectrum in `exposed`: stop shapes red, pass shapes green, the selected one
// yellow, each on a dark edge so that it shows on any picture; a soft edge's
// outer limit dotted. Outlines keep a readable size at any zoom.
void PaintMaskOutlines(QPainter& painter, const std::vector<MaskShape>& shapes,
                       const SpectrumView& view, int selected, const QRectF& exposed);
