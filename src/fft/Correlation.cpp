#include "fft/Correlation.h"

#include "base/ThreadPool.h"
#include "fft/RealTransforms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

struct RegionMoments {
    double mean = 0.0;
    double energy = 0.0;  // Σ (value − mean)²
};

// Mean and energy of the top-left width × height region, in double, the
// rows added in order whatever the thread count.
RegionMoments MomentsOf(const Array2D<float>& image, int width, int height, int threads)
{
    std::vector<double> sums(static_cast<std::size_t>(height)),
        squares(static_cast<std::size_t>(height));
    ParallelRows(
        height, width,
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                double s = 0.0;
                for (int x = 0; x < width; ++x) s += image[y][x];
                sums[std::size_t(y)] = s;
            }
        },
        threads);
    double total = 0.0;
    for (double s : sums) total += s;
    const double mean = total / (double(width) * double(height));
    ParallelRows(
        height, width,
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                double s = 0.0;
                for (int x = 0; x < width; ++x) {
                    const double d = image[y][x] - mean;
                    s += d * d;
                }
                squares[std::size_t(y)] = s;
            }
        },
        threads);
    RegionMoments moments;
    moments.mean = mean;
    for (double s : squares) moments.energy += s;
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
Array2D<float> Centred(const Array2D<float>& surface)
{
    const int w = surface.width, h = surface.height, cx = w / 2, cy = h / 2;
    Array2D<float> out;
    out.ResizeForOverwrite(w, h);
    for (int y = 0; y < h; ++y) {
        float* row = out[(y + cy) % h];
        std::memcpy(row + cx, surface[y], sizeof(float) * std::size_t(w - cx));
        std::memcpy(row, surface[y] + (w - cx), sizeof(float) * std::size_t(cx));
    }
    return out;
}

struct WholePeak {
    int x = 0, y = 0;
};

// The highest sample (the first in row order among equals).
WholePeak HighestSample(const Array2D<float>& surface, int threads)
{
    std::vector<int> best(std::size_t(surface.height));
    ParallelRows(
        surface.height, surface.width,
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const float* row = surface[y];
                best[std::size_t(y)] = int(std::max_element(row, row + surface.width) - row);
            }
        },
        threads);
    WholePeak peak;
    for (int y = 0; y < surface.height; ++y)
        if (surface[y][best[std::size_t(y)]] > surface[peak.y][peak.x])
            peak = {best[std::size_t(y)], y};
    return peak;
}

// Where a parabola through the peak sample and its two neighbours along one
// axis has its top, relative to the peak: the starting point of the search.
double ParabolaTop(double before, double at, double after)
{
    const double curvature = before - 2.0 * at + after;
    if (!(curvature < 0.0)) return 0.0;
    return std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
}

// The band-limited surface through the samples and its first and second
// derivatives at a point between them.
struct SurfaceTaylor {
    double value = 0, du = 0, dv = 0, duu = 0, dvv = 0, duv = 0;
};

std::vector<double> SignedFrequencies(int n)
{
    std::vector<double> f(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) f[std::size_t(k)] = SignedFrequency(k, n);
    return f;
}

// The weight of each frequency in the surface between samples: the Nyquist
// frequency of an even extent has no sign, so no direction to move the
// surface in, and a shift between samples leaves it nothing but a
// stretched cosine. It is left out there.
std::vector<double> InterpolationWeights(int n)
{
    std::vector<double> weight(static_cast<std::size_t>(n), 1.0);
    if (n % 2 == 0) weight[std::size_t(n / 2)] = 0.0;
    return weight;
}

