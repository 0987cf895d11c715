#include "fft/Correlation.h"

#include "base/FreshPages.h"
#include "base/ThreadPool.h"
#include "base/VectorLoops.h"
#include "fft/RealTransforms.h"
#include "fft/transform2d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#include <limits>
#include <stdexcept>
#include <vector>

namespace {
constexpr double kTwoPi = 6.283185307179586;
// The phase correlation's floor under |Fa·conj Fb|, as a fraction of its
// largest possible mean: frequencies far below it (where neither picture has
// anything but noise) count in proportion to their strength, not fully.
constexpr double kPhaseRegulariser = 1e-3;
// Newton steps at most, and the step below which the peak counts as found.
constexpr int kRefinementSteps = 8;
constexpr double kRefinementDone = 1e-6;

// Mean and energy of a whole picture, in double, the rows added in order
// whatever the thread count.
RegionMoments MomentsOf(const Array2D<float>& image, int threads)
{
    const int w = image.width, h = image.height;
    std::vector<double> sums(static_cast<std::size_t>(h)), squares(static_cast<std::size_t>(h));
    ParallelRows(
        h, w,
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                double s = 0.0, q = 0.0;
                for (int x = 0; x < w; ++x)
                    s += image[y][x], q += double(image[y][x]) * image[y][x];
                sums[std::size_t(y)] = s, squares[std::size_t(y)] = q;
            }
        },
        threads);
    double sum = 0.0, square = 0.0;
    for (int y = 0; y < h; ++y) sum += sums[std::size_t(y)], square += squares[std::size_t(y)];
    RegionMoments moments;
    moments.mean = sum / (double(w) * double(h));
    const double energy = square - sum * moments.mean;
    moments.energy = energy > 1e-10 * square ? energy : 0.0;
    return moments;
}

void RefuseEmpty(const Array2D<float>& image)
{
    if (image.Empty()) throw std::invalid_argument("the picture is empty");
}

void RefuseFlat(const RegionMoments& moments)
{
    if (!(moments.energy > 0.0))
        throw std::invalid_argument("the picture is flat: it has no shift to find");
}

// The surface with zero shift moved from (0, 0) to (W/2, H/2).
Array2D<float> Centred(const Array2D<float>& surface, int threads)
{
    const int w = surface.width, h = surface.height, cx = w / 2, cy = h / 2;
    Array2D<float> out;
    out.ResizeForOverwrite(w, h);
    ParallelRows(
        h, w,
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                float* row = out[(y + cy) % h];
                std::memcpy(row + cx, surface[y], sizeof(float) * std::size_t(w - cx));
                std::memcpy(row, surface[y] + (w - cx), sizeof(float) * std::size_t(cx));
            }
        },
        threads);
    return out;
}

struct Sample {
    float value = -std::numeric_limits<float>::infinity();
    int x = 0, y = 0;
    // Equal heights go to the first in row order, whatever found them.
    bool Above(const Sample& other) const
    {
        if (value != other.value) return value > other.value;
        return y != other.y ? y < other.y : x < other.x;
    }
};

// The inverse transform of the cross-power spectrum, scaled: the highest
// sample found as the columns come out, the surface kept (centred) only
// when asked for.
Sample InverseSurface(const Array2D<ComplexFlt>& power, double scale, bool keep, int threads,
                      Array2D<float>& surface, const ProgressFunc& progress,
                      CorrelationScratch& room)
{
    const int w = power.width, h = power.height, cx = w / 2, cy = h / 2;
    if (keep && room.surface.width == w && room.surface.height == h) {
        surface = std::move(room.surface);
    } else if (keep) {
        // The column strips below write to every row at once, and their
        // threads would all wait on the same fresh pages.
        surface.ResizeForOverwrite(w, h);
        FaultInForWriting(surface.data, surface.ElementCount() * sizeof(float));
    }
    Array2D<ComplexFlt>& between = room.between;
    std::vector<Sample> best(static_cast<std::size_t>(w));
    const float factor = float(scale);
    const RealPartColumns columns{[&](int first, int last, const float* strip) {
        const int n = last - first;
        Sample top;
        // Column `first` goes to `start`; the strip wraps round at most once.
        const int start = (first + cx) % w, beforeWrap = std::min(n, w - start);
        for (int y = 0; y < h; ++y) {
            const float* row = strip + std::size_t(y) * std::size_t(n);
            if (keep) {
                float* out = surface[(y + cy) % h];
                for (int x = 0; x < beforeWrap; ++x) out[start + x] = row[x] * factor;
                for (int x = beforeWrap; x < n; ++x) out[x - beforeWrap] = row[x] * factor;
            }
            for (int x = 0; x < n; ++x) {
                const float v = row[x] * factor;
                if (v > top.value) top = {v, first + x, y};
            }
        }
        best[std::size_t(first)] = top;
    }};
    Transform2DOptions options;
    options.threads = threads;
    options.progress = progress;
    Transform2D(options, TransformDirection::Inverse, StoredRows{power}, between, columns);
    Sample top = best[0];
    for (const Sample& s : best)
        if (s.Above(top)) top = s;
    return top;
}

