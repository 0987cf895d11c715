/*
 * Checks the radial and angular power profiles of centred spectra and the power-law slope fitted
 * to them. The main reference is Brute, which classifies each sample with slow whole-number and
 * long double arithmetic; ExpectSameBins holds the computed profile against it, and SameBits
 * compares a run on one thread with a run on four. Other tests build pictures whose answer is
 * known beforehand, from energy conservation, a chosen power law or a single cosine, and pass them
 * through SpectrumOf. The fit is also tried on a profile filled in by hand, and integer and empty
 * images come last.
 */
#include "stats/SpectrumProfile.h"

#include "base/ThreadPool.h"
#include "fft/transform2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;

template <class K> std::unique_ptr<K> RandomSpectrum(int w, int h, unsigned seed)
{
    auto image = std::make_unique<K>();
    image->Resize(w, h);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> part(-3.0f, 3.0f);
    for (auto& layer : image->layer)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) layer[y][x] = ComplexFlt(part(rng), part(rng));
    return image;
}

// The definitions, sample by sample. The radial bin is the integer i with
// i - 1/2 <= r max(W, H) < i + 1/2, decided on whole numbers; directions
// within a hair of a whole degree are that degree.
struct Reference {
    std::vector<long long> radialCount, angularCount;
    std::vector<std::vector<long double>> radialSum, angularSum;  // [bin][channel]
};

// Squares the inequality and multiplies it by 4 w^2 h^2, so no rounding can shift a sample that
// lies on a half bin. For 6 x 4 with dx = 0 and dy = 1, fourT2 is 4 * 36 * 36 = 5184; it passes 1
// * 576, then equals 9 * 576 = 5184, and since equality moves on, the result is bin 2.
int ReferenceRadialBin(long long dx, long long dy, long long w, long long h)
{
    const long long m = std::max(w, h);
    const long long fourT2 = 4 * m * m * (dx * dx * h * h + dy * dy * w * w);
    int i = 0;
    while (fourT2 >= (2LL * i + 1) * (2LL * i + 1) * w * w * h * h) ++i;
    return i;
}

// Rounding in atan2 could put a 45 degree diagonal a hair below 45, and the floor in Brute would
// then count it one bin too low; snapping to the whole degree prevents that.
long double ReferenceDirection(long double fx, long double fy)
{
    long double d = std::atan2(fy, fx) * 180.0L / kPi;
    if (std::fabs(d - std::round(d)) < 1e-9L) d = std::round(d);
    return d;
}

// Radial bins obey the direction range but not the radius limits; angular bins obey the radius
// limits but not the direction range. Zero frequency has no direction, so it passes any wedge and
// never enters an angular bin. radialBins has to be large enough to include the corner's bin.
Reference Brute(const Image& image, const ProfileOptions& options, int radialBins)
{
    const int w = image.Width(), h = image.Height(), channels = image.channels;
    Reference ref;
    ref.radialCount.assign(std::size_t(radialBins), 0);
    ref.angularCount.assign(180, 0);
    ref.radialSum.assign(std::size_t(radialBins), std::vector<long double>(3, 0.0L));
    ref.angularSum.assign(180, std::vector<long double>(3, 0.0L));
    VisitImage(&image, [&](const auto& kind) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const long long dx = x - w / 2, dy = y - h / 2;
                const long double fx = (long double)(dx) / w, fy = (long double)(dy) / h;
                const long double r = std::sqrt(fx * fx + fy * fy);
                long double p[3] = {};
                for (int c = 0; c < channels; ++c)
                    p[c] = std::norm(std::complex<long double>(kind.layer[c][y][x]));
                const bool zero = dx == 0 && dy == 0;
                const long double d = zero ? 0.0L : ReferenceDirection(fx, fy);
                bool kept = true;
                if (options.direction && !zero) {
                    // A wedge also takes in the opposite direction, so the difference is folded
                    // into 0 to 90. With d = -170 and an angle of 30, 200 becomes 20 and is just
                    // kept at a half width of 20.
                    long double off =
                        std::fmod(std::fabs(d - options.direction->angleDegrees), 180.0L);
                    if (off > 90) off = 180 - off;
                    kept = off <= options.direction->halfWidthDegrees;
                }
                if (kept) {
                    const int i = ReferenceRadialBin(dx, dy, w, h);
                    ++ref.radialCount[std::size_t(i)];
                    for (int c = 0; c < channels; ++c)
                        ref.radialSum[std::size_t(i)][std::size_t(c)] += p[c];
                }
                // Compared as the doubles the user typed: r = 0.3 is 78/260 on
                // a 260-row spectrum, whose double is that of 0.3.
                if (zero || double(r) < options.minRadius || double(r) > options.maxRadius)
                    continue;
                // Adding 180 before the remainder folds opposite directions together: -141.34
                // gives 38.66 and so bin 38, and both 180 and 0 give bin 0.
                const int j = int(std::floor(std::fmod(d + 180.0L, 180.0L)));
                ++ref.angularCount[std::size_t(j)];
                for (int c = 0; c < channels; ++c)
                    ref.angularSum[std::size_t(j)][std::size_t(c)] += p[c];
            }
    });
    return ref;
}

