#include "fft/TimeModel.h"

#include "fft/transform2d.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>

int SumOfPrimeFactors(int n)
{
    if (n < 1) throw std::invalid_argument("SumOfPrimeFactors needs a number of at least 1");
    // d·d in 64 bits: for a prime near INT_MAX the trial divisor passes 46 340.
    std::int64_t d = 2;
    int s = 0;
    while (std::int64_t(n) >= d * d) {
        if (n % d == 0) {
            n = int(n / d);
            s += int(d);
        } else {
            ++d;
        }
    }
    return n + s;
}

namespace {
double& CurrentSecondsPerOperation()
{
    static double seconds = kModelSecondsPerOperation;
    return seconds;
}

double SecondsAt(double secondsPerOperation, int a, int b)
{
    if (a < 1 || b < 1) return 0.0;
    // The sum in double: two large primes would overflow an int.
    return a * secondsPerOperation * b * (double(SumOfPrimeFactors(a)) + SumOfPrimeFactors(b));
}

bool UsableSeconds(double seconds) { return std::isfinite(seconds) && seconds > 0.0; }
}  // namespace

double SecondsPerOperation() { return CurrentSecondsPerOperation(); }

void SetSecondsPerOperation(double seconds)
{
    CurrentSecondsPerOperation() = UsableSeconds(seconds) ? seconds : kModelSecondsPerOperation;
}

double MeasureSecondsPerOperation()
{
    // A picture-like size with small factors, large enough to keep every
    // core busy as a picture does (a smaller one spends much of its time
    // starting and joining the threads, and would predict pictures several
    // times too slow), small enough not to delay start-up.
    constexpr int kWidth = 1024;
    constexpr int kHeight = 768;
    // The fastest of several runs: on a busy machine a single run mostly
    // measures the other programs, and an estimate several times too long.
    constexpr int kRuns = 7;
    try {
        Array2D<ComplexFlt> in(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                in[y][x] = ComplexFlt{float((x * 7 + y * 13) % 256), 0.0f};
        Array2D<ComplexFlt> out;
        const Transform2DOptions options{nullptr, 1};
        double best = std::numeric_limits<double>::infinity();
        for (int run = 0; run < kRuns; ++run) {
            const auto start = std::chrono::steady_clock::now();
            ForwardTransform2D(options, in, out);
            const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
            best = std::min(best, taken.count());
        }
        const double measured = best / SecondsAt(1.0, kWidth, kHeight);
        return UsableSeconds(measured) ? measured : kModelSecondsPerOperation;
    } catch (...) {
        // Out of memory or no clock: the model's constant stands.
        return kModelSecondsPerOperation;
    }
}

double EstimateSeconds(int a, int b) { return SecondsAt(SecondsPerOperation(), a, b); }

double ForwardCommandSeconds(int a, int b, int channels)
{
    if (a < 1 || b < 1 || channels < 1) return 0.0;
    const double samples = double(a) * b * channels;
    return kCommandFixedSeconds + channels * EstimateSeconds(a, b) +
           kCommandOperationsPerSample * samples * SecondsPerOperation();
}

SizeChoiceList ComputeSizeChoices(int current, int limit, int other, int commandChannels)
{
    const auto seconds = [commandChannels](int a, int b) {
        return commandChannels > 0 ? ForwardCommandSeconds(a, b, commandChannels)
                                   : EstimateSeconds(a, b);
    };
    SizeChoiceList list;
    list.entries.push_back({current, 0.0, false});
    if (current < 1 || other < 1) return list;

    // The candidates are estimated as (other, size) while the current size is
    // estimated as (current, other); the products round differently, and the
    // ties this decides must come out as they always have.
    const auto model = [](int a, int b) { return SecondsAt(kModelSecondsPerOperation, a, b); };
    const double start = model(current, other);
    std::vector<SizeChoice> smaller;
    double best = start;
    for (int i = current - 1; i >= current - 64 && i >= 64; --i) {
        const double t = model(other, i);
        if (t <= best) {
            smaller.push_back({i, seconds(other, i), true});
            best = t;
        }
    }
    list.entries.insert(list.entries.begin(), smaller.rbegin(), smaller.rend());
    list.selected = int(smaller.size());

    best = start;
    for (int step = 1; step <= 64 && std::int64_t(current) + step <= limit; ++step) {
        const int j = current + step;
        const double t = model(other, j);
        if (t <= best) {
            list.entries.push_back({j, seconds(other, j), true});
            best = t;
        }
    }
    return list;
}

std::string SizeChoiceText(const SizeChoice& choice)
{
    char text[400];
    if (choice.hasEstimate)
        std::snprintf(text, sizeof text, "%d (%4.2lf sec)", choice.size, choice.seconds);
    else
        std::snprintf(text, sizeof text, "%d", choice.size);
    return text;
}

std::string EstimateText(double seconds)
{
    char text[400];
    std::snprintf(text, sizeof text, "%4.2lf", seconds);
    return text;
}
