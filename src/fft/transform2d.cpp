#include "fft/transform2d.h"

#include "base/ThreadPool.h"
#include "fft/VFFT.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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

using Announce = std::function<void(int)>;

Announce Reporter(const ProgressFunc& progress, int from, int count)
{
    if (!progress) return {};
    return [&progress, from, count](int i) { progress(from + int(std::int64_t(i) * 50 / count)); };
}

// One pass: its transform, how many lines it transforms, and where element j
// of line s lies on either side in the array between the passes (rows are
// sequences of neighbouring values, columns sequences a row apart, and the
// centring is a rotation of the stored index). A row pass's input array is
// laid out as that array.
struct Pass {
    std::shared_ptr<const VFFT> fft;
    VFFT::Layout in;
    VFFT::Layout out;
    int lines = 0;
};

// Runs part(first, last, threads) over [0, count) in ranges made of whole
// pieces of `piece` items (the last one may be short), calling announce(i) on
// the calling thread for every item in order, as the transform's progress
// does: before the range on one thread, once the ranges before it are
// complete on several. Too few pieces to share go one after the other, each
// with every thread for the transforms inside it (a long prime length splits
// its outputs among them).
void ShareRanges(int count, int piece, int threads, const Announce& announce,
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

// Calls piece(top, bottom) for the pieces of `piece` lines in first … last − 1.
template <class Piece> void InPieces(int first, int last, int piece, const Piece& each)
{
    for (int top = first; top < last; top += piece) each(top, std::min(last, top + piece));
}

int InputWidth(const StoredRows& rows) { return rows.in.width; }
int InputHeight(const StoredRows& rows) { return rows.in.height; }
int InputWidth(const MadeRows& rows) { return rows.width; }
int InputHeight(const MadeRows& rows) { return rows.height; }
int InputWidth(const ScaledRows& rows) { return rows.in.width; }
int InputHeight(const ScaledRows& rows) { return rows.in.height; }

// The row pass of each input. A stored input goes through in one call, which
// shares its rows among the threads itself.
void RowPass(const Pass& pass, const StoredRows& rows, Array2D<ComplexFlt>& between,
             const Announce& announce, int threads)
{
    pass.fft->TransformSequences(rows.in.data, pass.in, between.data, pass.out, pass.lines,
                                 announce, threads);
}

// Each piece of rows is written and then transformed in place while it is in
// cache.
void RowPass(const Pass& pass, const MadeRows& rows, Array2D<ComplexFlt>& between,
             const Announce& announce, int threads)
{
    ShareRanges(pass.lines, kRowsAtOnce, threads, announce, [&](int first, int last, int use) {
        InPieces(first, last, kRowsAtOnce, [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) rows.source(y, between.rows[y]);
            pass.fft->TransformSequences(between.rows[top], pass.in, between.rows[top], pass.out,
                                         bottom - top, {}, use);
        });
    });
}

void RowPass(const Pass& pass, const ScaledRows& rows, Array2D<ComplexFlt>& between,
             const Announce& announce, int threads)
{
    const RowGains& gains = rows.gains;
    const std::size_t width = std::size_t(rows.in.width);
    ShareRanges(pass.lines, kRowsAtOnce, threads, announce, [&](int first, int last, int use) {
        // Room for the gains of a piece of rows that are not kept elsewhere.
        thread_local std::vector<float> room;
        if (gains.row) room.resize(std::size_t(kRowsAtOnce) * width);
        const float* rowGains[kRowsAtOnce];
        InPieces(first, last, kRowsAtOnce, [&](int top, int bottom) {
            for (int y = top; gains.row && y < bottom; ++y)
                rowGains[y - top] = gains.row(y, room.data() + std::size_t(y - top) * width);
            const VFFT::InputScaling scaling{gains.row ? rowGains : nullptr, gains.mirror,
                                             rows.rowEnergy ? rows.rowEnergy + top : nullptr};
            pass.fft->TransformScaledSequences(rows.in.rows[top], pass.in, between.rows[top],
                                               pass.out, bottom - top, scaling, use);
        });
    });
}

// The column pass into each output. In place, in one call, which shares the
// columns among the threads itself.
void ColumnPass(const Pass& pass, const StoredColumns&, Array2D<ComplexFlt>& between,
                const Announce& announce, int threads)
{
    pass.fft->TransformSequences(between.data, pass.in, between.data, pass.out, pass.lines,
                                 announce, threads);
}

