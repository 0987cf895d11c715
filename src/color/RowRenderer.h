// One rendering of an image made a few rows at a time, so that a window
// showing part of a large picture only reads and tone-maps what it shows.
// It covers the kinds whose display rows depend on the same rows of the
// channels alone: one-channel images, three-channel integer images and
// spectra whose channels share one size, in a known colour space. The rows
// have the very bits DisplayRenderer::Render gives.
#pragma once

#include "color/ColorSpace.h"
#include "color/ColorTable.h"
#include "model/Array2D.h"
#include "model/Image.h"

#include <memory>

struct DisplayChoice;

class RowRenderer {
public:
    // Null when the image is not rendered row by row (channels of other
    // sizes to resample, an unknown colour space, float three-channel
    // images) or when its tone mapping writes nothing. The image's white
    // level, gamma and selection are taken now.
    static std::unique_ptr<RowRenderer> For(const Image& image, const DisplayChoice& choice);
    ~RowRenderer();
    RowRenderer(const RowRenderer&) = delete;
    RowRenderer& operator=(const RowRenderer&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Writes rows [top, bottom) of the three planes, which have the image's
    // extents. Once the image's channels have other extents than they had
    // when the rendering was made, the rows are written black.
    void Rows(int top, int bottom, Array2D<unsigned char>& r, Array2D<unsigned char>& g,
              Array2D<unsigned char>& b) const;

private:
    enum class Source { IntGrey, FloatGrey, Int3, Complex3, ComplexGrey };
    RowRenderer(const Image& image, Source source, const DisplayChoice& choice);
    bool Unchanged() const;
    void SpanOf(int y, int& x0, int& x1) const;
    void Row(int y, Array2D<unsigned char>* const planes[3]) const;
    void IntRow(int y, Array2D<unsigned char>* const planes[3]) const;
    void ComplexRow(int y, Array2D<unsigned char>* const planes[3]) const;
    void FloatRows(float* rows[3], int y, Array2D<unsigned char>* const planes[3]) const;

    const Image& image_;
    Source source_;
    int width_ = 0, height_ = 0;
    bool on_[3] = {true, true, true};
    Rect selection_;
    std::unique_ptr<ConvertColor> toRgb_;  // null: the channels are RGB already
    std::unique_ptr<IntToneMap> intMap_;
    std::unique_ptr<FloatToneMap> floatMap_;
};
