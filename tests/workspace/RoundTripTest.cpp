// The report of an inverse transform: energies on both sides of the
// transform, and the difference from the picture the spectrum came from.
#include "base/ThreadPool.h"
#include "support/PatternPicture.h"
#include "workspace/Workspace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace {

// The working image's channels (one or three).
std::vector<Array2D<int>> Channels(const Workspace& ws)
{
    std::vector<Array2D<int>> channels;
    if (const auto* three = ImageCast<Int3chImage>(ws.WorkImage()))
        for (const auto& layer : three->layer) channels.push_back(layer);
    else if (const auto* one = ImageCast<IntImage>(ws.WorkImage()))
        channels.push_back(one->layer[0]);
    return channels;
}

// Largest and RMS difference of `result` from `region` of `original`,
// counted here the plain way.
void Differences(const std::vector<Array2D<int>>& result, const std::vector<Array2D<int>>& original,
                 const Rect& region, double& largest, double& rms)
{
    double sum = 0.0, n = 0.0;
    largest = 0.0;
    for (std::size_t c = 0; c < result.size(); ++c)
        for (int y = 0; y < region.Height(); ++y)
            for (int x = 0; x < region.Width(); ++x) {
                const double d = result[c][y][x] - original[c][region.top + y][region.left + x];
                largest = std::max(largest, std::fabs(d));
                sum += d * d;
                n += 1;
            }
    rms = std::sqrt(sum / n);
}
}  // namespace