// The surface between the samples, near the highest one. Along x it is
// built from moments of the spectrum's rows about the highest sample's
// column u0: with t = 2 kx / W,
//     Σ_kx R(kx) exp(2πi kx u / W) = Σ_j (iπ δ)^j / j! · Σ_kx t^j R(kx) exp(iπ t u0),
// δ = u − u0, which converges fast for |δ| ≤ 1/2; along y each row's phase
// is exact. One pass over the spectrum then serves every step of the
// search, each of which costs only a few operations per row.
constexpr int kMoments = 10;  // t^0 … t^9: the terms left out are below 1e-4 at |δ| = 1/2
constexpr double kModelReach = 0.5;
constexpr int kLanes = 16;
// kLanes floats side by side, whatever vector registers the build has.
typedef float Lanes __attribute__((vector_size(kLanes * sizeof(float))));

// High powers of a low frequency times a weak value fall below the
// smallest normal float, where each operation takes a hundred times as long
// and adds nothing a sum of normal values would notice: while an object of
// this class lives, the thread's arithmetic takes them as 0.
class DenormalsAsZero {
public:
#if defined(__SSE__)
    DenormalsAsZero() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushAndTreatAsZero); }
    ~DenormalsAsZero() { _mm_setcsr(saved_); }

private:
    static constexpr unsigned kFlushAndTreatAsZero = 0x8040;  // FTZ and DAZ
    unsigned saved_;
#endif
};

// Σ_x t^j R(x) e(x) for every j: first R·e into two rows of scratch (pr,
// pi), then each power in turn, in kLanes partial sums so that the lanes run
// side by side in vector registers, added up at the end in order. `row`
// holds the real and imaginary parts in turn.
inline void MomentRow(const float* row, const float* cosine, const float* sine, const float* t,
                      int width, float* pr, float* pi, float* sumRe, float* sumIm)
{
    for (int x = 0; x < width; ++x) {
        const float a = row[2 * x], b = row[2 * x + 1];
        pr[x] = a * cosine[x] - b * sine[x];
        pi[x] = a * sine[x] + b * cosine[x];
    }
    const int whole = width - width % kLanes;
    for (int j = 0; j < kMoments; ++j) {
        Lanes re = {}, im = {};
        for (int x = 0; x < whole; x += kLanes) {
            Lanes a, b, f;
            std::memcpy(&a, pr + x, sizeof a);
            std::memcpy(&b, pi + x, sizeof b);
            std::memcpy(&f, t + x, sizeof f);
            re += a, im += b;
            a *= f, b *= f;
            std::memcpy(pr + x, &a, sizeof a);
            std::memcpy(pi + x, &b, sizeof b);
        }
        for (int x = whole; x < width; ++x) {
            re[0] += pr[x], im[0] += pi[x];
            pr[x] *= t[x], pi[x] *= t[x];
        }
        for (int l = 0; l < kLanes; ++l) sumRe[j] += re[l], sumIm[j] += im[l];
    }
}

// The moments run over the whole spectrum, so they are built for wider
// vector registers too (see VectorLoops.h).
using MomentLoop = void (*)(const float*, const float*, const float*, const float*, int, float*,
                            float*, float*, float*);

#if ONDELLE_VECTOR_LOOPS
ONDELLE_AVX2_LOOP void MomentRowAvx2(const float* row, const float* cosine, const float* sine,
                                     const float* t, int width, float* pr, float* pi, float* sumRe,
                                     float* sumIm)
{
    MomentRow(row, cosine, sine, t, width, pr, pi, sumRe, sumIm);
}
#endif

#if ONDELLE_AVX512_LOOPS
ONDELLE_AVX512_LOOP void MomentRowAvx512(const float* row, const float* cosine, const float* sine,
                                         const float* t, int width, float* pr, float* pi,
                                         float* sumRe, float* sumIm)
{
    MomentRow(row, cosine, sine, t, width, pr, pi, sumRe, sumIm);
}
#endif

