#include "fft/TimeModel.h"

#include <cstdint>
#include <cstdio>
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

double EstimateSeconds(int a, int b)
{
    if (a < 1 || b < 1) return 0.0;
    // The sum in double: two large primes would overflow an int.
    return a * 1e-7 * b * (double(SumOfPrimeFactors(a)) + SumOfPrimeFactors(b));
}

SizeChoiceList ComputeSizeChoices(int current, int limit, int other)
{
    SizeChoiceList list;
    list.entries.push_back({current, 0.0, false});
    if (current < 1 || other < 1) return list;

    // The candidates are estimated as (other, size) while the current size is
    // estimated as (current, other); the products round differently, and the
    // ties this decides must come out as they always have.
    const double start = EstimateSeconds(current, other);
    std::vector<SizeChoice> smaller;
    double best = start;
    for (int i = current - 1; i >= current - 64 && i >= 64; --i) {
        const double t = EstimateSeconds(other, i);
        if (t <= best) {
            smaller.push_back({i, t, true});
            best = t;
        }
    }
    list.entries.insert(list.entries.begin(), smaller.rbegin(), smaller.rend());
    list.selected = int(smaller.size());

    best = start;
    for (int step = 1; step <= 64 && std::int64_t(current) + step <= limit; ++step) {
        const int j = current + step;
        const double t = EstimateSeconds(other, j);
        if (t <= best) {
            list.entries.push_back({j, t, true});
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
