// The arithmetic behind an image window's picture: the channels of an image
// are brought to RGB display arrays (channel choice, resampling to the first
// channel's size, colour space conversion, magnitudes of spectra) and then
// tone-mapped to three 8-bit planes. The display arrays are kept between
// renderings, so a change of white level, gamma, "Abs.", "Log" or selection
// only re-runs the tone mapping.
#pragma once

#include "color/ColorTable.h"
#include "model/Array2D.h"
#include "model/Image.h"

#include <memory>
#include <vector>

class RowRenderer;

// The state of the window's controls that the rendering depends on.
struct DisplayChoice {
    bool channelOn[3] = {true, true, true};  // the three channel check boxes
    bool absolute = true;                    // "Abs.": fold negative samples
    ToneScale scale = ToneScale::Linear;     // "Log": the logarithmic scale
};

class DisplayRenderer {
public:
    // Display arrays of integer three-channel images, in RGB.
    Array2D<int> intR, intG, intB;
    // Display arrays of float and complex images, in RGB.
    Array2D<float> floatR, floatG, floatB;
    // The 8-bit planes the window's bitmap is made from.
    Array2D<unsigned char> planeR, planeG, planeB;

    // Fills the planes for the image. With recompute, the display arrays are
    // rebuilt from the channels first; otherwise the kept ones are mapped.
    // One-channel integer and float images are always mapped from their
    // channel. magnitudes, when given for a spectrum, are its three arrays as
    // ComputeMagnitudes makes them, taken instead of computing them again
    // (arrays of other extents are not used).
    void Render(const Image& image, bool recompute, const DisplayChoice& choice,
                const Array2D<float>* magnitudes = nullptr);

    // Channel choice, resampling and colour conversion into intR/G/B or
    // floatR/G/B by the colour space. complexKind selects the spectrum
    // path of the float procedure: (magnitude, real, imaginary) read as YCrCb.
    void PrepareInt3ch(const Array2D<int>& c0, const Array2D<int>& c1, const Array2D<int>& c2,
                       ColorSpaceId colorSpace, const DisplayChoice& choice);
    void PrepareFloat3ch(const Array2D<float>& c0, const Array2D<float>& c1,
                         const Array2D<float>& c2, ColorSpaceId colorSpace, bool complexKind,
                         const DisplayChoice& choice);

    // Tone mapping of the display arrays into the planes by the image's white
    // level, gamma and selection.
    void MapInt3ch(const Image& image, bool absolute, ToneScale scale = ToneScale::Linear);
    void MapFloat3ch(const Image& image, bool absolute, ToneScale scale = ToneScale::Linear);
    // One channel into the red plane, copied to green and blue (grey).
    void MapInt1ch(const Array2D<int>& channel, const Image& image, bool absolute,
                   ToneScale scale = ToneScale::Linear);
    void MapFloat1ch(const Array2D<float>& channel, const Image& image, bool absolute,
                     ToneScale scale = ToneScale::Linear);

    // As Render, for a window that shows part of a large picture at a time:
    // the planes get their extents now, but for the kinds RowRenderer covers
    // their rows are only made as RenderRows asks for them; other images are
    // rendered whole now. The image must stay alive until the next Defer,
    // Render or Clear. A call without recompute keeps the way the planes
    // were made (rows from the channels, or the kept display arrays).
    void Defer(const Image& image, bool recompute, const DisplayChoice& choice,
               const Array2D<float>* magnitudes = nullptr);
    // Makes rows [top, bottom) of the planes (clipped to them) if they are
    // not made yet, on all cores.
    void RenderRows(int top, int bottom);
    void RenderAllRows() { RenderRows(0, planeR.height); }

    DisplayRenderer();
    ~DisplayRenderer();
    DisplayRenderer(const DisplayRenderer&) = delete;
    DisplayRenderer& operator=(const DisplayRenderer&) = delete;

    // Releases all nine arrays.
    void Clear();

private:
    template <class T>
    void Map3(const Array2D<T>& r, const Array2D<T>& g, const Array2D<T>& b, const Image& image,
              bool absolute, ToneScale scale);
    template <class T>
    void Map1(const Array2D<T>& channel, const Image& image, bool absolute, ToneScale scale);

    // The rendering whose rows are still to be made, with a flag per band of
    // rows (set: made); null once the planes are complete or made whole.
    std::unique_ptr<RowRenderer> rows_;
    std::vector<unsigned char> bandMade_;
    bool deferredLast_ = false;  // the last Defer went row by row
};

// The white level as the integer tone mapping takes it: truncated toward
// zero, and held inside the int range (a level beyond it shows the same as
// the largest int would).
int IntWhiteLevel(double whiteLevel);
