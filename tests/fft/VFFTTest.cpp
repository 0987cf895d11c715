#include "fft/VFFT.h"

#include "FftReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Signal = std::vector<ComplexFlt>;

// The same length and seed give the same signal within one build, so a failing case can be
// repeated.
Signal RandomSignal(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    Signal x(static_cast<std::size_t>(n), ComplexFlt());
    for (auto& v : x) v = ComplexFlt(value(rng), value(rng));
    return x;
}

// Mostly zeros of both signs with a few values: the sign of every zero in
// the result depends on each product and sum being carried out as documented.
Signal SparseSignal(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    Signal x(static_cast<std::size_t>(n), ComplexFlt());
    for (int i = 0; i < n; ++i) {
        // Of the eight outcomes, 0 gives a whole number from -3 to 3 with imaginary part -0.0, 1
        // to 3 give a real part of -0.0 with an imaginary zero of either sign, and 4 to 7 leave
        // +0.0 in both parts. The cast to int comes before the - 3, as an unsigned 0 - 3 would
        // wrap to a huge value.
        const unsigned r = rng() % 8;
        if (r == 0)
            x[std::size_t(i)] = ComplexFlt(float(int(rng() % 7) - 3), -0.0f);
        else if (r < 4)
            x[std::size_t(i)] = ComplexFlt(-0.0f, r == 2 ? -0.0f : 0.0f);
    }
    return x;
}

// Index of the first value whose bits differ, or -1.
int FirstDifference(const Signal& a, const Signal& b)
{
    // Compares bytes, so -0.0 and 0.0 count as different. The length is taken from the first
    // signal alone; the second must be at least as long. Two empty signals give -1.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(ComplexFlt)) != 0) return int(i);
    return -1;
}

std::string PathName(VFFT::CodePath path)
{
    // Without a default label, compilers can warn when a new code path is not handled here. The
    // result is used in failure messages only.
    switch (path) {
    case VFFT::CodePath::Portable:
        return "portable";
    case VFFT::CodePath::Avx2:
        return "avx2";
    case VFFT::CodePath::Avx512:
        return "avx512";
    }
    return "?";
}

// GoogleTest builds a new fixture for each test, so the path is read before the test body runs.
// TearDown also runs after a failed ASSERT has left the body early, which a restore at the end of
// the body would not survive.
class VFFTTest : public ::testing::Test {
protected:
    VFFT::CodePath saved = VFFT::CurrentCodePath();
    void TearDown() override { VFFT::UseCodePath(saved); }
};

}  // namespace

TEST_F(VFFTTest, MatchesThePlainTranscriptionBitForBit)
{
    std::vector<int> lengths;
    for (int n = 1; n <= 130; ++n) lengths.push_back(n);
    for (int n = 256; n <= 4096; n *= 2) lengths.push_back(n);
    for (int n : {243, 729, 2187, 625, 3125, 343, 2401, 121, 1331, 169, 1000, 1080, 1920, 2310,
                  4199, 97, 1021, 2 * 1021, 2053})
        lengths.push_back(n);
    // Primes either side of where the convolution takes over, one whose
    // p − 1 is a power of two, and a convolved leaf under a combining step.
    for (int n : {211, 241, 257, 293, 331, 3 * 1021}) lengths.push_back(n);
    // Combining steps of a factor above 64 sum in double, those of 59 and 61 in float.
    for (int n : {6 * 67, 67 * 71, 59 * 61}) lengths.push_back(n);

    for (VFFT::CodePath path : VFFT::AvailableCodePaths()) {
        VFFT::UseCodePath(path);
        for (int n : lengths) {
            for (int inverse : {0, 1}) {
                const VFFT fft(n, inverse);
                const ReferenceFft reference(n, inverse != 0);
                ASSERT_EQ(FirstDifference(fft.Table(), reference.Table()), -1) << n;
                for (const Signal& x :
                     {RandomSignal(n, unsigned(n)), SparseSignal(n, unsigned(n))}) {
                    const Signal input = x;
                    Signal got(x.size()), want(x.size());
                    fft.Transform(x.data(), got.data());
                    reference.Transform(x.data(), want.data());
                    ASSERT_EQ(FirstDifference(got, want), -1)
                        << "length " << n << (inverse ? " inverse" : " forward") << ", "
                        << PathName(path);
                    ASSERT_EQ(FirstDifference(x, input), -1) << "input changed, length " << n;
                }
            }
        }
    }
}

