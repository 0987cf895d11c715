#include "fft/transform2d.h"

#include "fft/VFFT.h"
#include "base/ThreadPool.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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

namespace {

// Rows filled and transformed together: few enough to stay in cache between
// the two, enough to fill the transform's vector lanes. Columns handed on
// together: a strip wide enough that a sink writing rows elsewhere writes
// several neighbouring cache lines of each row instead of one, which costs
// far less per value, and that its work per row is spread over many values;
// a strip of a tall picture then outgrows the nearest caches, but measured
// on 4000 x 3000, 128 columns beat 16 and 256 and lose nothing to 32 or 64.
constexpr int kRowsAtOnce = 16;
constexpr int kColumnsAtOnce = 128;

// Runs part(first, last, threads) over [0, count) in ranges made of whole
// pieces of `piece` items (the last one may be short), calling announce(i) on
// the calling thread for every item in order, as the transform's progress
// does: before the range on one thread, once the ranges before it are
// complete on several. Too few pieces to share go one after the other, each
// with every thread for the transforms inside it (a long prime length splits
// its outputs among them).
void ShareRanges(int count, int piece, int threads, const std::function<void(int)>& announce,
                 const std::function<void(int first, int last, int threads)>& part)
{
    auto tell = [&](int first, int last) {
        if (announce)
            for (int i = first; i < last; ++i) announce(i);
    };
    const int pieces = (count + piece - 1) / piece;
    const int use = ThreadPool::Shared().ThreadsFor(threads);
    if (use <= 1 || pieces < 2 * use) {
        for (int first = 0; first < count; first += piece) {
            const int last = std::min(count, first + piece);
            tell(first, last);
            part(first, last, use);
        }
        return;
    }
    // Several ranges per thread keep the threads busy to the end and progress
    // moving.
    const int ranges = std::min(pieces, 8 * use);
    auto start = [&](int r) {
        return int(std::min<std::int64_t>(count, std::int64_t(pieces) * r / ranges * piece));
    };
    tell(start(0), start(1));
    ThreadPool::Shared().Run(
        ranges, use, [&](int r) { part(start(r), start(r + 1), 1); },
        [&](int r) {
            if (r + 1 < ranges) tell(start(r + 1), start(r + 2));
        });
}

// The forward row pass over rows made by `source` straight into `out`: each
// piece of rows is written and then transformed in place while it is in
// cache.
void RowPassFromSource(const Transform2DOptions& options, const RowSource& source,
                       Array2D<ComplexFlt>& out)
{
    const int width = out.width, height = out.height;
    const int bx = options.centred ? width / 2 : 0;
    const std::shared_ptr<const VFFT> rows = VFFT::Cached(width, false);
    const VFFT::Layout rowIn{1, width, 0};
    const VFFT::Layout rowOut{1, width, bx};
    ShareRanges(height, kRowsAtOnce, options.threads, Reporter(options.progress, 0, height),
                [&](int first, int last, int threads) {
                    for (int top = first; top < last; top += kRowsAtOnce) {
                        const int bottom = std::min(last, top + kRowsAtOnce);
                        for (int y = top; y < bottom; ++y) source(y, out.rows[y]);
                        rows->TransformSequences(out.rows[top], rowIn, out.rows[top], rowOut,
                                                 bottom - top, {}, threads);
                    }
                });
}

// The inverse row pass over `in` into `out`, scaled and measured as it is
// read (see InverseTransform2DToColumns).
void RowPassScaled(const Transform2DOptions& options, const Array2D<ComplexFlt>& in,
                   const RowGains& gains, double* rowEnergy, Array2D<ComplexFlt>& out)
{
    const int width = in.width, height = in.height;
    const int bx = options.centred ? width / 2 : 0;
    const std::shared_ptr<const VFFT> rows = VFFT::Cached(width, true);
    const VFFT::Layout rowIn{1, width, bx};
    const VFFT::Layout rowOut{1, width, 0};
    ShareRanges(height, kRowsAtOnce, options.threads, Reporter(options.progress, 0, height),
                [&](int first, int last, int threads) {
                    // Room for the gains of a piece of rows that are not kept elsewhere.
                    thread_local std::vector<float> room;
                    if (gains.row) room.resize(std::size_t(kRowsAtOnce) * std::size_t(width));
                    const float* rowGains[kRowsAtOnce];
                    for (int top = first; top < last; top += kRowsAtOnce) {
                        const int bottom = std::min(last, top + kRowsAtOnce);
                        for (int y = top; gains.row && y < bottom; ++y)
                            rowGains[y - top] = gains.row(y, room.data() + std::size_t(y - top) *
                                                                               std::size_t(width));
                        const VFFT::InputScaling scaling{gains.row ? rowGains : nullptr,
                                                         gains.mirror,
                                                         rowEnergy ? rowEnergy + top : nullptr};
                        rows->TransformScaledSequences(in.rows[top], rowIn, out.rows[top], rowOut,
                                                       bottom - top, scaling, threads);
                    }
                });
}

}  // namespace

void ForwardTransform2DFromRows(const Transform2DOptions& options, int width, int height,
                                const RowSource& source, Array2D<ComplexFlt>& out)
{
    out.ResizeForOverwrite(width, height);
    if (width > 0 && height > 0) {
        RowPassFromSource(options, source, out);
        const int by = options.centred ? height / 2 : 0;
        const std::shared_ptr<const VFFT> columns = VFFT::Cached(height, false);
        const VFFT::Layout columnIn{width, 1, 0};
        const VFFT::Layout columnOut{width, 1, by};
        columns->TransformSequences(out.data, columnIn, out.data, columnOut, width,
                                    Reporter(options.progress, 50, width), options.threads);
    }
    if (options.progress) options.progress(100);
}

void InverseTransform2DToColumns(const Transform2DOptions& options, const Array2D<ComplexFlt>& in,
                                 const RowGains& gains, double* rowEnergy,
                                 Array2D<ComplexFlt>& work, const ColumnSink& sink)
{
    const int width = in.width, height = in.height;
    work.ResizeForOverwrite(width, height);
    if (width > 0 && height > 0) {
        RowPassScaled(options, in, gains, rowEnergy, work);
        const int by = options.centred ? height / 2 : 0;
        const std::shared_ptr<const VFFT> columns = VFFT::Cached(height, true);
        const VFFT::Layout columnIn{width, 1, by};
        ShareRanges(width, kColumnsAtOnce, options.threads, Reporter(options.progress, 50, width),
                    [&](int first, int last, int threads) {
                        // Left uninitialised: every element is written before it is read.
                        const std::size_t strip = std::size_t(kColumnsAtOnce) * std::size_t(height);
                        const std::unique_ptr<float[]> parts(new float[strip]);
                        for (int left = first; left < last; left += kColumnsAtOnce) {
                            const int right = std::min(last, left + kColumnsAtOnce);
                            const VFFT::Layout stripOut{right - left, 1, 0};
                            columns->TransformSequencesToRealParts(work.data + left, columnIn,
                                                                   parts.get(), stripOut,
                                                                   right - left, {}, threads);
                            sink(left, right, parts.get());
                        }
                    });
    }
    if (options.progress) options.progress(100);
}
