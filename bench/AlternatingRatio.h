// The ratio of two pieces of work timed one after the other, again and
// again, in the same process: on a machine other jobs share, the load drifts
// between the separate runs of a benchmark, but hardly within one pair. The
// median of the pairs' ratios is given, with the range of the middle half.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

struct AlternatingRatio {
    double median = 0.0, lowQuartile = 0.0, highQuartile = 0.0;
};

template <class Work, class Reference>
AlternatingRatio TimeAlternately(int pairs, Work&& work, Reference&& reference)
{
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](auto& f) {
        const auto start = Clock::now();
        f();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    work();  // once to warm up, unmeasured
    reference();
    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
        const double w = seconds(work);
        ratios.push_back(w / seconds(reference));
    }
    std::sort(ratios.begin(), ratios.end());
    const auto at = [&](double q) { return ratios[std::size_t(q * double(ratios.size() - 1))]; };
    return {at(0.5), at(0.25), at(0.75)};
}