// The columns handed on together: kColumnsAtOnce, or fewer where that
// leaves too few strips for every thread to take several. Too few strips
// would either keep threads waiting for the last ones or, fewer than two a
// thread, be done one after the other with only their transforms shared and
// the sink on one thread (a 1920-wide picture on 15 threads). Never fewer than
// 32 columns, which cost no more per value than 128; a whole number of 16, so
// strips fill the transform's vector lanes. Each column's values are the same
// whatever strip it is in.
int ColumnsPerStrip(int columns, int threads)
{
    constexpr int kFewestColumns = 32, kStripsPerThread = 4, kLanes = 16;
    const int strips = kStripsPerThread * ThreadPool::Shared().ThreadsFor(threads);
    const int wanted = (columns + strips - 1) / strips;
    return std::clamp((wanted + kLanes - 1) / kLanes * kLanes, kFewestColumns, kColumnsAtOnce);
}

void ColumnPass(const Pass& pass, const RealPartColumns& columns, Array2D<ComplexFlt>& between,
                const Announce& announce, int threads)
{
    const int height = between.height;
    const int piece = ColumnsPerStrip(pass.lines, threads);
    ShareRanges(pass.lines, piece, threads, announce, [&](int first, int last, int use) {
        // Left uninitialised: every element is written before it is read.
        const std::size_t strip = std::size_t(piece) * std::size_t(height);
        const std::unique_ptr<float[]> parts(new float[strip]);
        InPieces(first, last, piece, [&](int left, int right) {
            const VFFT::Layout stripOut{right - left, 1, pass.out.rotation};
            pass.fft->TransformSequencesToRealParts(between.data + left, pass.in, parts.get(),
                                                    stripOut, right - left, {}, use);
            columns.sink(left, right, parts.get());
        });
    });
}

}  // namespace

template <class RowInput, class ColumnOutput>
void Transform2D(const Transform2DOptions& options, TransformDirection direction,
                 const RowInput& rows, Array2D<ComplexFlt>& between, const ColumnOutput& columns)
{
    const int width = InputWidth(rows), height = InputHeight(rows);
    between.ResizeForOverwrite(width, height);
    if (width > 0 && height > 0) {
        const bool inverse = direction == TransformDirection::Inverse;
        // The centring rotates the input of an inverse and the output of a
        // forward transform.
        const int bx = options.centred ? width / 2 : 0;
        const int by = options.centred ? height / 2 : 0;
        const Pass rowPass{VFFT::Cached(width, inverse),
                           {1, width, inverse ? bx : 0},
                           {1, width, inverse ? 0 : bx},
                           height};
        RowPass(rowPass, rows, between, Reporter(options.progress, 0, height), options.threads);
        const Pass columnPass{VFFT::Cached(height, inverse),
                              {width, 1, inverse ? by : 0},
                              {width, 1, inverse ? 0 : by},
                              width};
        ColumnPass(columnPass, columns, between, Reporter(options.progress, 50, width),
                   options.threads);
    }
    if (options.progress) options.progress(100);
}

#define ONDELLE_TRANSFORM2D_STAGES(RowInput, ColumnOutput)                                         \
    template void Transform2D<RowInput, ColumnOutput>(const Transform2DOptions&,                   \
                                                      TransformDirection, const RowInput&,         \
                                                      Array2D<ComplexFlt>&, const ColumnOutput&);
ONDELLE_TRANSFORM2D_STAGES(StoredRows, StoredColumns)
ONDELLE_TRANSFORM2D_STAGES(StoredRows, RealPartColumns)
ONDELLE_TRANSFORM2D_STAGES(MadeRows, StoredColumns)
ONDELLE_TRANSFORM2D_STAGES(MadeRows, RealPartColumns)
ONDELLE_TRANSFORM2D_STAGES(ScaledRows, StoredColumns)
ONDELLE_TRANSFORM2D_STAGES(ScaledRows, RealPartColumns)
#undef ONDELLE_TRANSFORM2D_STAGES

void ForwardTransform2D(const Transform2DOptions& options, const Array2D<ComplexFlt>& in,
                        Array2D<ComplexFlt>& out)
{
    Transform2D(options, TransformDirection::Forward, StoredRows{in}, out, StoredColumns{});
}

void InverseTransform2D(const Transform2DOptions& options, const Array2D<ComplexFlt>& in,
                        Array2D<ComplexFlt>& out)
{
    Transform2D(options, TransformDirection::Inverse, StoredRows{in}, out, StoredColumns{});
}
