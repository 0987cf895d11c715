// Two-dimensional unitary Fourier transforms of complex arrays: a pass over
// the rows, then one over the columns, with the zero frequency optionally
// moved to the centre (W/2, H/2), integer halves.
#pragma once

#include "model/Array2D.h"

#include <functional>

// Receives a percentage from 0 to 100 while a transform runs.
using ProgressFunc = std::function<void(int percent)>;

struct Transform2DOptions {
    ProgressFunc progress;  // may be empty
    bool centred = false;   // zero frequency at (W/2, H/2)
    // Threads that share each pass, the calling thread among them: 0 for
    // every core (the default), 1 for the calling thread alone. The result
    // has the same bits for every count.
    int threads = 0;
};

// Both resize out to the input's extents (keeping its blocks when they match)
// and overwrite it. Progress runs from 0 to below 50 over the rows, from 50 to
// below 100 over the columns, and ends at 100, always on the calling thread
// and with the same values whatever the thread count: one call per row and
// per column, in order, made before that row or column on one thread and as
// the work before it completes on several. An empty input gives an empty
// output.
void ForwardTransform2D(const Transform2DOptions& options, const Array2D<ComplexFlt>& in,
                        Array2D<ComplexFlt>& out);
// The inverse of ForwardTransform2D with the same options.
void InverseTransform2D(const Transform2DOptions& options, const Array2D<ComplexFlt>& in,
                        Array2D<ComplexFlt>& out);

// ---------------------------------------------------------------------------
// The transform as its two passes, each with a stage that says where the pass
// reads and where it writes, so that whatever makes the input (a window, a
// filter) and whatever takes the result (a conversion) runs on data that is
// still in cache instead of in passes of their own. The row pass writes into
// an array of the input's extents that the column pass then reads; the plain
// transforms above are StoredRows and StoredColumns, which leave the result
// there.
//
// Rows, rows of gains and strips of columns are asked for once each, from any
// of the threads, several at once; no stage may start transforms of its own.
// Results and progress are those of the plain transforms on an array of the
// rows, for every thread count.

enum class TransformDirection { Forward, Inverse };

// Writes row y of a transform's input into `row`: `width` values in the order
// the array would store them.
using RowSource = std::function<void(int y, ComplexFlt* row)>;
// Takes the real parts of columns first … last − 1 of a transform's result as
// a strip, that of element (x, y) at strip[y · (last − first) + x − first].
using ColumnSink = std::function<void(int first, int last, const float* strip)>;

// Gains for the rows of a transform's input: row(y, room) gives those of
// row y, in the order the array stores the row's values, either from storage
// of its own (kept until the transform returns) or written into `room`,
// which has space for a whole row. With mirror ≥ 0 a row's gains are given
// from column `mirror` on, and column mirror − d takes the gain of column
// mirror + d. Without `row` every value keeps its own.
struct RowGains {
    std::function<const float*(int y, float* room)> row;
    int mirror = -1;
};

// Row-pass inputs. The input of a stored array, read as it is.
struct StoredRows {
    const Array2D<ComplexFlt>& in;
};
// A width × height input made a few rows at a time by `source`, straight
// into the pass's array, and transformed there while the rows are in cache.
struct MadeRows {
    int width = 0;
    int height = 0;
    RowSource source;
};
// A stored array, each value times its gain (a float product) as it is read.
// With `rowEnergy` (one per row), each row of the scaled input is measured
// on the way: the sum of |z|² in double, term x added to partial sum x mod 8
// (the last width mod 8 terms to the first) and the eight sums added in
// order.
struct ScaledRows {
    const Array2D<ComplexFlt>& in;
    RowGains gains;
    double* rowEnergy = nullptr;
};

// Column-pass outputs. The result in the pass's array, in place.
struct StoredColumns {};
// The real parts of the result handed to `sink` a strip of columns at a
// time; the pass's array is left holding nothing useful.
struct RealPartColumns {
    ColumnSink sink;
};

// The driver: resizes `between` to the input's extents (keeping its blocks
// when they match), runs the row pass from `rows` into it and the column pass
// from it into `columns`, and reports progress as the plain transforms do.
// Defined for every pairing of the stages above.
template <class RowInput, class ColumnOutput>
void Transform2D(const Transform2DOptions& options, TransformDirection direction,
                 const RowInput& rows, Array2D<ComplexFlt>& between, const ColumnOutput& columns);