// Long primes go through Rader's convolution: 4099 padded to 8192 terms,
// 65 537 without padding (its p − 1 is a power of two), and 46 349, whose
// residues multiply past 2^31, on every code path and in both directions.
TEST_F(VFFTTest, LongPrimesMatchTheTranscriptionBitForBit)
{
    for (VFFT::CodePath path : VFFT::AvailableCodePaths()) {
        VFFT::UseCodePath(path);
        for (int n : {4099, 46349, 65537}) {
            for (int inverse : {0, 1}) {
                const VFFT fft(n, inverse);
                const ReferenceFft reference(n, inverse != 0);
                const Signal x = RandomSignal(n, unsigned(n) + 7);
                Signal got(x.size()), want(x.size());
                fft.Transform(x.data(), got.data());
                reference.Transform(x.data(), want.data());
                ASSERT_EQ(FirstDifference(got, want), -1)
                    << "length " << n << (inverse ? " inverse" : " forward") << ", "
                    << PathName(path);
            }
        }
    }
}

TEST_F(VFFTTest, SequencesInAnyLayoutMatchSingleTransforms)
{
    struct Case {
        int n, count;
        bool columns;  // sequences interleaved like the columns of an array
        int inRotation, outRotation;
        bool inPlace;
    };
    // Rotations may be negative or exceed the length; they are taken modulo n. The counts are
    // chosen so that sequences do not always fill whole sets, and three cases write the result
    // over the input, two of them with different rotations for reading and writing.
    const Case cases[] = {
        {12, 11, false, 0, 5, false},
        {15, 11, true, 7, 0, false},
        {16, 8, true, 0, 8, true},
        {9, 17, false, 4, 0, true},
        {7, 3, true, -2, 30, false},
        {1, 9, true, 0, 0, true},
        // Several full sets of columns go through one sweep, then a partial one.
        {6, 37, true, 2, -1, false},
    };
    for (const Case& c : cases) {
        for (int inverse : {0, 1}) {
            const VFFT fft(c.n, inverse);
            const ReferenceFft reference(c.n, inverse != 0);
            // Row layout leaves a gap of 3 values after each sequence.
            const VFFT::Layout layout{c.columns ? c.count : 1, c.columns ? 1 : c.n + 3, 0};
            const std::size_t size = std::size_t(c.columns ? c.n * c.count : (c.n + 3) * c.count);
            const Signal data = RandomSignal(int(size), unsigned(c.n * 31 + c.count));
            // The filler 9 marks places that should not be written, and is looked for in the gaps
            // at the end.
            Signal out(size, ComplexFlt(9, 9));
            Signal buffer = data;
            VFFT::Layout in = layout, outLayout = layout;
            in.rotation = c.inRotation;
            outLayout.rotation = c.outRotation;
            std::vector<int> calls;
            // Real parts alone, in the same places counted in floats.
            std::vector<float> real(size, 9.0f);
            // Has to run before the next call, which in the in-place cases overwrites the buffer.
            // It must also leave the buffer unchanged, since the results below are compared with
            // transforms of the original data.
            fft.TransformSequencesToRealParts(buffer.data(), in, real.data(), outLayout, c.count);
            ComplexFlt* target = c.inPlace ? buffer.data() : out.data();
            // The callback must be called once per sequence and in ascending order, however many
            // sequences are transformed together.
            fft.TransformSequences(buffer.data(), in, target, outLayout, c.count,
                                   [&](int s) { calls.push_back(s); });

            ASSERT_EQ(int(calls.size()), c.count);
            for (int s = 0; s < c.count; ++s) {
                EXPECT_EQ(calls[std::size_t(s)], s);
                auto at = [&](int j, int rotation) {
                    // In C++ the remainder of a negative number is negative or zero, so n is added
                    // before the second remainder. For n = 7 and rotation -2, element 0 is at (-2
                    // + 7) % 7 = 5; with rotation 30 it is at 2.
                    const int position = ((j + rotation) % c.n + c.n) % c.n;
                    return std::size_t(s * layout.sequenceStep + position * layout.elementStep);
                };
                Signal x(static_cast<std::size_t>(c.n)), want(std::size_t(c.n));
                for (int j = 0; j < c.n; ++j) x[std::size_t(j)] = data[at(j, c.inRotation)];
                reference.Transform(x.data(), want.data());
                for (int k = 0; k < c.n; ++k) {
                    const ComplexFlt got = target[at(k, c.outRotation)];
                    ASSERT_EQ(std::memcmp(&got, &want[std::size_t(k)], sizeof got), 0)
                        << "n " << c.n << " sequence " << s << " index " << k;
                    const float wantReal = want[std::size_t(k)].real();
                    ASSERT_EQ(std::memcmp(&real[at(k, c.outRotation)], &wantReal, sizeof wantReal),
                              0)
                        << "real part: n " << c.n << " sequence " << s << " index " << k;
                }
            }
            // The gaps between rows stay untouched.
            if (!c.columns) {
                for (int s = 0; s < c.count; ++s)
                    for (int g = 0; g < 3; ++g) {
                        // The gap of sequence s starts right after its n values: for n = 12 and s
                        // = 1, at 15 + 12 = 27. An in-place run does not write to the separate
                        // output, so its gaps are looked at in the other cases only.
                        const std::size_t gap = std::size_t(s * (c.n + 3) + c.n + g);
                        EXPECT_EQ(real[gap], 9.0f);
                        if (!c.inPlace) {
                            EXPECT_EQ(out[gap], ComplexFlt(9, 9));
                        }
                    }
            }
        }
    }
}