void ExpectSameBins(const std::vector<ProfileBin>& bins, const std::vector<long long>& count,
                    const std::vector<std::vector<long double>>& sum, int channels)
{
    ASSERT_EQ(bins.size(), count.size());
    for (std::size_t i = 0; i < bins.size(); ++i) {
        EXPECT_EQ(bins[i].count, count[i]) << "bin " << i;
        for (int c = 0; c < channels; ++c)
            EXPECT_NEAR(bins[i].powerSum[std::size_t(c)], double(sum[i][std::size_t(c)]),
                        1e-12 * (1.0 + double(sum[i][std::size_t(c)])))
                << "bin " << i << " channel " << c;
    }
}

// Sums are compared as bits, so that even a last-digit difference from adding in another order on
// several threads would show. Positions are left out.
bool SameBits(const std::vector<ProfileBin>& a, const std::vector<ProfileBin>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].count != b[i].count ||
            std::memcmp(a[i].powerSum.data(), b[i].powerSum.data(), sizeof(double) * 3) != 0)
            return false;
    return true;
}

// The centred unitary spectrum of a real picture given as rows of samples.
std::unique_ptr<CmplxImage> SpectrumOf(const Array2D<float>& picture)
{
    Array2D<ComplexFlt> in(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) in[y][x] = ComplexFlt(picture[y][x], 0.0f);
    auto spectrum = std::make_unique<CmplxImage>();
    Transform2DOptions options;
    options.centred = true;
    ForwardTransform2D(options, in, spectrum->layer[0]);
    spectrum->SelectAll();
    return spectrum;
}

}  // namespace

TEST(SpectrumProfile, BinsFollowTheDefinitionsOnEveryShape)
{
    struct Case {
        int w, h;
    };
    // Odd, even and non-square; 6 x 4 and 9 x 6 put samples exactly on half
    // bins (r * 6 = 1.5 at one row from zero frequency), 1 x 1 is zero frequency alone.
    const Case sizes[] = {{7, 5}, {8, 6}, {6, 4}, {9, 6}, {5, 12}, {16, 16}, {1, 1}, {301, 260}};
    ProfileOptions whole;
    ProfileOptions wedge;
    wedge.direction = DirectionRange{30.0, 20.0};
    wedge.minRadius = 0.1;
    wedge.maxRadius = 0.3;
    ProfileOptions wideRing;
    wideRing.direction = DirectionRange{-100.0, 45.0};
    wideRing.maxRadius = 1.0;
    for (const Case& s : sizes)
        for (const ProfileOptions* options : {&whole, &wedge, &wideRing}) {
            SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
            const auto spectrum = RandomSpectrum<Cmplx3chImage>(s.w, s.h, unsigned(s.w * 31 + s.h));
            ProfileOptions one = *options, many = *options;
            one.threads = 1;
            many.threads = 4;
            const SpectrumProfile a = ComputeSpectrumProfile(*spectrum, one);
            const SpectrumProfile b = ComputeSpectrumProfile(*spectrum, many);
            const int m = std::max(s.w, s.h);
            // The corner's bin is the last.
            const int last = ReferenceRadialBin(-(s.w / 2), -(s.h / 2), s.w, s.h);
            const Reference ref = Brute(*spectrum, *options, last + 1);
            ExpectSameBins(a.radial, ref.radialCount, ref.radialSum, 3);
            ExpectSameBins(a.angular, ref.angularCount, ref.angularSum, 3);
            EXPECT_TRUE(SameBits(a.radial, b.radial));
            EXPECT_TRUE(SameBits(a.angular, b.angular));
            for (std::size_t i = 0; i < a.radial.size(); ++i) {
                EXPECT_DOUBLE_EQ(a.radial[i].position, double(i) / m);
                // Written in whole numbers to keep the limit exact: with m = 8, bin 4 lies at 0.5
                // and is not beyond Nyquist, while bin 5 is.
                EXPECT_EQ(a.radial[i].beyondNyquist, 2 * int(i) > m);
            }
            EXPECT_DOUBLE_EQ(a.BinWidth(), 1.0 / m);
            EXPECT_EQ(a.angular[37].position, 37.0);
        }
}

