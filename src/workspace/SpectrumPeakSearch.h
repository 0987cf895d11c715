// The peaks of a spectrum as a document holds it, one channel or three, and
// the notch mask that takes them out.
#pragma once

#include "fft/SpectrumPeaks.h"
#include "model/Image.h"

#include <vector>

// The peaks of a frequency image (a one- or three-channel complex image).
// A periodic pattern puts its spikes at the same frequencies in every
// channel, so a three-channel spectrum is searched in the sum of its three
// magnitudes: a stripe in one colour only still stands out there, and noise
// in one channel counts for a third. Other images have no peaks.
std::vector<SpectrumPeak> FindImagePeaks(const Image& spectrum, const PeakSearchOptions& options);