// Inputs scaled and measured as they are read give the bits of transforming
// a scaled copy, and each sequence's energy by the rule of eight partial sums
// in memory order, on every code path, in tiles of full lane sets, partial
// sets and columns alike, with gains given whole or mirrored; gains or
// energy may be left out.
TEST_F(VFFTTest, ScaledInputsMatchTransformsOfAScaledCopy)
{
    struct Case {
        int n, count;
        bool columns;
        int rotation, mirror;
    };
    // A mirror of -1 means a gain for each place in memory; otherwise place t uses gain |t -
    // mirror|. With n = 5 and mirror 2 the places use gains 2, 1, 0, 1, 2, so entries beyond the
    // mirror position are not needed. Lengths such as 17, 41 and 131 leave a remainder when
    // divided by 8.
    const Case cases[] = {{17, 8, false, 8, -1}, {16, 13, false, 0, -1},  {5, 3, false, 2, 2},
                          {24, 9, true, 5, 12},  {131, 8, false, 65, 65}, {40, 8, false, 20, 20},
                          {41, 8, false, 0, 20}};
    for (VFFT::CodePath path : VFFT::AvailableCodePaths()) {
        VFFT::UseCodePath(path);
        for (const Case& c : cases) {
            const VFFT fft(c.n, true);
            const VFFT::Layout layout{c.columns ? c.count : 1, c.columns ? 1 : c.n, c.rotation};
            const std::size_t size = std::size_t(c.n) * std::size_t(c.count);
            const Signal data = RandomSignal(int(size), unsigned(c.n + c.count));
            // A row of gains per sequence; some exactly 0 or 1.
            std::mt19937 rng(unsigned(c.n));
            std::vector<float> gains(size);
            for (float& g : gains)
                g = rng() % 5 == 0 ? float(rng() % 2) : float(rng() % 1000) / 300;
            std::vector<const float*> gainRows;
            for (int s = 0; s < c.count; ++s) gainRows.push_back(gains.data() + s * c.n);
            // Here t is a place in memory, not an index after rotation. Gains and energies both go
            // by memory place; the rotation in the layout affects only where the transform starts
            // reading and writing.
            auto at = [&](int s, int t) {
                return std::size_t(s * layout.sequenceStep + t * layout.elementStep);
            };
            auto gainAt = [&](int s, int t) {
                // The gains are stored as one row per sequence even when the sequences themselves
                // are columns, hence the separate lookup.
                return gainRows[std::size_t(s)][c.mirror < 0 ? t : std::abs(t - c.mirror)];
            };
            for (bool withGains : {true, false}) {
                // Without gains this stays a plain copy, so the same comparison and the same
                // energy rule serve both rounds.
                Signal scaled = data;
                for (int s = 0; s < c.count; ++s)
                    for (int t = 0; t < c.n && withGains; ++t) scaled[at(s, t)] *= gainAt(s, t);
                Signal want(size), got(size);
                // The expected result comes from the same code path as the one under test, so a
                // difference points to the scaling or measuring rather than to the transform.
                fft.TransformSequences(scaled.data(), layout, want.data(), layout, c.count);
                std::vector<double> energy(std::size_t(c.count), -1.0);
                const float* const* g = withGains ? gainRows.data() : nullptr;
                fft.TransformScaledSequences(data.data(), layout, got.data(), layout, c.count,
                                             {g, c.mirror, energy.data()});
                const std::string where = "n " + std::to_string(c.n) + ", " + PathName(path) +
                                          (withGains ? "" : ", no gains");
                ASSERT_EQ(FirstDifference(got, want), -1) << where;
                for (int s = 0; s < c.count; ++s) {
                    double part[8] = {};
                    for (int t = 0; t < c.n; ++t) {
                        const ComplexFlt z = scaled[at(s, t)];
                        // Places up to the last multiple of 8 go to the partial sum t % 8, the
                        // remainder to sum 0. For n = 17 place 16 joins sum 0, for n = 131 places
                        // 128 to 130 do, and for n = 5 the whole sequence does. Floating-point
                        // addition depends on its order, so the exact comparison below holds only
                        // if this grouping is followed.
                        part[t < c.n / 8 * 8 ? t % 8 : 0] +=
                            double(z.real()) * z.real() + double(z.imag()) * z.imag();
                    }
                    double total = 0.0;
                    for (double p : part) total += p;
                    EXPECT_EQ(energy[std::size_t(s)], total) << where << ", sequence " << s;
                }
                fft.TransformScaledSequences(data.data(), layout, got.data(), layout, c.count,
                                             {g, c.mirror, nullptr});
                ASSERT_EQ(FirstDifference(got, want), -1) << where << ", not measured";
            }
        }
    }
}