MomentLoop MomentRowLoop()
{
    static const MomentLoop loop = [] {
#if ONDELLE_AVX512_LOOPS
        if (ProcessorHasAvx512()) return MomentRowAvx512;
#endif
#if ONDELLE_VECTOR_LOOPS
        if (ProcessorHasAvx2()) return MomentRowAvx2;
#endif
        return MomentRow;
    }();
    return loop;
}

class SurfaceModel {
public:
    SurfaceModel(const Array2D<ComplexFlt>& power, double scale, int u0, int threads)
        : width_(power.width), height_(power.height), u0_(u0), scale_(scale),
          moments_(std::size_t(power.height) * kMoments)
    {
        MeasureRows(power, threads);
    }

    struct Taylor {
        double value = 0, du = 0, dv = 0, duu = 0, dvv = 0, duv = 0;
    };

    // The surface and its derivatives at (u0 + delta, v).
    Taylor At(double delta, double v) const
    {
        std::complex<double> c[kMoments];
        c[0] = 1.0;
        for (int j = 1; j < kMoments; ++j)
            c[j] = c[j - 1] * std::complex<double>(0, kPi * delta) / double(j);
        Taylor sum;
        const double beta = kTwoPi / height_;
        for (int y = 0; y < height_; ++y) {
            if (height_ % 2 == 0 && y == height_ / 2) continue;  // the unsigned Nyquist row
            const std::complex<double>* m = &moments_[std::size_t(y) * kMoments];
            std::complex<double> b0 = 0, b1 = 0, b2 = 0;
            for (int j = 0; j < kMoments; ++j) b0 += c[j] * m[j];
            for (int j = 0; j + 1 < kMoments; ++j) b1 += c[j] * m[j + 1];
            for (int j = 0; j + 2 < kMoments; ++j) b2 += c[j] * m[j + 2];
            const double g = beta * SignedFrequency(y, height_);
            const std::complex<double> e = std::polar(1.0, g * v);
            const std::complex<double> e0 = e * b0, e1 = e * b1, e2 = e * b2;
            sum.value += e0.real();
            sum.du += -kPi * e1.imag();
            sum.dv += -g * e0.imag();
            sum.duu += -kPi * kPi * e2.real();
            sum.dvv += -g * g * e0.real();
            sum.duv += -g * kPi * e1.real();
        }
        for (double* p : {&sum.value, &sum.du, &sum.dv, &sum.duu, &sum.dvv, &sum.duv}) *p *= scale_;
        return sum;
    }

    int U0() const { return u0_; }

private:
    static constexpr double kPi = 3.141592653589793;

    void MeasureRows(const Array2D<ComplexFlt>& power, int threads)
    {
        const int w = width_;
        std::vector<float> cosine(static_cast<std::size_t>(w)), sine(static_cast<std::size_t>(w));
        std::vector<float> t(static_cast<std::size_t>(w));
        for (int x = 0; x < w; ++x) {
            const int k = SignedFrequency(x, w);
            // The Nyquist column of an even width has no sign: left out.
            const double weight = (w % 2 == 0 && x == w / 2) ? 0.0 : 1.0;
            cosine[std::size_t(x)] = float(weight * std::cos(kTwoPi * k * u0_ / w));
            sine[std::size_t(x)] = float(weight * std::sin(kTwoPi * k * u0_ / w));
            t[std::size_t(x)] = float(2.0 * k / w);
        }
        ParallelRows(
            height_, kMoments * w,
            [&](int begin, int end) {
                const DenormalsAsZero zero;
                std::vector<float> scratch(2 * static_cast<std::size_t>(w));
                for (int y = begin; y < end; ++y) {
                    float re[kMoments] = {}, im[kMoments] = {};
                    MomentRowLoop()(reinterpret_cast<const float*>(power[y]), cosine.data(),
                                    sine.data(), t.data(), w, scratch.data(), scratch.data() + w,
                                    re, im);
                    std::complex<double>* m = &moments_[std::size_t(y) * kMoments];
                    for (int j = 0; j < kMoments; ++j) m[j] = {re[j], im[j]};
                }
            },
            threads);
    }

    int width_, height_, u0_;
    double scale_;
    std::vector<std::complex<double>> moments_;  // kMoments per row
};

