#include "color/NearestNeighbor.h"

#include <algorithm>
#include <cstring>

NearestNeighbor::NearestNeighbor(int outWidth, int outHeight)
    : outWidth(outWidth), outHeight(outHeight), xIndex(kTableSize), yIndex(kTableSize)
{
}

void NearestNeighbor::MakeIndex(int sourceLength, int outputLength, int* table)
{
    for (int i = 0; i < outputLength; ++i) table[i] = SourcePosition(i, sourceLength, outputLength);
}

template <class T>
int NearestNeighbor::ResampleAny(const Array2D<T>& source, Array2D<T>& destination)
{
    destination.Resize(outWidth, outHeight);
    if (outWidth == 0 || outHeight == 0) return 0;
    if (source.width == 0 || source.height == 0) {
        // Nothing to pick from; show zeros rather than read outside the source.
        destination = T();
        return 0;
    }
    // Output extents beyond the usual table size get larger tables instead
    // of writes past the end.
    if (std::size_t(outWidth) > xIndex.size()) xIndex.resize(std::size_t(outWidth));
    if (std::size_t(outHeight) > yIndex.size()) yIndex.resize(std::size_t(outHeight));
    MakeIndex(source.width, outWidth, xIndex.data());
    MakeIndex(source.height, outHeight, yIndex.data());

    const int* xs = xIndex.data();
    for (int i = 0; i < outHeight; ++i) {
        const T* in = source.rows[yIndex[std::size_t(i)]];
        T* out = destination.rows[i];
        if (source.width == outWidth) {
            // Equal widths make the column table the identity.
            std::memcpy(out, in, std::size_t(outWidth) * sizeof(T));
        } else {
            for (int j = 0; j < outWidth; ++j) out[j] = in[xs[j]];
        }
    }
    return 0;
}

int NearestNeighbor::Resample(const Array2D<int>& source, Array2D<int>& destination)
{
    return ResampleAny(source, destination);
}

int NearestNeighbor::Resample(const Array2D<float>& source, Array2D<float>& destination)
{
    return ResampleAny(source, destination);
}
