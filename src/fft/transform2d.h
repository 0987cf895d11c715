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