TEST(SpectrumProfile, PowerAddsUpToThePicturesEnergy)
{
    // Int pictures of three channels, transformed each on its own.
    const int w = 23, h = 17;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> level(0, 255);
    Cmplx3chImage spectrum;
    double energy[3] = {};
    for (int c = 0; c < 3; ++c) {
        Array2D<float> picture(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                picture[y][x] = float(level(rng));
                // A unitary transform keeps the sum of squares, so each channel's total power must
                // equal this energy; the tolerance of 1e-5 leaves room for single-precision
                // samples.
                energy[c] += double(picture[y][x]) * picture[y][x];
            }
        spectrum.layer[c].Swap(SpectrumOf(picture)->layer[0]);
    }
    ProfileOptions options;
    options.maxRadius = 1.0;  // the corners too
    const SpectrumProfile profile = ComputeSpectrumProfile(spectrum, options);
    for (int c = 0; c < 3; ++c) {
        double radial = 0.0, angular = 0.0;
        for (const ProfileBin& bin : profile.radial) radial += bin.powerSum[std::size_t(c)];
        for (const ProfileBin& bin : profile.angular) angular += bin.powerSum[std::size_t(c)];
        EXPECT_NEAR(radial, energy[c], 1e-5 * energy[c]);
        // Everything but zero frequency has a direction.
        EXPECT_NEAR(angular + profile.radial[0].powerSum[std::size_t(c)], energy[c],
                    1e-5 * energy[c]);
        EXPECT_EQ(profile.radial[0].count, 1);
    }
}

TEST(SpectrumProfile, SlopeOfAPowerLawPictureComesBack)
{
    for (double beta : {2.0, 3.0}) {
        SCOPED_TRACE(beta);
        // A real picture whose spectrum falls off as r^(-beta/2) with random
        // phases: the real part of its inverse transform.
        const int n = 256;
        Array2D<ComplexFlt> spectrum(n, n);
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> phase(0.0, 2.0 * double(kPi));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double r = std::hypot(double(x - n / 2), double(y - n / 2)) / n;
                // Power is amplitude squared, so r^(-beta / 2) here gives power r^-beta. Zero
                // frequency would be infinite and is set to 0.
                const double a = r > 0 ? std::pow(r, -beta / 2) : 0.0;
                spectrum[y][x] = ComplexFlt(std::polar(a, phase(rng)));
            }
        Array2D<ComplexFlt> back;
        Transform2DOptions options;
        options.centred = true;
        InverseTransform2D(options, spectrum, back);
        // Keeping only the real part averages each spectrum sample with the conjugate of its
        // opposite. Under random phases this scatters the power of single samples but not its
        // trend with r, which the fit recovers from bins that hold many samples.
        Array2D<float> picture(n, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) picture[y][x] = back[y][x].real();

        const SpectrumProfile profile = ComputeSpectrumProfile(*SpectrumOf(picture), {});
        // At 256 samples the limits 0.02 and 0.45 take in bins 6 to 115. Lower bins hold few
        // samples and scatter more, and the upper limit stops short of Nyquist at bin 128.
        const SlopeFit fit = FitSpectralSlope(profile, 0, 0.02, 0.45);
        ASSERT_TRUE(fit.Valid());
        EXPECT_NEAR(fit.beta, beta, 0.05);
        EXPECT_GT(fit.stdError, 0.0);
        EXPECT_LT(fit.stdError, 0.05);
    }
}

