#include "fft/transform2d.h"

#include "fft/Equalizer.h"
#include "fft/VFFT.h"

#include "FftReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Filled by RecordProgress and shared between runs, so it has to be cleared before each transform
// whose calls are compared.
std::vector<int> progressCalls;
void RecordProgress(int percent) { progressCalls.push_back(percent); }

// The same seed gives the same array again within one build, so a failure repeats. The tests
// derive the seed from the extents, which gives different sizes different data.
Array2D<ComplexFlt> RandomArray(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-255.0f, 255.0f);
    Array2D<ComplexFlt> a(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) a[y][x] = ComplexFlt(value(rng), value(rng));
    return a;
}

// The passes as documented, one row and one column at a time, with the
// reference one-dimensional transform.
Array2D<ComplexFlt> Reference2D(const Array2D<ComplexFlt>& in, bool inverse, bool centred)
{
    const int w = in.width, h = in.height;
    // Centring rotates by half the extent, rounded down. For w = 5, bx = 2: the forward pass
    // stores outputs 0, 1, 2, 3, 4 at places 2, 3, 4, 0, 1, and the inverse reads its input from
    // those same places. The other side of each transform is not rotated.
    const int bx = centred ? w / 2 : 0, by = centred ? h / 2 : 0;
    const ReferenceFft rows(w, inverse), columns(h, inverse);
    Array2D<ComplexFlt> out(w, h);
    // One pair of buffers serves both passes, so it must hold the longer of a row and a column.
    std::vector<ComplexFlt> a(static_cast<std::size_t>(std::max(w, h)));
    std::vector<ComplexFlt> b(a.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) a[std::size_t(x)] = in[y][inverse ? (x + bx) % w : x];
        rows.Transform(a.data(), b.data());
        for (int x = 0; x < w; ++x) out[y][inverse ? x : (x + bx) % w] = b[std::size_t(x)];
    }
    // The column pass reads and overwrites the same array. That works because a whole column is
    // copied into the buffer before its first result is stored.
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) a[std::size_t(y)] = out[inverse ? (y + by) % h : y][x];
        columns.Transform(a.data(), b.data());
        for (int y = 0; y < h; ++y) out[inverse ? y : (y + by) % h][x] = b[std::size_t(y)];
    }
    return out;
}

// Comparing bytes tells -0.0 from 0.0, which == would not. The extents are compared first so that
// memcmp never runs past the smaller array. T must have no padding, and the elements must lie in
// one block.
template <class T> bool SameBits(const Array2D<T>& a, const Array2D<T>& b)
{
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.data, b.data, a.ElementCount() * sizeof(T)) == 0;
}

// The column sink receives real parts as plain floats, so the stored inverse is reduced to the
// same form before the two are compared.
Array2D<float> RealParts(const Array2D<ComplexFlt>& a)
{
    Array2D<float> re(a.width, a.height);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) re[y][x] = a[y][x].real();
    return re;
}

struct Size {
    int w, h;
};
const Size kSharedSizes[] = {
    {17, 9},    // odd
    {31, 37},   // prime both ways
    {5, 300},   // tall
    {300, 5},   // wide
    {1, 1021},  // one long prime column, convolved
    {1021, 1},  // one long prime row, convolved
    {1, 211},   // one long prime column summed directly, split by its outputs
    {211, 1},   // the same as a row
    {131, 3},   // prime rows, too few of them to share out
    {257, 20},  // convolved rows, a few sets shared all the same
    {96, 64},   // whole lane sets only
    {45, 203},  // rows and columns in pieces with a short one left over
};

}  // namespace