// One Newton step towards the top, along the axes where the surface curves
// down; elsewhere a quarter sample uphill.
void NewtonStep(const SurfaceModel::Taylor& t, double& du, double& dv)
{
    const double det = t.duu * t.dvv - t.duv * t.duv;
    const auto uphill = [](double slope) { return slope > 0 ? 0.25 : slope < 0 ? -0.25 : 0.0; };
    if (t.duu < 0.0 && t.dvv < 0.0 && det > 0.0) {
        du = (-t.dvv * t.du + t.duv * t.dv) / det;
        dv = (t.duv * t.du - t.duu * t.dv) / det;
    } else {
        du = t.duu < 0.0 ? -t.du / t.duu : uphill(t.du);
        dv = t.dvv < 0.0 ? -t.dv / t.dvv : uphill(t.dv);
    }
    du = std::clamp(du, -0.5, 0.5);
    dv = std::clamp(dv, -0.5, 0.5);
}

struct RefinedPeak {
    double u = 0, v = 0, value = 0;
};

// Newton steps on the model from the highest sample: the top of the
// band-limited surface to the arithmetic's precision wherever it is smooth,
// which an upsampled grid reaches only at its spacing. An extent of one
// sample has no curvature and keeps its place.
RefinedPeak RefinePeak(const Array2D<ComplexFlt>& power, double scale, const Sample& whole,
                       int threads)
{
    const SurfaceModel model(power, scale, whole.x, threads);
    double delta = 0.0, v = whole.y;
    SurfaceModel::Taylor t = model.At(delta, v);
    for (int step = 0; step < kRefinementSteps; ++step) {
        double du = 0, dv = 0;
        NewtonStep(t, du, dv);
        const double nextDelta = std::clamp(delta + du, -kModelReach, kModelReach);
        const double nextV = std::clamp(v + dv, whole.y - 1.0, whole.y + 1.0);
        const SurfaceModel::Taylor next = model.At(nextDelta, nextV);
        if (next.value < t.value) break;  // past the top: keep the better point
        const bool done =
            std::abs(nextDelta - delta) < kRefinementDone && std::abs(nextV - v) < kRefinementDone;
        delta = nextDelta, v = nextV, t = next;
        if (done) break;
    }
    if (!(t.value >= whole.value)) return {double(whole.x), double(whole.y), whole.value};
    return {whole.x + delta, v, t.value};
}

// A position on the uncentred surface as a signed shift.
double SignedShift(double position, int n)
{
    return position >= (n + 1) / 2 ? position - n : position;
}

enum class CorrelationKind { Plain, Phase };

// conj(Fa)·Fb along row y of the pair's transform z = Fa + i Fb, from it and
// its mirror row (H − y) mod H: with z̄ = z(−k),
//     Fa = (z + conj z̄) / 2,  Fb = (z − conj z̄) / 2i.
// The real and imaginary parts go to `re` and `im` apart, so that this and
// the passes after it run in vector registers. Everything is read before
// anything is written, so a row may be its own mirror.
void CrossPowerRow(const ComplexFlt* row, const ComplexFlt* mirror, int w, float* re, float* im)
{
    const float* z = reinterpret_cast<const float*>(row);
    const float* m = reinterpret_cast<const float*>(mirror);
    const auto cross = [&](int x, int mx) {
        const float zr = z[2 * x], zi = z[2 * x + 1], mr = m[2 * mx], mi = m[2 * mx + 1];
        const float ar = 0.5f * (zr + mr), ai = 0.5f * (zi - mi);
        const float dr = 0.5f * (zr - mr), di = 0.5f * (zi + mi);
        re[x] = ar * di - ai * dr;
        im[x] = -ar * dr - ai * di;
    };
    cross(0, 0);
    for (int x = 1; x < w; ++x) cross(x, w - x);
}

// The cross power at unit magnitude above `floor`: P / (|P| + floor), and
// the sum of the magnitudes kept, |P| / (|P| + floor), in double.
double NormalisePhases(float* re, float* im, float* kept, int w, float floor)
{
    for (int x = 0; x < w; ++x) {
        const float m = std::sqrt(re[x] * re[x] + im[x] * im[x]), inverse = 1.0f / (m + floor);
        kept[x] = m * inverse;
        re[x] *= inverse, im[x] *= inverse;
    }
    typedef double Doubles __attribute__((vector_size(8 * sizeof(double))));
    typedef float Floats __attribute__((vector_size(8 * sizeof(float))));
    Doubles lanes = {};
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        Floats f;
        std::memcpy(&f, kept + x, sizeof f);
        lanes += __builtin_convertvector(f, Doubles);
    }
    double sum = 0.0;
    for (; x < w; ++x) sum += kept[x];
    for (int l = 0; l < 8; ++l) sum += lanes[l];
    return sum;
}