TEST(SpectrumProfile, FitNeedsTwoBinsAndAThirdForItsError)
{
    SpectrumProfile profile;
    profile.width = profile.height = 8;
    profile.channels = 1;
    // Zero frequency, then P = r^-2 exactly, then an empty bin.
    for (int i = 0; i < 5; ++i) {
        ProfileBin bin;
        bin.position = i / 8.0;
        bin.count = i == 4 ? 0 : 1;
        bin.powerSum[0] = i == 0 ? 5.0 : std::pow(bin.position, -2.0);
        profile.radial.push_back(bin);
    }
    // The bins lie at 0, 1/8, 1/4, 3/8 and 1/2. Up to 0.125 only bin 1 is usable, since r = 0 has
    // no place on a falling power law, and one point fixes no slope; 0.25 adds bin 2.
    EXPECT_FALSE(FitSpectralSlope(profile, 0, 0.0, 0.125).Valid());
    const SlopeFit two = FitSpectralSlope(profile, 0, 0.0, 0.25);
    EXPECT_EQ(two.bins, 2);
    EXPECT_NEAR(two.beta, 2.0, 1e-12);
    // Two points fix a line exactly and leave no scatter to estimate an error from, hence NaN and
    // not 0.
    EXPECT_TRUE(std::isnan(two.stdError));
    const SlopeFit all = FitSpectralSlope(profile, 0, 0.0, 1.0);
    EXPECT_EQ(all.bins, 3);
    EXPECT_NEAR(all.beta, 2.0, 1e-12);
    EXPECT_NEAR(all.stdError, 0.0, 1e-12);
    // The line drawn through the bins lies on them and between them.
    EXPECT_NEAR(all.PowerAt(0.3), std::pow(0.3, -2.0), 1e-9);
}

TEST(SpectrumProfile, OneCosineLandsInItsRadialAndAngularBin)
{
    // Five cycles across and three down of a 64 x 48 picture: f = (5/64, 3/48),
    // r * 64 = 6.40, direction 38.66 degrees below the horizontal (fy down).
    const int w = 64, h = 48;
    Array2D<float> picture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture[y][x] = float(std::cos(2 * double(kPi) * (5.0 * x / w + 3.0 * y / h)));
    const auto spectrum = SpectrumOf(picture);
    // cos^2 averages 1/2 over whole periods, so the picture's energy is 64 * 48 / 2 = 1536. The
    // transform puts half of it at f and half at -f, and both fall in radial bin 6 (6.40 rounds to
    // 6) and angular bin 38.
    const double energy = w * h / 2.0;

    struct Case {
        std::optional<DirectionRange> direction;
        double inBin6;
    };
    const Case cases[] = {{std::nullopt, energy},
                          {DirectionRange{38.66, 0.1}, energy},
                          {DirectionRange{-141.34, 0.1}, energy},  // the direction of -f
                          {DirectionRange{128.66, 40.0}, 0.0}};
    for (const Case& c : cases) {
        ProfileOptions options;
        options.direction = c.direction;
        const SpectrumProfile profile = ComputeSpectrumProfile(*spectrum, options);
        for (std::size_t i = 0; i < profile.radial.size(); ++i)
            EXPECT_NEAR(profile.radial[i].powerSum[0], i == 6 ? c.inBin6 : 0.0, 1e-3)
                << "bin " << i;
        // The last wedge spans 88.66 to 168.66 degrees and misses both peaks, which empties radial
        // bin 6. Angular bin 38 still holds the full energy, because the direction range does not
        // apply to angular bins.
        for (std::size_t j = 0; j < profile.angular.size(); ++j)
            EXPECT_NEAR(profile.angular[j].powerSum[0], j == 38 ? energy : 0.0, 1e-3)
                << "bin " << j;
    }
}

TEST(SpectrumProfile, RefusesImagesThatAreNotSpectra)
{
    IntImage picture;
    picture.Resize(4, 4);
    EXPECT_THROW(ComputeSpectrumProfile(picture, {}), std::invalid_argument);
    // An empty image of the right type is not an error: it gives a profile without bins, whereas
    // the integer picture above makes the call throw.
    CmplxImage empty;
    const SpectrumProfile none = ComputeSpectrumProfile(empty, {});
    EXPECT_TRUE(none.radial.empty());
    EXPECT_TRUE(none.angular.empty());
}
