// Display tone mapping: one channel of samples becomes an 8-bit display plane,
// scaled so that the white level shows as 255, shaped by the gamma, with the
// pixels outside the selection shown at half level.
#pragma once

#include "model/Array2D.h"

#include <memory>

// How a sample is brought to the 0 .. 1 range that the gamma then shapes:
// in proportion to the white level, or as log(1 + v) / log(1 + white), which
// lifts faint values (the usual view of a spectrum's magnitudes) while 0
// still shows black and the white level still shows white. The logarithmic
// scale needs a positive white level; with any other the linear one is used.
enum class ToneScale { Linear, Logarithmic };

// The destination takes the source's extents first. Nothing is written when
// the white level is 0 or the gamma is not positive. Negative samples are
// folded to their absolute value when `absolute` is set, else shown as 0.
// Pixels outside [left, right) x [top, bottom) get half their level.
void ToneMapInts(const Array2D<int>& source, int whiteLevel, bool absolute, int left, int top,
                 int right, int bottom, Array2D<unsigned char>& destination, float gamma,
                 ToneScale scale = ToneScale::Linear);

// As ToneMapInts; a sample that is not a number shows as 0.
void ToneMapFloats(const Array2D<float>& source, float whiteLevel, bool absolute, int left, int top,
                   int right, int bottom, Array2D<unsigned char>& destination, float gamma,
                   ToneScale scale = ToneScale::Linear);

// One tone mapping (white level, gamma, scale, "Abs.") made once and applied
// row by row, for callers that map parts of a picture at a time. Row maps n
// samples; those outside [x0, x1) get half their level. A mapping whose white
// level is 0 or whose gamma is not positive writes nothing. Made for int
// and float samples, as ToneMapInts and ToneMapFloats take them.
template <class Sample> class ToneMapper {
public:
    ToneMapper(Sample whiteLevel, float gamma, ToneScale scale, bool absolute);
    ~ToneMapper();
    ToneMapper(const ToneMapper&) = delete;
    ToneMapper& operator=(const ToneMapper&) = delete;
    bool Writes() const { return tables_ != nullptr; }
    void Row(const Sample* in, int n, int x0, int x1, unsigned char* out) const;

private:
    struct Tables;
    std::unique_ptr<Tables> tables_;
};

using IntToneMap = ToneMapper<int>;
using FloatToneMap = ToneMapper<float>;
extern template class ToneMapper<int>;
extern template class ToneMapper<float>;
