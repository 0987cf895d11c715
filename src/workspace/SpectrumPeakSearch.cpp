#include "workspace/SpectrumPeakSearch.h"

#include "base/ThreadPool.h"

#include <vector>

namespace {
// |z| summed over the channels, element by element, in float.
Array2D<float> MagnitudeSum(const Cmplx3chImage& spectrum)
{
    const int w = spectrum.Width(), h = spectrum.Height();
    Array2D<float> sum;
    sum.ResizeForOverwrite(w, h);
    ParallelRows(h, w, [&](int top, int bottom) {
        std::vector<float> row(static_cast<std::size_t>(w));
        for (int y = top; y < bottom; ++y) {
            float* out = sum.rows[y];
            AbsComplexRow(spectrum.layer[0].rows[y], w, out);
            for (int c = 1; c < 3; ++c) {
                AbsComplexRow(spectrum.layer[c].rows[y], w, row.data());
                for (int x = 0; x < w; ++x) out[x] += row[std::size_t(x)];
            }
        }
    });
    return sum;
}
}  // namespace

std::vector<SpectrumPeak> FindImagePeaks(const Image& spectrum, const PeakSearchOptions& options)
{
    if (const auto* three = ImageCast<Cmplx3chImage>(&spectrum))
        return FindSpectrumPeaks(MagnitudeSum(*three), options);
    if (const auto* one = ImageCast<CmplxImage>(&spectrum))
        return FindSpectrumPeaks(one->layer[0], options);
    return {};
}