// surface(u, v) = scale · Re Σ_k R(k) exp(2πi (kx u / W + ky v / H)), the
// sums over kx of each row taken first, then the rows in order.
SurfaceTaylor EvaluateSurface(const Array2D<ComplexFlt>& power, double scale, double u, double v,
                              int threads)
{
    const int w = power.width, h = power.height;
    const std::vector<double> fx = SignedFrequencies(w), fy = SignedFrequencies(h);
    const std::vector<double> wx = InterpolationWeights(w), wy = InterpolationWeights(h);
    std::vector<double> cu(static_cast<std::size_t>(w)), su(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) {
        cu[std::size_t(x)] = wx[std::size_t(x)] * std::cos(kTwoPi * fx[std::size_t(x)] * u / w);
        su[std::size_t(x)] = wx[std::size_t(x)] * std::sin(kTwoPi * fx[std::size_t(x)] * u / w);
    }
    std::vector<SurfaceTaylor> rows(static_cast<std::size_t>(h));
    const double a = kTwoPi / w, b = kTwoPi / h;
    ParallelRows(
        h, 4 * w,
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                double r0 = 0, i0 = 0, r1 = 0, i1 = 0, r2 = 0, i2 = 0;
                const ComplexFlt* row = power[y];
                for (int x = 0; x < w; ++x) {
                    const double re = row[x].real(), im = row[x].imag();
                    const double c = cu[std::size_t(x)], s = su[std::size_t(x)],
                                 f = fx[std::size_t(x)];
                    const double pr = re * c - im * s, pi = re * s + im * c;
                    r0 += pr, i0 += pi;
                    r1 += f * pr, i1 += f * pi;
                    r2 += f * f * pr, i2 += f * f * pi;
                }
                const double g = fy[std::size_t(y)], phase = kTwoPi * g * v / h;
                const double c = wy[std::size_t(y)] * std::cos(phase);
                const double s = wy[std::size_t(y)] * std::sin(phase);
                // Re and Im of exp(i·phase) times each row sum.
                const double re0 = c * r0 - s * i0, im0 = s * r0 + c * i0;
                const double re1 = c * r1 - s * i1, im1 = s * r1 + c * i1;
                const double re2 = c * r2 - s * i2;
                SurfaceTaylor& t = rows[std::size_t(y)];
                t.value = re0;
                t.du = -a * im1;
                t.dv = -b * g * im0;
                t.duu = -a * a * re2;
                t.dvv = -b * b * g * g * re0;
                t.duv = -a * b * g * re1;
            }
        },
        threads);
    SurfaceTaylor sum;
    for (const SurfaceTaylor& t : rows) {
        sum.value += t.value, sum.du += t.du, sum.dv += t.dv;
        sum.duu += t.duu, sum.dvv += t.dvv, sum.duv += t.duv;
    }
    for (double* p : {&sum.value, &sum.du, &sum.dv, &sum.duu, &sum.dvv, &sum.duv}) *p *= scale;
    return sum;
}

// One Newton step towards the top, along the axes where the surface curves
// down (an axis one sample long has no curvature and keeps its place).
void NewtonStep(const SurfaceTaylor& t, double& du, double& dv)
{
    const double det = t.duu * t.dvv - t.duv * t.duv;
    du = dv = 0.0;
    if (t.duu < 0.0 && t.dvv < 0.0 && det > 0.0) {
        du = (-t.dvv * t.du + t.duv * t.dv) / det;
        dv = (t.duv * t.du - t.duu * t.dv) / det;
    } else {
        if (t.duu < 0.0) du = -t.du / t.duu;
        if (t.dvv < 0.0) dv = -t.dv / t.dvv;
    }
    du = std::clamp(du, -0.5, 0.5);
    dv = std::clamp(dv, -0.5, 0.5);
}

struct RefinedPeak {
    double u = 0, v = 0, value = 0;
};

// The top of the band-limited surface near the highest sample: exact to the
// arithmetic's precision wherever the surface is smooth there, which a
// sampled upsampling reaches only at its grid's spacing. Each step costs one
// pass over the spectrum.
RefinedPeak RefinePeak(const Array2D<ComplexFlt>& power, double scale,
                       const Array2D<float>& samples, WholePeak whole, int threads)
{
    const int w = samples.width, h = samples.height;
    const auto at = [&](int x, int y) { return double(samples[(y + h) % h][(x + w) % w]); };
    const double top = at(whole.x, whole.y);
    double u = whole.x, v = whole.y;
    if (w >= 3) u += ParabolaTop(at(whole.x - 1, whole.y), top, at(whole.x + 1, whole.y));
    if (h >= 3) v += ParabolaTop(at(whole.x, whole.y - 1), top, at(whole.x, whole.y + 1));
    SurfaceTaylor t = EvaluateSurface(power, scale, u, v, threads);
    for (int step = 0; step < kRefinementSteps; ++step) {
        double du = 0, dv = 0;
        NewtonStep(t, du, dv);
        u = std::clamp(u + du, whole.x - 1.0, whole.x + 1.0);
        v = std::clamp(v + dv, whole.y - 1.0, whole.y + 1.0);
        t = EvaluateSurface(power, scale, u, v, threads);
        if (std::abs(du) < kRefinementDone && std::abs(dv) < kRefinementDone) break;
    }
    if (!(t.value >= top)) return {double(whole.x), double(whole.y), top};
    return {u, v, t.value};
}