// Rows and columns move between the arrays and the vector lanes in several
// ways (tiles of full lane sets, leftovers, single lanes); every machine code
// path must carry them unchanged.
TEST(Transform2D, MatchesRowAndColumnPassesBitForBit)
{
    // The path stays selected after this test unless it is put back. The checks below are EXPECT,
    // not ASSERT, so a mismatch does not return early and skip the restore.
    const VFFT::CodePath saved = VFFT::CurrentCodePath();
    for (VFFT::CodePath path : VFFT::AvailableCodePaths()) {
        VFFT::UseCodePath(path);
        for (auto [w, h] : {std::pair{12, 10}, std::pair{17, 9}, std::pair{9, 17}, std::pair{1, 5},
                            std::pair{33, 2}, std::pair{64, 48}}) {
            const Array2D<ComplexFlt> in = RandomArray(w, h, unsigned(w * 100 + h));
            for (bool centred : {false, true}) {
                Array2D<ComplexFlt> forward, inverse;
                ForwardTransform2D({nullptr, centred}, in, forward);
                EXPECT_TRUE(SameBits(forward, Reference2D(in, false, centred != 0)))
                    << w << " x " << h << " centred " << centred << " path " << int(path);
                // The inverse gets the random input rather than the spectrum just computed, so an
                // error in the forward transform cannot hide or cause one here.
                InverseTransform2D({nullptr, centred}, in, inverse);
                EXPECT_TRUE(SameBits(inverse, Reference2D(in, true, centred != 0)))
                    << w << " x " << h << " centred " << centred << " path " << int(path);
            }
        }
    }
    VFFT::UseCodePath(saved);
}

