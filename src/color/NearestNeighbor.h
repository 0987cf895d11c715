// Nearest-neighbour resampling of channels to one fixed output size: each
// output element copies the source element whose centre lies nearest.
#pragma once

#include "model/Array2D.h"

#include <vector>

class NearestNeighbor {
public:
    static constexpr int kTableSize = 10000;

    int outWidth;
    int outHeight;
    // Source column of each output column and source row of each output row;
    // rebuilt by every Resample. They hold 10000 entries and grow when an
    // output extent needs more.
    std::vector<int> xIndex;
    std::vector<int> yIndex;

    NearestNeighbor(int outWidth, int outHeight);
    virtual ~NearestNeighbor() = default;
    NearestNeighbor(const NearestNeighbor&) = delete;
    NearestNeighbor& operator=(const NearestNeighbor&) = delete;

    // The source position output position i copies: the one under the
    // centre of i. (i + 0.5) * s / d < s for every i < d, so it is a valid
    // source position whenever the source is not empty.
    static int SourcePosition(int i, int sourceLength, int outputLength)
    {
        return int((i + 0.5) * (double(sourceLength) / double(outputLength)));
    }
    // table[i] = SourcePosition(i, ...), for i < outputLength.
    static void MakeIndex(int sourceLength, int outputLength, int* table);

    // Makes destination outWidth x outHeight and copies the nearest source
    // elements into it bit for bit. Always returns 0.
    int Resample(const Array2D<int>& source, Array2D<int>& destination);
    int Resample(const Array2D<float>& source, Array2D<float>& destination);

private:
    template <class T> int ResampleAny(const Array2D<T>& source, Array2D<T>& destination);
};