// Row y from `re` and `im`, and its mirror row from their conjugates at −k.
void StoreCrossPower(const float* re, const float* im, int w, ComplexFlt* row, ComplexFlt* mirror)
{
    float* out = reinterpret_cast<float*>(row);
    for (int x = 0; x < w; ++x) out[2 * x] = re[x], out[2 * x + 1] = im[x];
    if (mirror == row) return;
    float* back = reinterpret_cast<float*>(mirror);
    back[0] = re[0], back[1] = -im[0];
    for (int x = 1; x < w; ++x) back[2 * (w - x)] = re[x], back[2 * (w - x) + 1] = -im[x];
}

// Rows y and its mirror of the cross power, normalised when `phase`: the
// magnitudes kept (NormalisePhases), else 0. `room` holds 3 · w floats.
inline double CrossPowerPair(ComplexFlt* row, ComplexFlt* mirror, int w, bool phase, float floor,
                             float* room)
{
    float *re = room, *im = room + w;
    CrossPowerRow(row, mirror, w, re, im);
    const double kept = phase ? NormalisePhases(re, im, im + w, w, floor) : 0.0;
    StoreCrossPower(re, im, w, row, mirror);
    return kept;
}

// It runs over the whole spectrum, so it is built for wider vector registers
// too (see VectorLoops.h).
using CrossPowerLoop = double (*)(ComplexFlt*, ComplexFlt*, int, bool, float, float*);

#if ONDELLE_VECTOR_LOOPS
ONDELLE_AVX2_LOOP double CrossPowerPairAvx2(ComplexFlt* row, ComplexFlt* mirror, int w, bool phase,
                                            float floor, float* room)
{
    return CrossPowerPair(row, mirror, w, phase, floor, room);
}
#endif

#if ONDELLE_AVX512_LOOPS
ONDELLE_AVX512_LOOP double CrossPowerPairAvx512(ComplexFlt* row, ComplexFlt* mirror, int w,
                                                bool phase, float floor, float* room)
{
    return CrossPowerPair(row, mirror, w, phase, floor, room);
}
#endif

CrossPowerLoop CrossPowerPairLoop()
{
    static const CrossPowerLoop loop = [] {
#if ONDELLE_AVX512_LOOPS
        if (ProcessorHasAvx512()) return CrossPowerPairAvx512;
#endif
#if ONDELLE_VECTOR_LOOPS
        if (ProcessorHasAvx2()) return CrossPowerPairAvx2;
#endif
        return CrossPowerPair;
    }();
    return loop;
}

// Replaces the pair's transform by the cross-power spectrum conj(Fa)·Fb
// (for phase correlation at unit magnitude above the floor), zero at zero
// frequency, and gives the factor that turns its unitary inverse into the
// surface: a Pearson coefficient, or 1 at the top for an exact shift.
double MakeCrossPower(Array2D<ComplexFlt>& power, CorrelationKind kind, double norms, int threads)
{
    const int w = power.width, h = power.height;
    const double count = double(w) * double(h);
    const bool phase = kind == CorrelationKind::Phase;
    const float floor = float(kPhaseRegulariser * norms / count);
    // Magnitudes kept, per pair of mirrored rows: a row its own mirror counts
    // half, as it is only one.
    std::vector<double> kept(std::size_t(h), 0.0);
    ParallelRows(
        h / 2 + 1, 2 * w,
        [&](int begin, int end) {
            std::vector<float> room(3 * std::size_t(w));
            const CrossPowerLoop pair = CrossPowerPairLoop();
            for (int y = begin; y < end; ++y) {
                const int my = (h - y) % h;
                if (my < y) continue;
                const double sum = pair(power[y], power[my], w, phase, floor, room.data());
                kept[std::size_t(y)] = sum * (my == y ? 0.5 : 1.0);
            }
        },
        threads);
    double scale = std::sqrt(count) / norms;
    if (phase) {
        double total = 0.0;
        for (double s : kept) total += 2.0 * s;
        if (!(total > 0.0)) throw std::invalid_argument("the pictures have no frequency in common");
        scale = std::sqrt(count) / total;
    }
    // The means: the transform had them, as they were not taken off first.
    power[0][0] = 0.0f;
    return scale;
}