// A position on the uncentred surface as a signed shift.
double SignedShift(double position, int n)
{
    return position >= (n + 1) / 2 ? position - n : position;
}

enum class CorrelationKind { Plain, Phase };

CorrelationResult Correlate(const Array2D<float>& a, const Array2D<float>& b,
                            const CorrelationOptions& options, CorrelationKind kind)
{
    RefuseEmpty(a);
    RefuseEmpty(b);
    const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    const int threads = options.threads;
    const RegionMoments ma = MomentsOf(a, w, h, threads), mb = MomentsOf(b, w, h, threads);
    RefuseFlat(ma);
    RefuseFlat(mb);
    Array2D<ComplexFlt> power;
    TransformPair(a, ma.mean, b, mb.mean, w, h, threads, power);
    const double count = double(w) * double(h), norms = std::sqrt(ma.energy * mb.energy);
    std::vector<double> magnitudes;
    double surfaceScale = std::sqrt(count) / norms;
    if (kind == CorrelationKind::Plain) {
        CombinePair(power, threads, magnitudes,
                    [](ComplexFlt fa, ComplexFlt fb, double&) { return std::conj(fa) * fb; });
    } else {
        const float floor = float(kPhaseRegulariser * norms / count);
        CombinePair(power, threads, magnitudes, [floor](ComplexFlt fa, ComplexFlt fb, double& sum) {
            const ComplexFlt p = std::conj(fa) * fb;
            const float m = std::abs(p);
            const float unit = m / (m + floor);
            sum += unit;
            return p * (1.0f / (m + floor));
        });
        // Each pair but the self-conjugate ones added one of its two members.
        double total = 0.0;
        for (double s : magnitudes) total += 2.0 * s;
        if (!(total > 0.0)) throw std::invalid_argument("the pictures have no frequency in common");
        surfaceScale = std::sqrt(count) / total;
    }
    power[0][0] = 0.0f;
    const Array2D<float> samples = RealInverse(power, threads, surfaceScale);
    const WholePeak whole = HighestSample(samples, threads);
    const RefinedPeak peak =
        RefinePeak(power, surfaceScale / std::sqrt(count), samples, whole, threads);
    CorrelationResult result;
    result.dx = SignedShift(peak.u, w);
    result.dy = SignedShift(peak.v, h);
    result.peak = peak.value;
    result.width = w;
    result.height = h;
    if (options.keepSurface) result.surface = Centred(samples);
    return result;
}
}  // namespace

Array2D<float> AutoCorrelation(const Array2D<float>& image, int threads)
{
    RefuseEmpty(image);
    const RegionMoments moments = MomentsOf(image, image.width, image.height, threads);
    RefuseFlat(moments);
    Array2D<ComplexFlt> spectrum = RealSpectrum(image, threads, moments.mean);
    ParallelRows(
        spectrum.height, spectrum.width,
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                for (int x = 0; x < spectrum.width; ++x) spectrum[y][x] = std::norm(spectrum[y][x]);
        },
        threads);
    // The inverse at zero shift is the energy over the square root of the count.
    const double zeroShift = moments.energy / std::sqrt(double(image.width) * double(image.height));
    return Centred(RealInverse(spectrum, threads, 1.0 / zeroShift));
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

Array2D<float> Shift(const Array2D<float>& image, double dx, double dy, int threads)
{
    if (image.Empty()) return {};
    Array2D<ComplexFlt> spectrum = RealSpectrum(image, threads);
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
    return RealInverse(spectrum, threads);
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