TEST(Transform2D, RoundTripsReturnTheInput)
{
    for (auto [w, h] : {std::pair{1, 7}, std::pair{7, 1}, std::pair{6, 4}, std::pair{5, 5},
                        std::pair{64, 48}, std::pair{1, 1}}) {
        const Array2D<ComplexFlt> in = RandomArray(w, h, unsigned(w + 7 * h));
        for (bool centred : {false, true}) {
            Array2D<ComplexFlt> spectrum, back;
            ForwardTransform2D({nullptr, centred}, in, spectrum);
            // Both directions need the same centring: the forward transform stores the zero
            // frequency at w / 2, h / 2 and the inverse looks for it there. No factor is applied
            // afterwards, since each direction already divides by the root of the element count.
            InverseTransform2D({nullptr, centred}, spectrum, back);
            ASSERT_EQ(back.width, w);
            ASSERT_EQ(back.height, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    EXPECT_LT(std::abs(back[y][x] - in[y][x]), 2e-3f)
                        << w << " x " << h << " at " << x << ", " << y;
        }
    }
}

TEST(Transform2D, ConstantInputPutsEverythingAtTheZeroFrequency)
{
    const ComplexFlt c(7, -3);
    for (auto [w, h] : {std::pair{5, 3}, std::pair{4, 4}, std::pair{6, 1}, std::pair{16, 9}}) {
        Array2D<ComplexFlt> in(w, h), out;
        in = c;
        for (bool centred : {false, true}) {
            ForwardTransform2D({nullptr, centred}, in, out);
            const int zx = centred ? w / 2 : 0, zy = centred ? h / 2 : 0;
            // The w * h equal values add up to w * h * c, and the scaling divides by the root of w
            // * h, leaving c times that root. For 16 x 9 the root is 12, so (84, -36) is expected
            // at (8, 4) when centred and at (0, 0) otherwise.
            const float root = float(std::sqrt(double(w) * h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const ComplexFlt want = (x == zx && y == zy) ? c * root : ComplexFlt();
                    EXPECT_LT(std::abs(out[y][x] - want), 1e-4f)
                        << w << " x " << h << " centred " << centred << " at " << x << ", " << y;
                }
        }
    }
}

TEST(Transform2D, ProgressRunsThroughRowsThenColumns)
{
    // Row y of h reports y * 50 / h, column x of w reports 50 + x * 50 / w, and 100 follows at the
    // end, all in whole numbers. For 3 wide and 4 high the rows give 0, 12, 25, 37 and the columns
    // 50, 66, 83. An empty array has neither rows nor columns and reports just the 100.
    const struct {
        int w, h;
        std::vector<int> calls;
    } cases[] = {
        {1, 1, {0, 50, 100}},
        {2, 2, {0, 25, 50, 75, 100}},
        {3, 4, {0, 12, 25, 37, 50, 66, 83, 100}},
        {0, 0, {100}},
    };
    for (const auto& c : cases) {
        for (bool inverse : {false, true}) {
            progressCalls.clear();
            Array2D<ComplexFlt> in(c.w, c.h), out;
            if (inverse)
                InverseTransform2D({RecordProgress, 1}, in, out);
            else
                ForwardTransform2D({RecordProgress, 1}, in, out);
            EXPECT_EQ(progressCalls, c.calls) << c.w << " x " << c.h;
            EXPECT_EQ(out.width, c.w);
            EXPECT_EQ(out.height, c.h);
        }
    }
    // Progress arrives before each row, so its count follows the rows even
    // when they are transformed several at a time.
    progressCalls.clear();
    Array2D<ComplexFlt> in(20, 19), out;
    ForwardTransform2D({RecordProgress, 0}, in, out);
    // 19 rows, 20 columns and the final 100. The fatal check comes first because the loops below
    // index the recorded calls without testing their number.
    ASSERT_EQ(progressCalls.size(), 19u + 20u + 1u);
    for (int y = 0; y < 19; ++y) EXPECT_EQ(progressCalls[std::size_t(y)], y * 50 / 19);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(progressCalls[std::size_t(19 + x)], 50 + x * 50 / 20);
}

TEST(Transform2D, OutputIsResizedOnlyWhenItsExtentsDifferAndMayBeTheInput)
{
    const Array2D<ComplexFlt> in = RandomArray(6, 4, 1);
    Array2D<ComplexFlt> out(6, 4);
    // Remembers where the elements are stored, to show that a result of matching extents is
    // written there without a new allocation.
    const ComplexFlt* block = out.data;
    ForwardTransform2D({nullptr, 1}, in, out);
    EXPECT_EQ(out.data, block);

    // 3 x 9 has room for 27 values, more than the 24 needed, but the extents must still become 6 x
    // 4.
    Array2D<ComplexFlt> other(3, 9);
    ForwardTransform2D({nullptr, 1}, in, other);
    EXPECT_EQ(other.width, 6);
    EXPECT_EQ(other.height, 4);
    EXPECT_TRUE(SameBits(other, out));

    // A caller handing the same array for both gets the same result.
    Array2D<ComplexFlt> same = in;
    // Starts from a copy, since the transform overwrites its input here and the original values
    // have to stay available. The array then holds the spectrum, which the inverse below again
    // transforms in place.
    ForwardTransform2D({nullptr, 1}, same, same);
    EXPECT_TRUE(SameBits(same, out));
    InverseTransform2D({nullptr, 1}, same, same);
    Array2D<ComplexFlt> back;
    InverseTransform2D({nullptr, 1}, out, back);
    EXPECT_TRUE(SameBits(same, back));
}

// Sets of rows and columns go to different threads, and a long prime row or
// column summed directly with too few neighbours is split by its outputs;
// none of it may change a bit.
TEST(Transform2D, EveryThreadCountGivesTheSameBits)
{
    for (const auto& s : kSharedSizes) {
        const Array2D<ComplexFlt> in = RandomArray(s.w, s.h, unsigned(s.w * 31 + s.h));
        for (bool centred : {false, true}) {
            Array2D<ComplexFlt> forward1, inverse1;
            // One thread is the yardstick; the reference transform is not needed here because
            // another test ties the results to it.
            ForwardTransform2D({nullptr, centred, 1}, in, forward1);
            InverseTransform2D({nullptr, centred, 1}, in, inverse1);
            for (int threads : {2, 3, 0}) {
                Array2D<ComplexFlt> forward, inverse;
                ForwardTransform2D({nullptr, centred, threads}, in, forward);
                InverseTransform2D({nullptr, centred, threads}, in, inverse);
                EXPECT_TRUE(SameBits(forward, forward1))
                    << s.w << " x " << s.h << " centred " << centred << " threads " << threads;
                EXPECT_TRUE(SameBits(inverse, inverse1))
                    << s.w << " x " << s.h << " centred " << centred << " threads " << threads;
            }
        }
    }
}

TEST(Transform2D, ProgressIsTheSameOnEveryThreadCountAndStaysOnTheCaller)
{
    const std::thread::id caller = std::this_thread::get_id();
    for (auto [w, h] :
         {std::pair{20, 19}, std::pair{300, 170}, std::pair{1021, 1}, std::pair{257, 20}}) {
        const Array2D<ComplexFlt> in = RandomArray(w, h, 5);
        std::vector<int> single;
        Array2D<ComplexFlt> out;
        ForwardTransform2D({[&](int p) { single.push_back(p); }, 1, 1}, in, out);
        for (int threads : {2, 3, 0}) {
            std::vector<int> calls;
            bool elsewhere = false;
            const ProgressFunc record = [&](int p) {
                calls.push_back(p);
                elsewhere |= std::this_thread::get_id() != caller;
            };
            ForwardTransform2D({record, 1, threads}, in, out);
            EXPECT_EQ(calls, single) << w << " x " << h << " threads " << threads;
            EXPECT_FALSE(elsewhere);
        }
    }
}

// A progress display that is cancelled by throwing ends the transform; the
// exception reaches the caller once the other threads have stopped.
TEST(Transform2D, AThrowingProgressEndsTheTransform)
{
    const Array2D<ComplexFlt> in = RandomArray(300, 170, 9);
    for (int threads : {1, 0}) {
        Array2D<ComplexFlt> out;
        // With 300 columns, 60 is first reported before column 60, since 50 + 60 * 50 / 300 = 60.
        // The exception thus strikes in the column pass, after the row pass has ended.
        const ProgressFunc cancel = [](int p) {
            if (p >= 60) throw std::runtime_error("cancelled");
        };
        EXPECT_THROW(ForwardTransform2D({cancel, 0, threads}, in, out), std::runtime_error);
        // Repeats the transform into the array the cancelled run left behind, without a callback,
        // to show that neither the array nor the threads are stuck.
        ForwardTransform2D({nullptr, 0, threads}, in, out);  // still usable
        EXPECT_EQ(out.width, 300);
    }
}

// Rows made by a source, or scaled by gains as they are read, and columns
// handed to a sink give the bits and the progress of the transforms of a
// stored array, on every thread count, and the energy of each scaled row;
// each row and row of gains is asked for once and each column handed on
// once.
TEST(Transform2D, RowSourceAndColumnSinkGiveTheStoredArraysTransforms)
{
    const std::thread::id caller = std::this_thread::get_id();
    for (const auto& s : kSharedSizes) {
        const Array2D<ComplexFlt> in = RandomArray(s.w, s.h, unsigned(s.w * 7 + s.h));
        Array2D<float> gain(s.w, s.h);
        Array2D<ComplexFlt> scaled = in;
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                gain[y][x] = float((x * 7 + y * 3) % 11) / 4;
                scaled[y][x] *= gain[y][x];
            }
        for (bool centred : {false, true}) {
            std::vector<int> forwardCalls, inverseCalls;
            Array2D<ComplexFlt> forward, inverse;
            ForwardTransform2D({[&](int p) { forwardCalls.push_back(p); }, centred, 1}, in,
                               forward);
            InverseTransform2D({[&](int p) { inverseCalls.push_back(p); }, centred, 1}, scaled,
                               inverse);
            for (int threads : {1, 2, 0}) {
                const std::string where = std::to_string(s.w) + " x " + std::to_string(s.h) +
                                          (centred ? " centred" : "") + ", threads " +
                                          std::to_string(threads);
                std::vector<std::atomic<int>> asked(std::size_t(s.h)), handed(std::size_t(s.w)),
                    gainsAsked(std::size_t(s.h));
                const RowSource source = [&](int y, ComplexFlt* row) {
                    ++asked[std::size_t(y)];
                    std::copy(in[y], in[y] + s.w, row);
                };
                // Every other row from the array, the rest written into the room given.
                RowGains gains;
                gains.row = [&](int y, float* room) -> const float* {
                    ++gainsAsked[std::size_t(y)];
                    if (y % 2) return gain[y];
                    std::copy(gain[y], gain[y] + s.w, room);
                    return room;
                };
                std::vector<int> calls;
                bool elsewhere = false;
                const ProgressFunc record = [&](int p) {
                    calls.push_back(p);
                    elsewhere |= std::this_thread::get_id() != caller;
                };
                Array2D<ComplexFlt> out(2, 2);
                Transform2D({record, centred, threads}, TransformDirection::Forward,
                            MadeRows{s.w, s.h, source}, out, StoredColumns{});
                EXPECT_TRUE(SameBits(out, forward)) << where;
                EXPECT_EQ(calls, forwardCalls) << where;

                calls.clear();
                Array2D<float> got(s.w, s.h);
                Array2D<ComplexFlt> work;
                const ColumnSink sink = [&](int first, int last, const float* strip) {
                    for (int x = first; x < last; ++x) {
                        ++handed[std::size_t(x)];
                        for (int y = 0; y < s.h; ++y)
                            got[y][x] = strip[std::size_t(y) * std::size_t(last - first) +
                                              std::size_t(x - first)];
                    }
                };
                std::vector<double> energy(std::size_t(s.h), -1.0);
                Transform2D({record, centred, threads}, TransformDirection::Inverse,
                            ScaledRows{in, gains, energy.data()}, work, RealPartColumns{sink});
                EXPECT_TRUE(SameBits(got, RealParts(inverse))) << where;
                EXPECT_EQ(calls, inverseCalls) << where;
                for (int y = 0; y < s.h; ++y)
                    EXPECT_EQ(energy[std::size_t(y)], SpectrumRowEnergy(scaled[y], s.w)) << where;
                for (const auto& n : asked) EXPECT_EQ(n, 1) << where;
                for (const auto& n : gainsAsked) EXPECT_EQ(n, 1) << where;
                for (const auto& n : handed) EXPECT_EQ(n, 1) << where;
                EXPECT_FALSE(elsewhere) << where;
            }
        }
    }
}

// Every pairing of a row-pass input with a column-pass output, either way and
// centred or not, gives the plain transform's bits: the stages agree on where
// the centring rotates each pass.
TEST(Transform2D, EveryPairingOfStagesGivesThePlainTransform)
{
    const int w = 45, h = 203;
    const Array2D<ComplexFlt> in = RandomArray(w, h, 3);
    const RowSource source = [&](int y, ComplexFlt* row) { std::copy(in[y], in[y] + w, row); };
    for (TransformDirection direction : {TransformDirection::Forward, TransformDirection::Inverse})
        for (bool centred : {false, true}) {
            const bool forward = direction == TransformDirection::Forward;
            const Transform2DOptions options{nullptr, centred, 0};
            Array2D<ComplexFlt> plain;
            (forward ? ForwardTransform2D : InverseTransform2D)(options, in, plain);
            const Array2D<float> plainReal = RealParts(plain);
            auto check = [&](const auto& rows, const char* name) {
                const std::string where = std::string(name) + (forward ? " forward" : " inverse") +
                                          (centred ? " centred" : "");
                Array2D<ComplexFlt> stored, between;
                Transform2D(options, direction, rows, stored, StoredColumns{});
                EXPECT_TRUE(SameBits(stored, plain)) << where;
                Array2D<float> real(w, h);
                const ColumnSink sink = [&](int first, int last, const float* strip) {
                    for (int y = 0; y < h; ++y)
                        for (int x = first; x < last; ++x)
                            real[y][x] = strip[std::size_t(y) * std::size_t(last - first) +
                                               std::size_t(x - first)];
                };
                Transform2D(options, direction, rows, between, RealPartColumns{sink});
                EXPECT_TRUE(SameBits(real, plainReal)) << where;
            };
            check(StoredRows{in}, "stored rows");
            check(MadeRows{w, h, source}, "made rows");
            check(ScaledRows{in, RowGains{}, nullptr}, "unscaled rows");
        }
}
