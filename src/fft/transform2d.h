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
// mirror + d.
struct RowGains {
    std::function<const float*(int y, float* room)> row;
    int mirror = -1;
};

// The same transforms with the input made a row at a time (forward) or
// scaled as it is read (inverse) and, for the inverse, the real parts of the
// result handed on a strip of columns at a time, so that whatever makes the
// input (a window, a filter) and whatever takes the result (a conversion)
// runs on data that is still in cache instead of in passes of their own.
// Each row, row of gains and strip is asked for once, from any of the
// threads, several at once; neither a source nor a sink may start transforms
// of its own. Results and progress are those of ForwardTransform2D and
// InverseTransform2D on an array of the rows, for every thread count.
//
// The forward transform leaves the result in `out` (width × height).
void ForwardTransform2DFromRows(const Transform2DOptions& options, int width, int height,
                                const RowSource& source, Array2D<ComplexFlt>& out);
// The inverse of `in`, each value times its gain (a float product) when
// `gains` has rows, gives its result to `sink` only. With `rowEnergy` (one per
// row), each row of the scaled input is measured on the way: the sum of |z|²
// in double, term x added to partial sum x mod 8 (the last width mod 8 terms
// to the first) and the eight sums added in order. `work` (the input's
// extents) holds the transformed rows in between, and is left holding
// nothing useful.
void InverseTransform2DToColumns(const Transform2DOptions& options, const Array2D<ComplexFlt>& in,
                                 const RowGains& gains, double* rowEnergy,
                                 Array2D<ComplexFlt>& work, const ColumnSink& sink);