TEST_F(VFFTTest, AgreesWithAnExactDftWithinSinglePrecision)
{
    for (int n : {2, 3, 12, 64, 97, 100, 243, 1000, 1021, 1024, 1080, 4099}) {
        for (int inverse : {0, 1}) {
            const Signal x = RandomSignal(n, unsigned(n) + 99);
            Signal got(x.size());
            VFFT(n, inverse).Transform(x.data(), got.data());
            const long double pi2 = 6.283185307179586476925286766559L;
            const long double sign = inverse ? 1 : -1;
            std::vector<long double> cosine(static_cast<std::size_t>(n)), sine(cosine.size());
            for (int i = 0; i < n; ++i) {
                cosine[std::size_t(i)] = std::cos(pi2 * i / n);
                sine[std::size_t(i)] = sign * std::sin(pi2 * i / n);
            }
            long double error = 0, norm = 0;
            for (int k = 0; k < n; ++k) {
                long double re = 0, im = 0;
                for (int j = 0; j < n; ++j) {
                    const std::size_t i = std::size_t((std::int64_t(k) * j) % n);
                    const long double c = cosine[i], s = sine[i];
                    re += x[std::size_t(j)].real() * c - x[std::size_t(j)].imag() * s;
                    im += x[std::size_t(j)].real() * s + x[std::size_t(j)].imag() * c;
                }
                re /= std::sqrt((long double)n);
                im /= std::sqrt((long double)n);
                const long double dr = got[std::size_t(k)].real() - re;
                const long double di = got[std::size_t(k)].imag() - im;
                error += dr * dr + di * di;
                norm += re * re + im * im;
            }
            EXPECT_LT(double(std::sqrt(error / norm)), 1e-5) << n << (inverse ? " inverse" : "");
        }
    }
}