TEST(RoundTrip, DifferenceFromTheOriginalRegion)
{
    const struct Case {
        const char* name;
        bool grey;
        Rect region;
        WindowChoice forwardWindow;
        WindowChoice inverseWindow;
        Detrend detrend = Detrend::None;
    } cases[] = {
        {"whole colour picture",
         false,
         {0, 0, 20, 16},
         WindowFunction::Rectangular,
         WindowFunction::Rectangular},
        {"part of it",
         false,
         {3, 5, 3 + 11, 5 + 9},
         WindowFunction::Rectangular,
         WindowFunction::Rectangular},
        {"grey part",
         true,
         {1, 2, 1 + 16, 2 + 7},
         WindowFunction::Rectangular,
         WindowFunction::Rectangular},
        // Hamming weights put back and divided out: off by a rounding here and there.
        {"hamming both ways",
         false,
         {2, 0, 2 + 12, 0 + 16},
         WindowFunction::Hamming,
         WindowFunction::Hamming},
        {"grey, hamming both ways",
         true,
         {0, 0, 20, 16},
         WindowFunction::Hamming,
         WindowFunction::Hamming},
        // The weights left in: a real, measurable difference.
        {"hamming left in",
         false,
         {0, 0, 20, 16},
         WindowFunction::Hamming,
         WindowFunction::Rectangular},
        {"grey, hamming left in",
         true,
         {4, 4, 4 + 13, 4 + 10},
         WindowFunction::Hamming,
         WindowFunction::Rectangular},
        // The plane comes back; the weighted result less it keeps the energy.
        {"hamming both ways, plane taken away",
         false,
         {2, 0, 2 + 12, 0 + 16},
         WindowFunction::Hamming,
         WindowFunction::Hamming,
         Detrend::Plane},
        {"gentle kaiser both ways",
         false,
         {2, 0, 2 + 12, 0 + 16},
         {WindowFunction::Kaiser, 2.5},
         {WindowFunction::Kaiser, 2.5}},
        // Zero at the border: the inverse cannot divide it out and says so.
        {"hann asked to be divided out",
         false,
         {0, 0, 20, 16},
         WindowFunction::Hann,
         WindowFunction::Hann},
        {"grey, steep kaiser asked to be divided out",
         true,
         {4, 4, 4 + 13, 4 + 10},
         {WindowFunction::Kaiser, 8.6},
         {WindowFunction::Kaiser, 8.6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        PutPicture(ws, 20, 16);
        if (c.grey) {
            ASSERT_TRUE(ws.ToGrey());
        }
        const std::vector<Array2D<int>> original = Channels(ws);
        ASSERT_TRUE(ws.Forward(c.region, c.forwardWindow, c.detrend));
        SpectrumFilter settings = ws.Filter();
        settings.window = c.inverseWindow;
        ASSERT_TRUE(ws.Inverse(settings));

        const std::vector<Array2D<int>> result = Channels(ws);
        ASSERT_EQ(result[0].width, c.region.Width());
        double largest = 0, rms = 0;
        Differences(result, original, c.region, largest, rms);
        ASSERT_TRUE(ws.LastRoundTrip());
        const RoundTripReport& report = *ws.LastRoundTrip();
        ASSERT_TRUE(report.hasDifference);
        EXPECT_EQ(report.maxDifference, largest);
        EXPECT_NEAR(report.rmsDifference, rms, 1e-12);
        const bool kept = !WindowDividesOut(c.inverseWindow, c.region.Width(), c.region.Height());
        if (c.forwardWindow == WindowFunction::Rectangular) {
            EXPECT_EQ(report.maxDifference, 0.0);
            EXPECT_EQ(report.rmsDifference, 0.0);
        } else if (c.inverseWindow == WindowFunction::Rectangular || kept) {
            EXPECT_GT(report.maxDifference, 10.0);
        } else {
            EXPECT_LE(report.maxDifference, 1.0);
        }
        double energy = 0.0;
        for (const auto& channel : result) energy += SampleEnergy(channel);
        EXPECT_EQ(report.resultEnergy, energy);
        const std::string text = RoundTripText(report);
        EXPECT_NE(text.find("from the original: max"), std::string::npos) << text;

        // With the window divided out, the result weighted again carries the
        // spectrum's energy (up to each sample's rounding, at most |v| + 1/4
        // per sample before the weight), the bare result far more.
        const bool divided = c.inverseWindow != WindowFunction::Rectangular && !kept;
        EXPECT_EQ(report.weighted, divided);
        EXPECT_EQ(report.windowKept, kept);
        EXPECT_EQ(text.rfind("window not divided out: its weight falls below 0.05 at the "
                             "border; Energy: ",
                             0) == 0,
                  kept)
            << text;
        EXPECT_EQ(text.find("spectrum of the weighted picture") != std::string::npos, divided)
            << text;
        if (!divided) continue;
        double bound = 1e-6 * report.spectrumEnergy;
        for (const auto& channel : result)
            for (int y = 0; y < channel.height; ++y)
                for (int x = 0; x < channel.width; ++x) bound += std::abs(channel[y][x]) + 0.25;
        EXPECT_NEAR(report.weightedResultEnergy, report.spectrumEnergy, bound);
        EXPECT_GT(report.resultEnergy, 2 * report.spectrumEnergy);
        EXPECT_NE(text.find(", weighted result "), std::string::npos) << text;
    }
}

// The transforms are unitary: the spectrum after the equalizer carries the
// energy of the result, up to the rounding of each sample to an integer
// (|v^2 - (v + e)^2| <= |v| + 1/4 for |e| <= 1/2). The directional rule
// runs on odd sides: with an even side it gains the Nyquist row (or column)
// unevenly on the two sides of its centre, so part of the energy moves into
// imaginary parts, which the integer result does not keep.
TEST(RoundTrip, SpectrumAndResultEnergiesAgreeForAnyGains)
{
    const struct Case {
        EqualizerMode mode;
        double angle;
        double gains[kBandCount];
        bool channelOn[3];
        int width, height;
    } cases[] = {
        {EqualizerMode::Omni, 0, {1, 1, 1, 1, 1, 1, 1}, {true, true, true}, 23, 18},
        {EqualizerMode::Omni, 0, {3, 0.5, 2, 0.25, 1.5, 0, 16}, {true, true, true}, 23, 18},
        // Whole chunks of a row left of, across and right of zero frequency.
        {EqualizerMode::Omni, 0, {3, 0.5, 2, 0.25, 1.5, 0, 16}, {true, false, true}, 45, 18},
        {EqualizerMode::Directional, 30, {0, 2, 4, 8, 16, 8, 4}, {true, false, true}, 23, 17},
        {EqualizerMode::Directional, 90, {16, 16, 16, 16, 16, 16, 16}, {false, true, false}, 9, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        Workspace ws;
        PutPicture(ws, c.width, c.height);
        ASSERT_TRUE(ws.Forward(Rect{0, 0, c.width, c.height}, WindowFunction::Rectangular));
        SpectrumFilter settings;
        settings.equalizer.mode = c.mode;
        settings.equalizer.directionAngle = c.angle;
        for (int k = 0; k < kBandCount; ++k) settings.equalizer.bandGain[k] = c.gains[k];
        for (int ch = 0; ch < 3; ++ch) settings.channelOn[ch] = c.channelOn[ch];
        ASSERT_TRUE(ws.Inverse(settings));
        double bound = 1e-6 * ws.LastRoundTrip()->resultEnergy;  // float arithmetic
        for (const auto& channel : Channels(ws))
            for (int y = 0; y < channel.height; ++y)
                for (int x = 0; x < channel.width; ++x) bound += std::abs(channel[y][x]) + 0.25;
        const RoundTripReport& report = *ws.LastRoundTrip();
        EXPECT_GT(report.resultEnergy, 0.0);
        EXPECT_NEAR(report.spectrumEnergy, report.resultEnergy, bound);
        // The spectrum's energy is that of each channel as it went into the
        // transform, summed the plain way, to the last bit.
        const auto* spectrum = ImageCast<Cmplx3chImage>(ws.FrequencyImage());
        ASSERT_TRUE(spectrum);
        double spectrumEnergy = 0.0;
        for (int ch = 0; ch < 3; ++ch) {
            Array2D<ComplexFlt> filtered = spectrum->layer[ch];
            if (c.channelOn[ch]) FilterSpectrum(settings.equalizer, filtered);
            spectrumEnergy += SpectrumEnergy(filtered);
        }
        EXPECT_EQ(report.spectrumEnergy, spectrumEnergy);
    }
}

TEST(RoundTrip, NoDifferenceUnlessTheSpectrumStillMatchesTheWorkingImage)
{
    SpectrumFilter filtering;
    filtering.equalizer.bandGain[6] = 0.5;
    SpectrumFilter allOff = filtering;  // gains that are not applied anywhere
    for (bool& on : allOff.channelOn) on = false;
    const struct Case {
        const char* name;
        std::function<void(Workspace&)> between;
        SpectrumFilter settings;
        bool hasDifference;
    } cases[] = {
        {"nothing in between", [](Workspace&) {}, SpectrumFilter{}, true},
        {"gains not 1", [](Workspace&) {}, filtering, false},
        {"gains not 1 on no channel", [](Workspace&) {}, allOff, true},
        {"new picture", [](Workspace& ws) { PutPicture(ws, 20, 16); }, SpectrumFilter{}, false},
        {"colour command", [](Workspace& ws) { ws.ToYCrCb(); }, SpectrumFilter{}, false},
        {"another inverse", [](Workspace& ws) { ws.Inverse(SpectrumFilter{}); }, SpectrumFilter{},
         false},
        {"spectrum presented anew",
         [](Workspace& ws) {
             ws.UseCmplx3chFrequency();
             ws.FinishFrequency("other");
         },
         SpectrumFilter{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        PutPicture(ws, 20, 16);
        ASSERT_TRUE(ws.Forward(Rect{0, 0, 20, 16}, WindowFunction::Rectangular));
        c.between(ws);
        ASSERT_TRUE(ws.Inverse(c.settings));
        const RoundTripReport& report = *ws.LastRoundTrip();
        EXPECT_EQ(report.hasDifference, c.hasDifference);
        if (c.hasDifference) {
            EXPECT_EQ(report.maxDifference, 0.0);
        }
        EXPECT_EQ(RoundTripText(report).find("original") != std::string::npos, c.hasDifference);
    }
}

// The sums of the report are exact, whatever their size, and so the same on
// any number of threads: a picture with samples near the ends of the int
// range, whose squares add up far beyond the 53 bits of a double, wide
// enough to be converted in several strips, compared in place (the whole
// picture) and with its originals set aside (a part of it).
TEST(RoundTrip, SumsAreExactOnAnyNumberOfThreads)
{
    const int w = 300, h = 21;
    Array2D<int> rgb[3];
    for (int c = 0; c < 3; ++c) {
        rgb[c].Resize(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                rgb[c][y][x] = (x * 7 + y * 3 + c) % 5 == 0 ? (x % 2 ? 2000000000 : -2000000000)
                                                            : Pattern(c, x, y);
    }
    using Exact = unsigned __int128;
    auto square = [](std::int64_t v) {
        return Exact(std::uint64_t(v < 0 ? -v : v)) * Exact(std::uint64_t(v < 0 ? -v : v));
    };
    for (const Rect region : {Rect{0, 0, w, h}, Rect{5, 3, 5 + 201, 3 + 15}}) {
        SCOPED_TRACE(region.Width());
        std::vector<RoundTripReport> reports;
        for (int threads : {1, 0}) {
            const ThreadLimit limit(threads);
            Workspace ws;
            Array2D<int> copy[3] = {rgb[0], rgb[1], rgb[2]};
            ws.TakePicture(copy[0], copy[1], copy[2], "picture");
            ASSERT_TRUE(ws.Forward(region, WindowFunction::Hamming));
            SpectrumFilter settings;
            settings.window =
                WindowFunction::Rectangular;  // the weights stay in: large differences
            ASSERT_TRUE(ws.Inverse(settings));
            const RoundTripReport report = *ws.LastRoundTrip();
            reports.push_back(report);

            double energy = 0, squared = 0, largest = 0;
            const std::vector<Array2D<int>> result = Channels(ws);
            for (int c = 0; c < 3; ++c) {
                Exact channelEnergy = 0, channelSquared = 0;
                for (int y = 0; y < region.Height(); ++y)
                    for (int x = 0; x < region.Width(); ++x) {
                        const std::int64_t r = result[c][y][x];
                        const std::int64_t d = r - rgb[c][region.top + y][region.left + x];
                        channelEnergy += square(r);
                        channelSquared += square(d);
                        largest = std::max(largest, double(d < 0 ? -d : d));
                    }
                energy += double(channelEnergy);
                squared += double(channelSquared);
                EXPECT_EQ(SampleEnergy(result[c]), double(channelEnergy));
            }
            EXPECT_GT(energy, 0x1p60);
            EXPECT_EQ(report.resultEnergy, energy);
            ASSERT_TRUE(report.hasDifference);
            EXPECT_EQ(report.maxDifference, largest);
            EXPECT_EQ(report.rmsDifference,
                      std::sqrt(squared / (3.0 * region.Width() * region.Height())));
        }
        EXPECT_EQ(reports[0].spectrumEnergy, reports[1].spectrumEnergy);
        EXPECT_EQ(reports[0].resultEnergy, reports[1].resultEnergy);
        EXPECT_EQ(reports[0].rmsDifference, reports[1].rmsDifference);
    }
}

// The weighted energy of a result whose window was divided out is summed as
// its strips of columns are made; it must match a pass of its own over the
// finished result, to the rounding of the sums, and be the same to the last
// bit on any number of threads. Wide enough for several strips, tall enough
// for several bunches of rows, compared in place and filtered.
TEST(RoundTrip, WeightedEnergyMeasuredAsTheResultIsMade)
{
    const int w = 300, h = 37;
    SpectrumFilter filtered;
    filtered.equalizer.bandGain[5] = 0.5;
    for (const SpectrumFilter& settings : {SpectrumFilter{}, filtered}) {
        SCOPED_TRACE(settings.equalizer.bandGain[5]);
        std::vector<double> energies;
        for (int threads : {1, 0}) {
            const ThreadLimit limit(threads);
            Workspace ws;
            PutPicture(ws, w, h);
            ASSERT_TRUE(ws.Forward(Rect{0, 0, w, h}, WindowFunction::Hamming));
            SpectrumFilter inverse = settings;
            inverse.window = WindowFunction::Hamming;
            ASSERT_TRUE(ws.Inverse(inverse));
            const RoundTripReport& report = *ws.LastRoundTrip();
            ASSERT_TRUE(report.weighted);
            double apart = 0.0;
            for (const Array2D<int>& channel : Channels(ws))
                apart += WeightedSampleEnergy(channel, WindowFunction::Hamming);
            EXPECT_NEAR(report.weightedResultEnergy, apart, 1e-12 * apart);
            energies.push_back(report.weightedResultEnergy);
        }
        EXPECT_EQ(energies[0], energies[1]);
    }
}
