/*
 * Chooses the peak search by the image's kind: three complex layers go in together, a single one
 * alone, and other kinds give an empty list.
 */
#include "workspace/SpectrumPeakSearch.h"

std::vector<SpectrumPeak> FindImagePeaks(const Image& spectrum, const PeakSearchOptions& options)
{
    if (const auto* three = ImageCast<Cmplx3chImage>(&spectrum))
        return FindSpectrumPeaksOfSum({&three->layer[0], &three->layer[1], &three->layer[2]},
                                      options);
    if (const auto* one = ImageCast<CmplxImage>(&spectrum))
        return FindSpectrumPeaks(one->layer[0], options);
    return {};
}