// Relative RMS distance of the forward transform of x from the exact DFT,
// worked out in long double, over every output or, for long sequences, over
// every `step`th.
double ForwardErrorAgainstLongDouble(const Signal& x, int step = 1)
{
    const int n = int(x.size());
    Signal got(x.size());
    VFFT(n, false).Transform(x.data(), got.data());
    const long double pi2 = 6.283185307179586476925286766559L;
    std::vector<long double> cosine(x.size()), sine(x.size());
    for (int i = 0; i < n; ++i) {
        cosine[std::size_t(i)] = std::cos(pi2 * i / n);
        sine[std::size_t(i)] = -std::sin(pi2 * i / n);
    }
    const long double scale = 1 / std::sqrt((long double)n);
    long double error = 0, norm = 0;
    for (int k = 0; k < n; k += step) {
        long double re = 0, im = 0;
        int i = 0;  // k·j mod n
        for (const ComplexFlt& v : x) {
            re += v.real() * cosine[std::size_t(i)] - v.imag() * sine[std::size_t(i)];
            im += v.real() * sine[std::size_t(i)] + v.imag() * cosine[std::size_t(i)];
            i += k;
            if (i >= n) i -= n;
        }
        const long double dr = got[std::size_t(k)].real() - re * scale;
        const long double di = got[std::size_t(k)].imag() - im * scale;
        error += dr * dr + di * di;
        norm += (re * re + im * im) * scale * scale;
    }
    return double(std::sqrt(error / norm));
}

// A long prime factor costs no accuracy: in float its sums would lose it in
// proportion to the length (four times a power of two's error at 1021, ten
// times at 8191). Summed directly or convolved, in double, it stays below a
// power of two's.
TEST_F(VFFTTest, LongPrimeFactorsAreAsAccurateAsPowersOfTwo)
{
    const struct {
        int n, powerOfTwo;
    } cases[] = {{257, 256},   {263, 256},   {401, 512},    {1021, 1024},
                 {4093, 4096}, {4099, 4096}, {8191, 8192},  {2 * 1021, 2048},
                 {211, 256},   {331, 256},   {65537, 65536}};
    for (const auto& c : cases) {
        const int step = c.n > 10000 ? c.n / 300 : 1;
        const double error = ForwardErrorAgainstLongDouble(RandomSignal(c.n, 3), step);
        const double reference = ForwardErrorAgainstLongDouble(RandomSignal(c.powerOfTwo, 3), step);
        EXPECT_LT(error, reference) << c.n << " against " << c.powerOfTwo;
    }
}

