#include "fft/transform2d.h"

#include "fft/VFFT.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace {

std::function<void(int)> Reporter(const ProgressFunc& progress, int from, int count)
{
    if (!progress) return {};
    return [&progress, from, count](int i) { progress(from + int(std::int64_t(i) * 50 / count)); };
}

// Rows, then columns; the column pass works in place on out. The layouts say
// where each pass reads and writes an element: rows are sequences of
// neighbouring values, columns are sequences a row apart, and the centring is
// a rotation of the stored index.
void Transform2D(const Transform2DOptions& options, const Array2D<ComplexFlt>& in,
                 Array2D<ComplexFlt>& out, bool inverse)
{
    const int width = in.width, height = in.height;
    out.ResizeForOverwrite(width, height);
    if (width > 0 && height > 0) {
        const int bx = options.centred ? width / 2 : 0;
        const int by = options.centred ? height / 2 : 0;
        const std::shared_ptr<const VFFT> rows = VFFT::Cached(width, inverse);
        const VFFT::Layout rowIn{1, width, inverse ? bx : 0};
        const VFFT::Layout rowOut{1, width, inverse ? 0 : bx};
        rows->TransformSequences(in.data, rowIn, out.data, rowOut, height,
                                 Reporter(options.progress, 0, height), options.threads);

        const std::shared_ptr<const VFFT> columns = VFFT::Cached(height, inverse);
        const VFFT::Layout columnIn{width, 1, inverse ? by : 0};
        const VFFT::Layout columnOut{width, 1, inverse ? 0 : by};
        columns->TransformSequences(out.data, columnIn, out.data, columnOut, width,
                                    Reporter(options.progress, 50, width), options.threads);
    }
    if (options.progress) options.progress(100);
}

}  // namespace

void ForwardTransform2D(const Transform2DOptions& options, const Array2D<ComplexFlt>& in,
                        Array2D<ComplexFlt>& out)
{
    Transform2D(options, in, out, false);
}

void InverseTransform2D(const Transform2DOptions& options, const Array2D<ComplexFlt>& in,
                        Array2D<ComplexFlt>& out)
{
    Transform2D(options, in, out, true);
}
