// Two-dimensional unitary Fourier transforms of complex arrays: a pass over
// the rows, then one over the columns, with the zero frequency optionally
// moved to the centre (W/2, H/2), integer halves.
#pragma once

#include "model/Array2D.h"

// Receives a percentage from 0 to 100 while a transform runs.
using ProgressFunc = void (*)(int percent);

struct Transform2DOptions {
    ProgressFunc progress; // may be null
    bool centred;          // zero frequency at (W/2, H/2)
};

// Both resize out to the input's extents (keeping its blocks when they match)
// and overwrite it. Progress runs from 0 to below 50 over the rows, from 50 to
// below 100 over the columns, and ends at 100; it is called on the calling
// thread before each row and each column. An empty input gives an empty
// output.
void ForwardTransform2D(const Transform2DOptions& options, const Array2D<ComplexFlt>& in,
                        Array2D<ComplexFlt>& out);
// The inverse of ForwardTransform2D with the same options.
void InverseTransform2D(const Transform2DOptions& options, const Array2D<ComplexFlt>& in,
                        Array2D<ComplexFlt>& out);