TEST_F(VFFTTest, DocumentedSignals)
{
    for (int n : {1, 2, 3, 6, 7, 9, 12, 15, 25, 64, 97, 100}) {
        const float root = float(std::sqrt(double(n)));
        // Grows with the root of n, as the largest outputs do: 8e-5 for n = 100. Checks on signals
        // of larger amplitude use three times as much.
        const float tolerance = 2e-6f * root * 4;
        const VFFT forward(n, 0), inverse(n, 1);
        Signal x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n)),
            z(static_cast<std::size_t>(n));

        // Unit impulse: every output 1/√n, real.
        x.assign(std::size_t(n), ComplexFlt());
        x[0] = 1;
        forward.Transform(x.data(), y.data());
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(y[std::size_t(k)].real(), 1 / root, tolerance) << n;
            EXPECT_NEAR(y[std::size_t(k)].imag(), 0, tolerance) << n;
        }

        // Constant: c·√n at index 0, zero elsewhere.
        x.assign(std::size_t(n), ComplexFlt(3, -2));
        forward.Transform(x.data(), y.data());
        EXPECT_NEAR(y[0].real(), 3 * root, 3 * tolerance) << n;
        EXPECT_NEAR(y[0].imag(), -2 * root, 3 * tolerance) << n;
        for (int k = 1; k < n; ++k) EXPECT_LT(std::abs(y[std::size_t(k)]), 3 * tolerance) << n;

        // e^(+2πi·j/n) peaks at index 1 with √n; the inverse of that peak
        // gives the exponential back, divided by √n.
        for (int j = 0; j < n; ++j)
            x[std::size_t(j)] = std::polar(1.0f, float(6.283185307179586 * j / n));
        // For n = 1 there is no index 1, and 1 % n moves the peak to 0, where a constant of 1
        // belongs.
        forward.Transform(x.data(), y.data());
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR(std::abs(y[std::size_t(k)] - ComplexFlt(k == 1 % n ? root : 0.0f)), 0,
                        tolerance)
                << n << " index " << k;
        y.assign(std::size_t(n), ComplexFlt());
        // The output array is reused as a spectrum with a single 1. x must still hold the
        // exponential at this point, since the result is compared with it; it is replaced only for
        // the round trip below.
        y[std::size_t(1 % n)] = 1;
        inverse.Transform(y.data(), z.data());
        for (int j = 0; j < n; ++j)
            EXPECT_NEAR(std::abs(z[std::size_t(j)] - x[std::size_t(j)] / root), 0, tolerance) << n;

        // Round trip.
        x = RandomSignal(n, 5);
        forward.Transform(x.data(), y.data());
        inverse.Transform(y.data(), z.data());
        for (int j = 0; j < n; ++j)
            EXPECT_LT(std::abs(z[std::size_t(j)] - x[std::size_t(j)]), 1e-3f) << n;
    }

    // Length 1 is the identity, length 2 the scaled sum and difference.
    const ComplexFlt a(1.5f, -2), b(0.25f, 4);
    ComplexFlt one;
    VFFT(1, 0).Transform(&a, &one);
    EXPECT_EQ(one, a);
    const ComplexFlt pair[2] = {a, b};
    ComplexFlt two[2];
    VFFT(2, 0).Transform(pair, two);
    // The sums and differences of these inputs are exact in a float, so the product with c is the
    // single rounding and exact equality can be asked for. The factor is computed in double and
    // then rounded once, giving 1.75 * c and 2 * c for the first output.
    const float c = float(1 / std::sqrt(2.0));
    EXPECT_EQ(two[0], ComplexFlt((1.5f + 0.25f) * c, (-2.0f + 4.0f) * c));
    EXPECT_EQ(two[1], ComplexFlt((1.5f - 0.25f) * c, (-2.0f - 4.0f) * c));
}

TEST_F(VFFTTest, LengthsBelowOneAreRejected)
{
    // The constructor itself must throw, so no object with an unusable length can exist. Zero and
    // a negative length are tried, one in each direction.
    EXPECT_THROW(VFFT(0, 0), std::invalid_argument);
    EXPECT_THROW(VFFT(-4, 1), std::invalid_argument);
}