CorrelationResult Correlate(const Array2D<float>& a, const Array2D<float>& b,
                            const CorrelationOptions& options, CorrelationKind kind)
{
    RefuseEmpty(a);
    RefuseEmpty(b);
    const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    const int threads = options.threads;
    CorrelationScratch own;
    CorrelationScratch& room = options.scratch ? *options.scratch : own;
    Array2D<ComplexFlt>& power = room.spectra;
    const PairMoments moments =
        TransformPair(a, b, w, h, threads, power, ProgressPart(options.progress, 0, 45));
    RefuseFlat(moments.a);
    RefuseFlat(moments.b);
    const double norms = std::sqrt(moments.a.energy * moments.b.energy);
    const double scale = MakeCrossPower(power, kind, norms, threads);
    CorrelationResult result;
    const Sample whole = InverseSurface(power, scale, options.keepSurface, threads, result.surface,
                                        ProgressPart(options.progress, 45, 90), room);
    const double count = double(w) * double(h);
    const RefinedPeak peak = RefinePeak(power, scale / std::sqrt(count), whole, threads);
    result.dx = SignedShift(peak.u, w);
    result.dy = SignedShift(peak.v, h);
    result.peak = peak.value;
    result.width = w;
    result.height = h;
    if (options.progress) options.progress(100);
    return result;
}
}  // namespace

Array2D<float> AutoCorrelation(const Array2D<float>& image, int threads,
                               const ProgressFunc& progress)
{
    RefuseEmpty(image);
    const RegionMoments moments = MomentsOf(image, threads);
    RefuseFlat(moments);
    Array2D<ComplexFlt> spectrum =
        RealSpectrum(image, threads, moments.mean, ProgressPart(progress, 0, 50));
    ParallelRows(
        spectrum.height, spectrum.width,
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                for (int x = 0; x < spectrum.width; ++x) spectrum[y][x] = std::norm(spectrum[y][x]);
        },
        threads);
    // The inverse at zero shift is the energy over the square root of the count.
    const double zeroShift = moments.energy / std::sqrt(double(image.width) * double(image.height));
    return Centred(RealInverse(spectrum, threads, 1.0 / zeroShift, ProgressPart(progress, 50, 100)),
                   threads);
}

CorrelationResult CrossCorrelation(const Array2D<float>& a, const Array2D<float>& b,
                                   const CorrelationOptions& options)
{
    return Correlate(a, b, options, CorrelationKind::Plain);
}

CorrelationResult PhaseCorrelation(const Array2D<float>& a, const Array2D<float>& b,
                                   const CorrelationOptions& options)
{
    return Correlate(a, b, options, CorrelationKind::Phase);
}

Array2D<float> Shift(const Array2D<float>& image, double dx, double dy, int threads,
                     const ProgressFunc& progress)
{
    if (image.Empty()) return {};
    Array2D<ComplexFlt> spectrum = RealSpectrum(image, threads, 0.0, ProgressPart(progress, 0, 50));
    const int w = image.width, h = image.height;
    std::vector<ComplexFlt> along(static_cast<std::size_t>(w)), down(static_cast<std::size_t>(h));
    for (int x = 0; x < w; ++x)
        along[std::size_t(x)] = std::polar(1.0, -kTwoPi * SignedFrequency(x, w) * dx / w);
    for (int y = 0; y < h; ++y)
        down[std::size_t(y)] = std::polar(1.0, -kTwoPi * SignedFrequency(y, h) * dy / h);
    ParallelRows(
        h, w,
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                for (int x = 0; x < w; ++x)
                    spectrum[y][x] *= along[std::size_t(x)] * down[std::size_t(y)];
        },
        threads);
    return RealInverse(spectrum, threads, 1.0, ProgressPart(progress, 50, 100));
}

Array2D<float> Brightness(const Array2D<float>& red, const Array2D<float>& green,
                          const Array2D<float>& blue)
{
    const int w = red.width, h = red.height;
    if (green.width != w || green.height != h || blue.width != w || blue.height != h)
        throw std::invalid_argument("the colour channels differ in size");
    Array2D<float> y;
    y.ResizeForOverwrite(w, h);
    ParallelRows(h, w, [&](int begin, int end) {
        for (int r = begin; r < end; ++r)
            for (int x = 0; x < w; ++x)
                y[r][x] = 0.299f * red[r][x] + 0.587f * green[r][x] + 0.114f * blue[r][x];
    });
    return y;
}
