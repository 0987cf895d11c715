// One-dimensional transforms of prime lengths beside the power of two
// nearest each, on one thread: sets of sequences as a row pass runs them.
// The primes lie either side of where the convolution takes over from the
// direct sums (211 and 317 are summed, 223 and 331 convolved) and beyond it
// (1021, 4099 padded to 8192 terms, 65537 unpadded). Prints microseconds per
// sequence and the prime's time over the power of two's.
#include "fft/VFFT.h"

#include "FastestRunReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

struct Pair {
    int prime, powerOfTwo;
};
const Pair kPairs[] = {{211, 256},   {223, 256},   {317, 256},    {331, 256},
                       {1021, 1024}, {4099, 4096}, {65537, 65536}};

// Enough sequences to fill whole sets of vector lanes several times over,
// fewer for the longest lengths.
int SequencesFor(int n) { return n > 10000 ? 16 : 64; }

void Sequences(benchmark::State& state, int n)
{
    const int count = SequencesFor(n);
    std::mt19937 rng(static_cast<unsigned>(n));
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    std::vector<ComplexFlt> in(std::size_t(n) * std::size_t(count)), out(in.size());
    for (ComplexFlt& v : in) v = ComplexFlt(value(rng), value(rng));
    const VFFT fft(n, false);
    const VFFT::Layout rows{1, n, 0};
    for (auto _ : state) {
        fft.TransformSequences(in.data(), rows, out.data(), rows, count, {}, 1);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

std::string Name(int n) { return "Sequences/" + std::to_string(n); }

}  // namespace

int main(int argc, char** argv)
{
    std::set<int> lengths;
    for (const Pair& p : kPairs) lengths.insert({p.prime, p.powerOfTwo});
    for (int n : lengths)
        benchmark::RegisterBenchmark(Name(n).c_str(), Sequences, n)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%8s %12s %12s %8s\n", "prime", "us/sequence", "power of 2", "ratio");
    for (const Pair& p : kPairs) {
        const double prime = reporter.Find(Name(p.prime) + "/real_time");
        const double power = reporter.Find(Name(p.powerOfTwo) + "/real_time");
        if (prime <= 0 || power <= 0) continue;
        // The reporter keeps milliseconds per run of all the sequences.
        const double perPrime = prime * 1000 / SequencesFor(p.prime);
        const double perPower = power * 1000 / SequencesFor(p.powerOfTwo);
        std::printf("%8d %12.2f %12.2f %8.2f\n", p.prime, perPrime, perPower, perPrime / perPower);
    }
    benchmark::Shutdown();
    return 0;
}
