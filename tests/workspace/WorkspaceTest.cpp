// The workspace driven end to end without any window: pictures in, forward,
// inverse through the equalizer, colour commands, opening and saving files.
#include "workspace/Workspace.h"

#include "base/CommandCancelled.h"
#include "base/ThreadPool.h"
#include "fileio/TempFolder.h"
#include "fileio/TiffIO.h"
#include "model/Stream.h"
#include "support/BrokenTiff.h"
#include "support/FakeImageWindow.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
// Three channels of w x h whose sample c at (x, y) is f(c, x, y).
void MakeChannels(int w, int h, const std::function<int(int, int, int)>& f, Array2D<int> rgb[3])
{
    // The arrays may arrive in any size, since each is resized before it is filled.
    for (int c = 0; c < 3; ++c) {
        rgb[c].Resize(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) rgb[c][y][x] = f(c, x, y);
    }
}

// The 37 * c term sets the channels apart, so a mix-up between them shows. For example, Pattern(1,
// 3, 2) is 37 + 33 + 14 + 6 = 90. Coordinates must not be negative, because % keeps the sign of
// its left operand.
int Pattern(int c, int x, int y) { return (37 * c + 11 * x + 7 * y + x * y) % 256; }

// Goes through the three-channel overload, so the working image becomes an Int3chImage whatever
// the slot held before. Tests that need grey call ToGrey afterwards.
void PutPicture(Workspace& ws, int w, int h, const std::string& description = "picture")
{
    Array2D<int> rgb[3];
    MakeChannels(w, h, Pattern, rgb);
    ws.TakePicture(rgb[0], rgb[1], rgb[2], description);
}

// Records what the workspace tells, one line per notification.
class Recorder : public WorkspaceListener {
public:
    // Writes lines such as "work presented kind 4 8x6 'first'". The description is added for
    // Presented alone, so the other lines end with the size.
    void SlotChanged(const SlotEvent& e) override
    {
        // Indexed by the number of the SlotChange value, so the words must stand in the order of
        // that enumeration, with one word for each value.
        static const char* const changes[] = {"replaced", "presented", "converted", "emptied"};
        std::ostringstream line;
        line << (e.slot == SlotId::Working ? "work " : "freq ") << changes[int(e.change)]
             << " kind " << int(e.kind) << " " << e.width << "x" << e.height;
        if (e.change == SlotChange::Presented) line << " '" << e.description << "'";
        log.push_back(line.str());
    }
    void SpectrumWindowChanged(const WindowChoice& window) override
    {
        log.push_back("spectrum window " + std::to_string(int(window.kind)));
    }
    void InverseWindowApplied(const WindowChoice& window) override
    {
        log.push_back("inverse window " + std::to_string(int(window.kind)));
    }
    void WorkspaceClosing() override { log.push_back("closing"); }
    std::vector<std::string> log;
};

// Progress arrives through a plain function, as the transforms call it.
std::vector<int>& ProgressLog()
{
    // One log for the whole test program, because a plain function has nowhere else to keep state.
    // A test must clear it before each run it wants to look at.
    static std::vector<int> log;
    return log;
}
void RecordProgress(int percent) { ProgressLog().push_back(percent); }

// The first array holds just the region while the second holds the whole picture, so a[0][0] is
// compared with original[region.top][region.left]. There is no bounds check: callers make sure
// first that both arrays cover the region. A result of 0 means that the samples are equal.
int LargestDifference(const Array2D<int>& a, const Array2D<int>& original, const Rect& region)
{
    int worst = 0;
    for (int y = 0; y < region.Height(); ++y)
        for (int x = 0; x < region.Width(); ++x)
            worst = std::max(worst, std::abs(a[y][x] - original[region.top + y][region.left + x]));
    return worst;
}

// Silences libtiff's messages while it lives. The handlers belong to the whole process, so the
// destructor puts back the ones that the setters returned; without that, later tests would stay
// silent too.
struct QuietTiff {
    QuietTiff() : errors(TIFFSetErrorHandler(nullptr)), warnings(TIFFSetWarningHandler(nullptr)) {}
    ~QuietTiff()
    {
        TIFFSetErrorHandler(errors);
        TIFFSetWarningHandler(warnings);
    }
    TIFFErrorHandler errors;
    TIFFErrorHandler warnings;
};

}  // namespace

// ---------------------------------------------------------------------------
// Transforms

TEST(Workspace, ForwardThenInverseGivesTheRegionBack)
{
    // Left, top, right and bottom, the last two excluded: 24 columns from 5 and 18 rows from 3.
    // The offsets differ from each other and from zero, so a swapped or forgotten offset shows in
    // the comparison.
    const Rect region{5, 3, 5 + 24, 3 + 18};
    // The tolerance is the largest difference allowed per sample. Rectangular windows must return
    // the integers exactly; dividing out Hamming weights may move a rounded sample by one. Rows
    // that name no detrend use None.
    const struct Case {
        bool grey;
        WindowFunction forwardWindow;
        WindowFunction inverseWindow;
        int tolerance;
        Detrend detrend = Detrend::None;
    } cases[] = {
        {false, WindowFunction::Rectangular, WindowFunction::Rectangular, 0},
        {false, WindowFunction::Hamming, WindowFunction::Hamming,
         1},  // the window is divided out again
        {true, WindowFunction::Rectangular, WindowFunction::Rectangular, 0},
        {true, WindowFunction::Hamming, WindowFunction::Hamming, 1},
        // The mean or plane taken away comes back with the inverse.
        {false, WindowFunction::Rectangular, WindowFunction::Rectangular, 0, Detrend::Plane},
        {true, WindowFunction::Rectangular, WindowFunction::Rectangular, 0, Detrend::Mean},
        {false, WindowFunction::Hamming, WindowFunction::Hamming, 1, Detrend::Mean},
        {true, WindowFunction::Hamming, WindowFunction::Hamming, 1, Detrend::Plane},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.grey ? "grey" : "colour") + " window " +
                     std::to_string(int(c.forwardWindow)) + " detrend " + DetrendName(c.detrend));
        Workspace ws;
        PutPicture(ws, 40, 30);
        if (c.grey) {
            ASSERT_TRUE(ws.ToGrey());
        }
        const int channels = c.grey ? 1 : 3;
        // Copied before the transform, because the inverse puts its result into the same working
        // slot and the picture would be gone by the time of the comparison.
        Array2D<int> original[3];
        for (int ch = 0; ch < channels; ++ch)
            original[ch] = c.grey ? ImageCast<IntImage>(ws.WorkImage())->layer[0]
                                  : ImageCast<Int3chImage>(ws.WorkImage())->layer[ch];
        const int colorSpace = ws.WorkImage()->colorSpace;

        ASSERT_TRUE(ws.Forward(region, c.forwardWindow, c.detrend));
        EXPECT_EQ(ws.SpectrumTrendTaken().kind, c.detrend);
        const Image* spectrum = ws.FrequencyImage();
        ASSERT_NE(spectrum, nullptr);
        EXPECT_EQ(spectrum->Kind(), c.grey ? CmplxImage::kKind : Cmplx3chImage::kKind);
        EXPECT_EQ(spectrum->Width(), 24);
        EXPECT_EQ(spectrum->Height(), 18);
        EXPECT_EQ(spectrum->colorSpace, colorSpace);
        EXPECT_EQ(spectrum->description, "FFT result");
        EXPECT_EQ(ws.SpectrumWindow(), c.forwardWindow);
        // Checked for the rectangular window alone: once samples without a mean are weighted by a
        // Hamming window, their sum need not be zero any more.
        if (c.detrend != Detrend::None && c.forwardWindow == WindowFunction::Rectangular) {
            // Without the mean, nothing is left at zero frequency.
            const Array2D<ComplexFlt>& zeroth = c.grey
                                                    ? ImageCast<CmplxImage>(spectrum)->layer[0]
                                                    : ImageCast<Cmplx3chImage>(spectrum)->layer[0];
            // The spectrum is centred, so zero frequency lies at row 18 / 2 = 9 and column 24 / 2
            // = 12.
            EXPECT_LT(std::abs(zeroth[9][12]), 1e-3);
        }

        // Starting from the workspace's own filter brings along the trend that Forward took away.
        // The inverse needs it to add the mean or plane back, and a default filter would not carry
        // it.
        SpectrumFilter settings = ws.Filter();
        EXPECT_EQ(settings.trend, ws.SpectrumTrendTaken());
        settings.window = c.inverseWindow;
        ASSERT_TRUE(ws.Inverse(settings));
        const Image* result = ws.WorkImage();
        EXPECT_EQ(result->Kind(), c.grey ? IntImage::kKind : Int3chImage::kKind);
        ASSERT_EQ(result->Width(), 24);
        ASSERT_EQ(result->Height(), 18);
        EXPECT_EQ(result->description, "Image after inverse FFT");
        EXPECT_EQ(result->colorSpace, colorSpace);
        // The selection must follow the new size of 24, since the working image was 40 wide before
        // the inverse.
        EXPECT_EQ(result->selection.right, 24);
        for (int ch = 0; ch < channels; ++ch) {
            const Array2D<int>& back = c.grey ? ImageCast<IntImage>(result)->layer[0]
                                              : ImageCast<Int3chImage>(result)->layer[ch];
            EXPECT_LE(LargestDifference(back, original[ch], region), c.tolerance);
        }
    }
}

TEST(Workspace, InverseFiltersOnlyTheChannelsSwitchedOn)
{
    // A constant picture has only a zero-frequency component: cutting that
    // band leaves zero, passing it leaves the picture.
    Workspace ws;
    // The channels hold 50, 60 and 70 throughout.
    Array2D<int> rgb[3];
    MakeChannels(
        16, 16, [](int c, int, int) { return 50 + 10 * c; }, rgb);
    ws.TakePicture(rgb[0], rgb[1], rgb[2], "constant");
    ASSERT_TRUE(ws.Forward(Rect{0, 0, 16, 16}, WindowFunction::Rectangular));

    SpectrumFilter settings;
    // The top position of the band control stands for a gain of zero, and band 0 is the one that
    // contains zero frequency. Channels 0 and 2 therefore come out black.
    settings.equalizer.bandGain[0] = BandGainFromPosition(kBandPositionMax);
    // An unswitched channel is still transformed back, only without the filter, which is why
    // channel 1 returns its 50 + 10 = 60 instead of zero.
    settings.channelOn[1] = false;
    ASSERT_TRUE(ws.Inverse(settings));
    const auto* result = ImageCast<Int3chImage>(ws.WorkImage());
    ASSERT_NE(result, nullptr);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(result->layer[0][y][x], 0);
            EXPECT_EQ(result->layer[1][y][x], 60);
            EXPECT_EQ(result->layer[2][y][x], 0);
        }
}

// Each channel is filtered row by row as the inverse transform takes it and
// converted to integers as the transform hands its columns on; the samples
// have the bits of filtering, transforming and converting whole arrays one
// after the other, on one thread or on all, run after run.
TEST(Workspace, InverseGivesTheBitsOfFilteringTransformingAndConvertingInTurn)
{
    // The sizes mix odd and even lengths and include a single column and a single row, where the
    // centre index is 0. The rows also vary the mode, the gains, the channels switched on and the
    // window, and the last one has gains of 1 throughout.
    const struct Case {
        int w, h;
        EqualizerMode mode;
        double gains[kBandCount];
        bool channelOn[3];
        int window;  // the equalizer's item index
    } cases[] = {
        {70, 37, EqualizerMode::Omni, {3, 0.5, 2, 0.25, 1.5, 0, 16}, {true, false, true}, 1},
        {70, 37, EqualizerMode::Omni, {3, 0.5, 2, 0.25, 1.5, 0, 8}, {true, true, true}, 1},
        {40, 203, EqualizerMode::Directional, {0, 2, 4, 8, 16, 8, 4}, {true, true, true}, 0},
        {1, 37, EqualizerMode::Omni, {2, 1, 1, 1, 1, 1, 0.5}, {true, true, true}, 1},
        {45, 20, EqualizerMode::Omni, {0.5, 3, 1, 7, 1, 2, 0.25}, {true, true, true}, 0},
        {37, 1, EqualizerMode::Directional, {2, 1, 1, 1, 1, 1, 0.5}, {true, true, false}, 1},
        {24, 18, EqualizerMode::Omni, {1, 1, 1, 1, 1, 1, 1}, {true, true, true}, 1},
    };
    // One workspace for all: what it keeps from one inverse to the next must
    // not leak into a run with other settings.
    Workspace ws;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        PutPicture(ws, c.w, c.h);
        ASSERT_TRUE(ws.Forward(Rect{0, 0, c.w, c.h}, WindowFunctionAt(c.window)));
        SpectrumFilter settings;
        settings.equalizer.mode = c.mode;
        settings.equalizer.directionAngle = 30;
        std::copy(c.gains, c.gains + kBandCount, settings.equalizer.bandGain);
        std::copy(c.channelOn, c.channelOn + 3, settings.channelOn);
        settings.window = WindowFunctionAt(c.window);

        const auto* spectrum = ImageCast<Cmplx3chImage>(ws.FrequencyImage());
        ASSERT_NE(spectrum, nullptr);
        Array2D<int> expected[3];
        {
            // Holds until the end of this block, so the reference is worked out on one thread
            // while the runs below set their own limits.
            const ThreadLimit one(1);
            for (int ch = 0; ch < 3; ++ch) {
                // A copy, so the filter does not touch the spectrum in the slot, which the
                // workspace itself still has to transform. The second name declares a separate,
                // empty array for the result.
                Array2D<ComplexFlt> filtered = spectrum->layer[ch], back;
                // Follows the rule the workspace must keep: a channel that is switched off skips
                // the filter but not the transform.
                if (c.channelOn[ch]) FilterSpectrum(settings.equalizer, filtered);
                InverseTransform2D({nullptr, true, 1}, filtered, back);
                ToIntegerChannel(back, settings.window, expected[ch]);
            }
        }
        // A limit of 0 lets the pool use all its threads. Both runs start from the same spectrum
        // in the slot, so the second one also shows that Inverse has not written filtered values
        // back into it.
        for (int threads : {1, 0}) {
            const ThreadLimit limit(threads);
            ASSERT_TRUE(ws.Inverse(settings));
            const auto* result = ImageCast<Int3chImage>(ws.WorkImage());
            ASSERT_NE(result, nullptr);
            for (int ch = 0; ch < 3; ++ch) {
                // The sizes are asserted before the samples are compared, because
                // LargestDifference would otherwise read outside a smaller result.
                ASSERT_EQ(result->layer[ch].width, c.w);
                ASSERT_EQ(result->layer[ch].height, c.h);
                EXPECT_EQ(LargestDifference(result->layer[ch], expected[ch], Rect{0, 0, c.w, c.h}),
                          0)
                    << "channel " << ch << ", threads " << threads;
            }
        }
    }
}

// A mask multiplies its gains into the equalizer's as the rows are read: the
// result is that of scaling every value by the equalizer's gain times the
// mask's, worked out one value at a time, and then transforming back, up to
// the float rounding of the product. Channels that are off are left alone,
// and a masked result is not compared with the original.
TEST(Workspace, InverseMultipliesTheMaskIntoTheEqualizersGains)
{
    // Keeps the number of mask shapes in the last filter it was told of. It is declared before the
    // workspace, so it is still alive when the workspace goes.
    struct MaskLog : WorkspaceListener {
        void FilterChanged(const SpectrumFilter& f) override { shapes = f.mask.Shapes().size(); }
        std::size_t shapes = 0;
    } log;
    std::vector<MaskShape> shapes(3);
    // Positions are fractions of the sampling frequency measured from the centre. On the 40 x 30
    // picture, fx = 0.25 lies at column 20 + 0.25 * 40 = 30 and fy = -0.125 at row 15 - 0.125 * 30
    // = 11.25.
    shapes[0].fx = 0.25, shapes[0].fy = -0.125, shapes[0].softness = 0.04;
    shapes[1].kind = MaskShapeKind::Wedge, shapes[1].angle = 30, shapes[1].halfWidth = 10;
    shapes[1].r0 = 0.1, shapes[1].r1 = 0.4, shapes[1].softness = 5;
    shapes[2].kind = MaskShapeKind::Ring, shapes[2].mode = MaskMode::Pass, shapes[2].r1 = 0.45;
    // Several channels share the masked gains of a run, and the next run of
    // the same size reuses them only while the equalizer and the mask stay;
    // one channel alone works them out as it goes.
    const struct Case {
        // The order of the rows matters. The second repeats the first so that kept gains can be
        // reused; the third changes just the equalizer, the fourth also the mask, and the fifth
        // the size. The sixth keeps everything but the channels, leaving one alone. In the last
        // two the equalizer's gains are 1, so the mask acts by itself.
        int w, h;
        EqualizerMode mode;
        double gain;    // of band 5
        double radius;  // of the spot
        bool channelOn[3];
    } cases[] = {
        {40, 30, EqualizerMode::Omni, 3.0, 0.06, {true, false, true}},
        {40, 30, EqualizerMode::Omni, 3.0, 0.06, {true, false, true}},
        {40, 30, EqualizerMode::Omni, 0.5, 0.06, {true, false, true}},
        {40, 30, EqualizerMode::Omni, 0.5, 0.1, {true, false, true}},
        {41, 29, EqualizerMode::Omni, 3.0, 0.06, {true, false, true}},
        {41, 29, EqualizerMode::Omni, 3.0, 0.06, {false, false, true}},
        {33, 20, EqualizerMode::Directional, 0.5, 0.06, {true, false, false}},
        {32, 17, EqualizerMode::Omni, 1.0, 0.06, {true, false, true}},
        {32, 17, EqualizerMode::Omni, 1.0, 0.06, {false, true, false}},
    };
    // One workspace for the whole table, since gains kept from one run to the next are part of
    // what is tested.
    Workspace ws;
    ws.AddListener(&log);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        PutPicture(ws, c.w, c.h);
        ASSERT_TRUE(ws.Forward(Rect{0, 0, c.w, c.h}, WindowFunction::Rectangular));
        SpectrumFilter filter;
        filter.equalizer.mode = c.mode;
        filter.equalizer.directionAngle = 20;
        filter.equalizer.bandGain[5] = c.gain;
        std::copy(c.channelOn, c.channelOn + 3, filter.channelOn);
        // Set before the mask is built from the shapes. The spot's radius is the one part of the
        // mask that differs between the cases.
        shapes[0].radius = c.radius;
        const SpectrumMask mask(shapes);
        filter.mask = mask;
        const auto* spectrum = ImageCast<Cmplx3chImage>(ws.FrequencyImage());
        ASSERT_NE(spectrum, nullptr);
        const GainRule rule(filter.equalizer, c.w, c.h);
        // Two references per channel: expected has the gains applied, bare is the plain inverse of
        // the same spectrum.
        Array2D<int> expected[3], bare[3];
        for (int ch = 0; ch < 3; ++ch) {
            Array2D<ComplexFlt> scaled = spectrum->layer[ch], back;
            // The channel's switch is part of the loop condition, so for a channel that is off the
            // body does not run and its values stay as copied.
            for (int y = 0; c.channelOn[ch] && y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    scaled[y][x] *= float(rule.Gain(x, y) * mask.Gain(double(x - c.w / 2) / c.w,
                                                                      double(y - c.h / 2) / c.h));
            InverseTransform2D({nullptr, true, 1}, scaled, back);
            ToIntegerChannel(back, WindowFunction::Rectangular, expected[ch]);
            InverseTransform2D({nullptr, true, 1}, spectrum->layer[ch], back);
            ToIntegerChannel(back, WindowFunction::Rectangular, bare[ch]);
        }
        // Reset so that the count of 3 from the round before cannot pass for this round's
        // notification, which must have arrived by the time SetFilter returns.
        log.shapes = 0;
        ws.SetFilter(filter);
        EXPECT_EQ(log.shapes, shapes.size());
        ASSERT_TRUE(ws.Inverse());
        // There is still a report after a masked inverse; it just says that no difference was
        // measured.
        ASSERT_TRUE(ws.LastRoundTrip().has_value());
        EXPECT_FALSE(ws.LastRoundTrip()->hasDifference);
        const auto* result = ImageCast<Int3chImage>(ws.WorkImage());
        ASSERT_NE(result, nullptr);
        const Rect all{0, 0, c.w, c.h};
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_LE(LargestDifference(result->layer[ch], expected[ch], all), 1) << ch;
            // The plain inverse serves as a control. A channel that is on must move by more than
            // 10 somewhere, so the comparison above cannot succeed merely because the gains had no
            // effect; a channel that is off must match to the bit.
            const int change = LargestDifference(result->layer[ch], bare[ch], all);
            if (c.channelOn[ch])
                EXPECT_GT(change, 10) << ch;
            else
                EXPECT_EQ(change, 0) << ch;
        }
    }
    ws.RemoveListener(&log);
}

// The document's filter is what a plain Inverse applies; its window follows
// the spectrum's, and every setting is told to the listeners.
TEST(Workspace, InverseAppliesTheDocumentsFilter)
{
    // Keeps the window of each filter it is told of, in order, so both the number of notifications
    // and their contents can be compared.
    struct FilterLog : WorkspaceListener {
        void FilterChanged(const SpectrumFilter& f) override { windows.push_back(f.window.kind); }
        std::vector<WindowFunction> windows;
    } log;
    Workspace ws;
    ws.AddListener(&log);
    PutPicture(ws, 12, 10);
    ASSERT_TRUE(ws.Forward(Rect{1, 2, 11, 9}, WindowFunction::Hamming));
    // Nobody has set a filter yet: Forward itself has put its window into the document's filter.
    EXPECT_EQ(ws.Filter().window, WindowFunction::Hamming);
    SpectrumFilter filter = ws.Filter();
    filter.equalizer.bandGain[1] = 3.0;
    filter.equalizer.mode = EqualizerMode::Directional;
    filter.equalizer.directionAngle = 30;
    filter.channelOn[2] = false;
    ws.SetFilter(filter);
    // The first entry comes from Forward, the second from SetFilter. Both name Hamming, because
    // the filter was copied from the workspace after the transform.
    EXPECT_EQ(log.windows,
              (std::vector<WindowFunction>{WindowFunction::Hamming, WindowFunction::Hamming}));

    // A second workspace with the same picture and region gets the filter as an argument instead.
    // Its result is the reference for the plain Inverse of the first one.
    Workspace alone;
    PutPicture(alone, 12, 10);
    ASSERT_TRUE(alone.Forward(Rect{1, 2, 11, 9}, WindowFunction::Hamming));
    ASSERT_TRUE(alone.Inverse(filter));
    EXPECT_EQ(alone.Filter().window, WindowFunction::Hamming);  // a one-off filter is not kept
    EXPECT_EQ(alone.Filter().equalizer.bandGain[1], 1.0);
    ASSERT_TRUE(ws.Inverse());
    const auto* got = ImageCast<Int3chImage>(ws.WorkImage());
    const auto* want = ImageCast<Int3chImage>(alone.WorkImage());
    ASSERT_TRUE(got && want);
    // The region from (1, 2) to (11, 9) gives results of 10 x 7. The two ways of passing the
    // filter must agree exactly, so no tolerance is allowed.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(LargestDifference(got->layer[c], want->layer[c], Rect{0, 0, 10, 7}), 0) << c;
    ws.RemoveListener(&log);
}

TEST(Workspace, TransformsReportProgressPerChannel)
{
    Workspace ws;
    PutPicture(ws, 12, 10);
    // The progress one channel makes on its own.
    Array2D<ComplexFlt> in(12, 10), out;
    Transform2DOptions options{};
    options.progress = RecordProgress;
    options.centred = true;
    ProgressLog().clear();
    ForwardTransform2D(options, in, out);
    const std::vector<int> oneChannel = ProgressLog();
    ASSERT_FALSE(oneChannel.empty());
    ASSERT_EQ(oneChannel.back(), 100);

    // The channels are transformed one after the other and each reports its own run up to 100. If
    // one channel gave 0, 50, 100, the whole command would give that sequence three times, not one
    // scale spread over three channels.
    std::vector<int> threeChannels;
    for (int c = 0; c < 3; ++c)
        threeChannels.insert(threeChannels.end(), oneChannel.begin(), oneChannel.end());
    ProgressLog().clear();
    ASSERT_TRUE(ws.Forward(Rect{0, 0, 12, 10}, WindowFunction::Rectangular, RecordProgress));
    EXPECT_EQ(ProgressLog(), threeChannels);
    ProgressLog().clear();
    // The default filter still counts as one run per channel, so the inverse has to report the
    // same sequence as the forward transform.
    ASSERT_TRUE(ws.Inverse(SpectrumFilter{}, RecordProgress));
    EXPECT_EQ(ProgressLog(), threeChannels);
}

// Everything a slot shows: the image's identity, samples, settings and window.
std::string SlotSnapshot(Image* image)
{
    // An empty slot has a snapshot too, so two slots can be compared without asking first whether
    // they hold an image.
    if (!image) return "none";
    MemoryStream samples;
    image->SaveToStream(&samples);
    std::ostringstream text;
    text << "kind " << image->Kind() << " '" << image->description << "' gamma " << image->gamma
         << " selection " << image->selection.left << "," << image->selection.top << ","
         << image->selection.right << "," << image->selection.bottom << " window '"
         << image->ImageWinCaption() << "' " << image->IsImageWinVisible() << " samples ";
    // The samples are binary and may contain zero bytes, so they are written with an explicit
    // length instead of as a C string.
    text.write(reinterpret_cast<const char*>(samples.Bytes().data()),
               std::streamsize(samples.Bytes().size()));
    return text.str();
}

TEST(Workspace, ACancelledTransformLeavesBothSlotsAsTheyWere)
{
    // Large enough that the passes are shared among threads, so a report
    // stops the pool part way; a region of part of the picture and a grey
    // picture beside a colour spectrum (the result changes the slot's kind)
    // take the other paths.
    const Rect region{3, 2, 203, 162};
    // 200 x 160 samples out of a picture of 210 x 170.
    struct Command {
        // The run function takes the progress callback as an argument, so the same command can be
        // counted, cancelled and run to its end.
        const char* name;
        bool grey;
        std::function<bool(Workspace&, ProgressFunc)> run;
    };
    SpectrumFilter filtered;
    filtered.equalizer.bandGain[2] = 0.25;
    const Command commands[] = {
        {"forward", false,
         [&](Workspace& ws, ProgressFunc p) {
             return ws.Forward(region, WindowFunction::Hamming, p);
         }},
        {"forward of grey", true,
         [&](Workspace& ws, ProgressFunc p) {
             return ws.Forward(Rect{0, 0, 210, 170}, WindowFunction::Rectangular, p);
         }},
        {"inverse", false, [](Workspace& ws, ProgressFunc p) { return ws.Inverse({}, p); }},
        {"filtered inverse", false,
         [&](Workspace& ws, ProgressFunc p) { return ws.Inverse(filtered, p); }},
        {"inverse over grey", true,
         [](Workspace& ws, ProgressFunc p) { return ws.Inverse({}, p); }},
    };
    // Declared before the factory and the workspaces, because the fake windows write into it and
    // must find it alive when they are destroyed.
    std::vector<std::string> windowLog;
    const ScopedFakeWindowFactory windows(&windowLog);
    // The spectrum is made before the picture turns grey, so a grey working image stands beside a
    // three-channel spectrum. An inverse must then change the kind of the working slot, and a
    // forward transform of the grey picture the kind of the frequency slot.
    const auto setUp = [&](Workspace& ws, bool grey) {
        PutPicture(ws, 210, 170);
        ws.Forward(region, WindowFunction::Rectangular);
        if (grey) ws.ToGrey();
    };
    for (const Command& command : commands) {
        // The reports an uncancelled run makes, and what it leaves.
        Workspace reference;
        setUp(reference, command.grey);
        // Counts the reports of a full run and notes the index of the first 100, which is where
        // the first channel ends. The stops below are chosen from these two numbers.
        int reports = 0, firstHundred = -1;
        ASSERT_TRUE(command.run(reference, [&](int percent) {
            if (percent == 100 && firstHundred < 0) firstHundred = reports;
            ++reports;
        }));
        const std::string expectedWork = SlotSnapshot(reference.WorkImage());
        const std::string expectedFrequency = SlotSnapshot(reference.FrequencyImage());

        Workspace ws;
        setUp(ws, command.grey);
        // Taken before any cancelled run, so a report that a cancelled inverse added or dropped
        // would be noticed.
        const std::optional<RoundTripReport> roundTrip = ws.LastRoundTrip();
        Recorder recorder;
        ws.AddListener(&recorder);
        // Stops at the first report, at the end of the first channel, half way and at the very
        // last report. With 9 reports and the first 100 at index 2, these are 0, 2, 4 and 8. The
        // last stop means that both slots must still be untouched when the final 100 is reported.
        for (int stopAt : {0, firstHundred, reports / 2, reports - 1}) {
            SCOPED_TRACE(std::string(command.name) + ", cancelled at report " +
                         std::to_string(stopAt) + " of " + std::to_string(reports));
            // Fetched anew in each round, so every stop is measured against the state just before
            // it and not against the start of the test.
            Image* const workImage = ws.WorkImage();
            Image* const frequencyImage = ws.FrequencyImage();
            const std::string work = SlotSnapshot(workImage);
            const std::string frequency = SlotSnapshot(frequencyImage);
            windowLog.clear();
            int seen = 0;
            EXPECT_THROW(command.run(ws,
                                     [&](int) {
                                         // Compares before counting, so the report with index
                                         // stopAt is the one that throws.
                                         if (seen++ == stopAt) throw CommandCancelled();
                                     }),
                         CommandCancelled);
            // The exception must end the reporting at once: a callback that has thrown is not
            // called again.
            EXPECT_EQ(seen, stopAt + 1);
            EXPECT_EQ(ws.WorkImage(), workImage);
            EXPECT_EQ(ws.FrequencyImage(), frequencyImage);
            // Compared inside EXPECT_TRUE so that a failure does not print two snapshots full of
            // binary samples.
            EXPECT_TRUE(SlotSnapshot(ws.WorkImage()) == work);
            EXPECT_TRUE(SlotSnapshot(ws.FrequencyImage()) == frequency);
            EXPECT_EQ(ws.LastRoundTrip().has_value(), roundTrip.has_value());
            // Neither listeners nor windows may hear of a cancelled command. A notification sent
            // early would make them draw or describe a result that never arrives.
            EXPECT_TRUE(recorder.log.empty());
            EXPECT_TRUE(windowLog.empty());
        }
        // The same command run to the end gives what it gives uncancelled,
        // round-trip measure included.
        SCOPED_TRACE(command.name);
        // Runs without a callback in the same workspace that has just been stopped four times.
        // Buffers left half filled by those runs would show up as a difference from the untouched
        // reference.
        ASSERT_TRUE(command.run(ws, nullptr));
        EXPECT_TRUE(SlotSnapshot(ws.WorkImage()) == expectedWork);
        EXPECT_TRUE(SlotSnapshot(ws.FrequencyImage()) == expectedFrequency);
        ASSERT_EQ(ws.LastRoundTrip().has_value(), reference.LastRoundTrip().has_value());
        if (ws.LastRoundTrip()) {
            EXPECT_EQ(RoundTripText(*ws.LastRoundTrip()),
                      RoundTripText(*reference.LastRoundTrip()));
        }
        // The recorder is declared after the workspace and so is destroyed first. It has to leave
        // the list, or the closing workspace would notify an object that no longer exists.
        ws.RemoveListener(&recorder);
    }
}

TEST(Workspace, TransformsWithNothingToDoChangeNothing)
{
    Workspace ws;
    Recorder recorder;
    ws.AddListener(&recorder);
    EXPECT_FALSE(ws.Forward(Rect{0, 0, 4, 4}, WindowFunction::Rectangular));  // no working image
    EXPECT_FALSE(ws.Inverse(SpectrumFilter{}));                               // no spectrum
    PutPicture(ws, 8, 8);
    Image* work = ws.WorkImage();
    // Fills the slot with an image that has no size yet, which is a different case from the empty
    // slot tested above. The inverse has to refuse both.
    ws.UseCmplx3chFrequency();  // an empty spectrum
    recorder.log.clear();
    // Left equals right, so the region is empty. That is answered with false, unlike a region
    // reaching outside the picture, which is a caller's mistake and throws.
    EXPECT_FALSE(ws.Forward(Rect{2, 2, 2, 6}, WindowFunction::Rectangular));  // no width
    EXPECT_FALSE(ws.Inverse(SpectrumFilter{}));
    // The right edge of 12 lies beyond the picture's width of 8. The next call leaves the picture
    // on the other side, with a left edge of -1.
    EXPECT_THROW(ws.Forward(Rect{4, 4, 12, 8}, WindowFunction::Rectangular), std::invalid_argument);
    EXPECT_THROW(ws.Forward(Rect{-1, 0, 4, 4}, WindowFunction::Rectangular), std::invalid_argument);
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_EQ(ws.WorkImage(), work);
    EXPECT_EQ(work->Width(), 8);
    EXPECT_EQ(ws.FrequencyImage()->Width(), 0);
    ws.RemoveListener(&recorder);
}

TEST(Workspace, WorkspacesInParallelThreadsGiveWhatOneGivesAlone)
{
    // Each thread has its own workspace; nothing is shared between them.
    const auto roundTrip = [](int seed, Array2D<int>& out) {
        Workspace ws;
        Array2D<int> rgb[3];
        // The seed shifts the channel number given to the pattern, so each thread works on
        // different samples and values leaking between threads would show.
        MakeChannels(
            30, 20, [seed](int c, int x, int y) { return Pattern(c + seed, x, y); }, rgb);
        ws.TakePicture(rgb[0], rgb[1], rgb[2], "thread");
        ws.Forward(Rect{3, 2, 27, 20}, WindowFunction::Hamming);
        SpectrumFilter settings;
        settings.window = WindowFunction::Hamming;
        settings.equalizer.bandGain[3] = 0.5;
        ws.Inverse(settings);
        out = ImageCast<Int3chImage>(ws.WorkImage())->layer[1];
    };
    Array2D<int> alone[4], together[4];
    // The references are made one after the other before any of the threads starts.
    for (int i = 0; i < 4; ++i) roundTrip(i, alone[i]);
    std::vector<std::thread> threads;
    // std::thread copies its arguments, so std::ref is needed to let the function write into the
    // caller's array. Each thread gets an element of its own, so the writes need no lock.
    for (int i = 0; i < 4; ++i) threads.emplace_back(roundTrip, i, std::ref(together[i]));
    // The results may be read only after the join; until then a thread may still be writing its
    // array.
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < 4; ++i) {
        // The region is 24 columns wide while the picture has 30, so a width of 24 also shows that
        // the inverse did run.
        ASSERT_EQ(together[i].width, 24);
        EXPECT_EQ(LargestDifference(together[i], alone[i], Rect{0, 0, 24, 18}), 0) << i;
    }
}

// ---------------------------------------------------------------------------
// Slots, listeners and windows

TEST(Workspace, ListenersLearnEachChangeInOrder)
{
    Workspace ws;
    Recorder recorder;
    ws.AddListener(&recorder);
    PutPicture(ws, 8, 6, "first");
    // An image of the same kind is already in the slot, so one "presented" line follows and no
    // "replaced".
    PutPicture(ws, 5, 4, "second");  // same kind: the image is kept
    ws.Forward(Rect{1, 1, 5, 4}, WindowFunction::Hamming);
    // The spectrum keeps its three channels, so here too the image stays in its slot. The window
    // is still told, and told before the new spectrum is presented.
    ws.Forward(Rect{0, 0, 5, 4}, WindowFunction::Rectangular);
    ws.ToYCrCb();
    ws.ToGrey();
    SpectrumFilter settings;
    settings.window = WindowFunction::Hamming;
    ws.Inverse(settings);  // the three-channel spectrum replaces the grey image
    ws.Clear();
    // Kind 4 is the three-channel integer image, 1 the grey one, 6 the three-channel spectrum and
    // 0 an empty slot. A "replaced" line gives 0x0 because listeners learn of the new image before
    // it has a size; the size follows with "presented".
    const std::vector<std::string> expected = {
        "work replaced kind 4 0x0",
        "work presented kind 4 8x6 'first'",
        "work presented kind 4 5x4 'second'",
        "freq replaced kind 6 0x0",
        "spectrum window 1",
        "freq presented kind 6 4x3 'FFT result'",
        "spectrum window 0",
        "freq presented kind 6 5x4 'FFT result'",
        "work converted kind 4 5x4",
        "work replaced kind 1 0x0",
        "work presented kind 1 5x4 'Converted to Gray-scale'",
        "work replaced kind 4 0x0",
        "inverse window 1",
        "work presented kind 4 5x4 'Image after inverse FFT'",
        "work emptied kind 0 0x0",
        "freq emptied kind 0 0x0",
    };
    EXPECT_EQ(recorder.log, expected);
    ws.RemoveListener(&recorder);
    // A picture taken after the removal adds no lines, so the log keeps its length.
    PutPicture(ws, 2, 2);
    EXPECT_EQ(recorder.log.size(), expected.size());
}

TEST(Workspace, SlotsMakeTheirWindowsThroughTheFactory)
{
    std::vector<std::string> windowLog;
    // The factory holds for the whole process and refers to a local vector, so it must be taken
    // back before the test ends.
    SetImageWindowFactory(
        [&windowLog](Image*) { return std::make_unique<FakeImageWindow>(&windowLog); });
    {
        // The inner block ends the workspace's life early, so the destruction of its windows can
        // still be checked below.
        Workspace ws;
        PutPicture(ws, 6, 4);
        // Drops what the working image's window logged, so the next comparison sees just what the
        // forward transform causes.
        windowLog.clear();
        ws.Forward(Rect{0, 0, 6, 4}, WindowFunction::Rectangular);
        // The new spectrum's window appears and draws itself; no picture-sized
        // magnitudes are made for it.
        EXPECT_EQ(windowLog, (std::vector<std::string>{"show"}));
        EXPECT_EQ(ws.WorkImage()->ImageWinCaption(), "Image");
        EXPECT_EQ(ws.FrequencyImage()->ImageWinCaption(), "Frequency");
        EXPECT_TRUE(ws.WorkImage()->IsImageWinVisible());
        EXPECT_TRUE(ws.FrequencyImage()->IsImageWinVisible());
        windowLog.clear();
        ws.ToYCrCb();
        // A conversion in place shows the window again and then asks it to update; no new window
        // is made.
        EXPECT_EQ(windowLog, (std::vector<std::string>{"show", "update(true)"}));
        // Emptied just before the workspace goes, so the entries counted afterwards come from its
        // destruction.
        windowLog.clear();
    }
    // Both windows closed with the workspace.
    EXPECT_EQ(std::count(windowLog.begin(), windowLog.end(), "destroyed"), 2);
    SetImageWindowFactory(nullptr);

    // Without a factory no window is made and nothing fails.
    Workspace bare;
    PutPicture(bare, 3, 3);
    EXPECT_EQ(bare.WorkImage()->imageWin, nullptr);
    EXPECT_EQ(bare.WorkImage()->ImageWinCaption(), "NoName?");
}

TEST(Workspace, ListenersAreToldWhenTheWorkspaceGoes)
{
    // Outlives the workspace, which is why it can stay registered and hear the closing message.
    Recorder recorder;
    {
        Workspace ws;
        ws.AddListener(&recorder);
        ws.AddListener(&recorder);  // only once
    }
    // One line although the recorder was added twice, so a repeated AddListener is ignored rather
    // than answered with a second notification.
    EXPECT_EQ(recorder.log, std::vector<std::string>{"closing"});
}

TEST(Workspace, TakePictureRefusesChannelsOfDifferentSizes)
{
    Workspace ws;
    // The third channel has its sides exchanged: it holds 12 samples like the others but in
    // another shape, so comparing the number of samples would not be enough.
    Array2D<int> r(4, 3), g(4, 3), b(3, 4);
    EXPECT_THROW(ws.TakePicture(r, g, b, "odd"), std::invalid_argument);
    EXPECT_EQ(ws.WorkImage(), nullptr);
    // The refusal comes before anything is taken, so the caller's arrays still have their sizes.
    EXPECT_EQ(r.width, 4);
}

// ---------------------------------------------------------------------------
// Colour commands

TEST(Workspace, ColourCommandsFollowTheColourSpace)
{
    Workspace ws;
    Array2D<int> rgb[3];
    // Two pixels of pure red: 255 in the first channel and 0 in the others.
    MakeChannels(
        2, 1, [](int c, int, int) { return c == 0 ? 255 : 0; }, rgb);
    ws.TakePicture(rgb[0], rgb[1], rgb[2], "red");
    Image* image = ws.WorkImage();
    EXPECT_FALSE(ws.ToRgb());  // already RGB
    ASSERT_TRUE(ws.ToYCrCb());
    EXPECT_FALSE(ws.ToYCrCb());  // already YCrCb
    // This pointer stays usable through both conversions because they work in place, which the
    // comparison of addresses further down confirms.
    auto* ycc = ImageCast<Int3chImage>(image);
    EXPECT_EQ(ycc->colorSpace, 1);
    // Red contributes 0.299 * 255 = 76.245 to the luma, stored as 76. The other two layers are
    // signed differences without an offset, which is why the third can be -43.
    EXPECT_EQ(ycc->layer[0][0][1], 76);
    EXPECT_EQ(ycc->layer[1][0][1], 127);
    EXPECT_EQ(ycc->layer[2][0][1], -43);
    ASSERT_TRUE(ws.ToRgb());
    EXPECT_EQ(ws.WorkImage(), image);  // converted in place
    // One less than the 255 it started from: the layers were rounded to integers on the way, so
    // going there and back is not exact for integer pictures.
    EXPECT_EQ(ycc->layer[0][0][1], 254);
    EXPECT_EQ(ycc->colorSpace, 0);

    ASSERT_TRUE(ws.ToGrey());
    // Grey is another kind of image, so the slot holds a new object and the pointers taken earlier
    // must not be used from here on.
    const auto* grey = ImageCast<IntImage>(ws.WorkImage());
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->layer[0][0][0], 76);
    // 100 is the colour space of single-channel images; 0 stands for RGB and 1 for YCrCb.
    EXPECT_EQ(grey->colorSpace, 100);
    EXPECT_EQ(grey->description, "Converted to Gray-scale");
    EXPECT_FALSE(ws.ToGrey());  // grey already
    EXPECT_FALSE(ws.ToYCrCb());
}

// ---------------------------------------------------------------------------
// Opening

TEST(Workspace, OpensTiffKindsIntoTheirSlotsAndPicturesThroughTheDecoder)
{
    TempFolder folder;
    Array2D<int> ints(3, 2);
    // Assigning a number fills the whole array. A negative one shows that integer TIFF samples
    // keep their sign instead of being squeezed into 0 to 255.
    ints = -7;
    Array2D<float> floats(3, 2);
    Array2D<ComplexFlt> complexes(3, 2);
    complexes = ComplexFlt(1, 2);
    ASSERT_EQ(WriteTiffInt(ints, folder.Path("one.tif").c_str()), 0);
    // The endings differ in case on purpose: ".TIF" and ".Tiff" have to be recognised as well as
    // ".tif".
    ASSERT_EQ(WriteTiffInt3ch(ints, ints, ints, folder.Path("three.TIF").c_str()), 0);
    ASSERT_EQ(WriteTiffCmplx(complexes, folder.Path("spectrum.Tiff").c_str()), 0);
    ASSERT_EQ(
        WriteTiffCmplx3ch(complexes, complexes, complexes, folder.Path("spectra.tif").c_str()), 0);
    ASSERT_EQ(WriteTiffFlt(floats, folder.Path("float.tif").c_str()), 0);
    // A valid TIFF under another ending. It has to reach the picture decoder, since the name and
    // not the contents decides which way a file is opened.
    ASSERT_EQ(WriteTiffInt(ints, folder.Path("one.tif.bak").c_str()), 0);

    const struct Case {
        const char* name;
        SlotId slot;
        int kind;
        int colorSpace;
        // The table checks this against the number of files the decoder was asked for.
        bool decoded;  // went through the picture decoder
        int bits;
        double whiteLevel;
    } cases[] = {
        {"one.tif", SlotId::Working, IntImage::kKind, 100, false, 32, 255},
        {"three.TIF", SlotId::Working, Int3chImage::kKind, 0, false, 32, 255},
        {"spectrum.Tiff", SlotId::Frequency, CmplxImage::kKind, 100, false, 64, 255},
        {"spectra.tif", SlotId::Frequency, Cmplx3chImage::kKind, 0, false, 64, 255},
        // float samples stay float, white at 1 for data within 0 … 1
        {"float.tif", SlotId::Working, FltImage::kKind, 100, false, 32, 1},
        {"one.tif.bak", SlotId::Working, Int3chImage::kKind, 0, true, 8, 255},
        {"photo.png", SlotId::Working, Int3chImage::kKind, 0, true, 8, 255},
        // the decoder's 16-bit grey and colour pictures keep channels and depth
        {"grey16.png", SlotId::Working, IntImage::kKind, 100, true, 16, 65535},
        {"colour16.png", SlotId::Working, Int3chImage::kKind, 0, true, 16, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> decoded;
        // Stands in for a real decoder: it notes the file and makes a 4 x 4 picture without
        // reading anything, taking depth and channel count from the name. This lets photo.png and
        // the others be opened although no such files exist.
        Workspace ws([&decoded](const std::string& file, DecodedPicture& picture) {
            decoded.push_back(file);
            for (Array2D<int>& a : picture.channel) a.Resize(4, 4);
            if (file.find("16") != std::string::npos) picture.bitsPerSample = 16;
            if (file.find("grey") != std::string::npos) picture.channels = 1;
        });
        const std::string path = folder.Path(c.name);
        ws.Open(path);
        const Image* image = ws.SlotImage(c.slot);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Kind(), c.kind);
        EXPECT_EQ(image->colorSpace, c.colorSpace);
        EXPECT_EQ(image->description, path);
        EXPECT_EQ(image->whiteLevel, c.whiteLevel);
        // The width of a whole sample in the file, so a complex value of two 32-bit floats counts
        // as 64.
        EXPECT_EQ(ws.OpenedBitsPerSample(), c.bits);
        EXPECT_EQ(image->selection.right, image->Width());
        EXPECT_EQ(decoded.size(), c.decoded ? 1u : 0u);
        // The other slot stays empty.
        EXPECT_EQ(ws.SlotImage(c.slot == SlotId::Working ? SlotId::Frequency : SlotId::Working),
                  nullptr);
    }

    // No decoder is given here, and none is needed as long as the files are TIFFs.
    Workspace ws;
    ws.Open(folder.Path("one.tif"));
    EXPECT_EQ(ImageCast<IntImage>(ws.WorkImage())->layer[0][1][2], -7);
    ws.Open(folder.Path("spectra.tif"));
    EXPECT_EQ(ImageCast<Cmplx3chImage>(ws.FrequencyImage())->layer[2][1][2], ComplexFlt(1, 2));
}

// A one-row TIFF of `samples` per pixel, each `bits` wide, of format `format`.
void WriteSampleTiff(const std::string& path, int samples, int bits, int format, const void* data,
                     std::size_t bytes)
{
    // Writes an image two pixels wide and one row high. The data must therefore hold 2 * samples *
    // bits / 8 bytes: five 16-bit channels, for example, need 20.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, format);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The single row fits into one strip. libtiff takes a pointer to non-const data, hence the
    // cast.
    TIFFWriteEncodedStrip(tif, 0, const_cast<void*>(data), tmsize_t(bytes));
    TIFFClose(tif);
}

TEST(Workspace, OpeningWideSamplesSaysWhatChangedOrWhatIsNotSupported)
{
    TempFolder folder;
    const std::string path = folder.Path("samples.tif");
    // The two ends of the 16-bit range. Both fit into an int unchanged, so the note stays empty.
    const std::int16_t shorts[] = {-32768, 32767};
    WriteSampleTiff(path, 1, 16, SAMPLEFORMAT_INT, shorts, sizeof shorts);
    Workspace ws;
    ws.Open(path);
    ASSERT_NE(ImageCast<IntImage>(ws.WorkImage()), nullptr);
    EXPECT_EQ(ImageCast<IntImage>(ws.WorkImage())->layer[0][0][0], -32768);
    EXPECT_EQ(ws.OpenedBitsPerSample(), 16);
    EXPECT_EQ(ws.OpenNote(), "");

    // 0.1 has no exact form in single precision, so rounding changes it and the note has to say
    // so; 2.0 converts exactly and becomes the white level.
    const double doubles[] = {0.1, 2.0};
    WriteSampleTiff(path, 1, 64, SAMPLEFORMAT_IEEEFP, doubles, sizeof doubles);
    ws.Open(path);
    ASSERT_NE(ImageCast<FltImage>(ws.WorkImage()), nullptr);
    EXPECT_EQ(ImageCast<FltImage>(ws.WorkImage())->layer[0][0][0], 0.1f);
    EXPECT_EQ(ws.WorkImage()->whiteLevel, 2.0);
    EXPECT_EQ(ws.OpenNote(), "The 64-bit floating-point samples in 1 channel were rounded to "
                             "single precision: some values changed.");

    // Two complex values, (1, 0.1) and (2, 0), each made of two doubles and so 128 bits wide.
    const double complexes[] = {1.0, 0.1, 2.0, 0.0};
    WriteSampleTiff(path, 1, 128, SAMPLEFORMAT_COMPLEXIEEEFP, complexes, sizeof complexes);
    ws.Open(path);
    ASSERT_NE(ImageCast<CmplxImage>(ws.FrequencyImage()), nullptr);
    EXPECT_EQ(ImageCast<CmplxImage>(ws.FrequencyImage())->layer[0][0][0], ComplexFlt(1, 0.1f));
    // The slot depends on the samples: the same path went to the working slot before and now,
    // holding complex values, goes to the frequency slot.
    EXPECT_EQ(ws.OpenedSlot(), SlotId::Frequency);
    EXPECT_NE(ws.OpenNote().find("128-bit complex samples"), std::string::npos);

    // Refused, naming why; both slots stay as they were.
    const struct {
        // The first row fails for its number of channels, the second for a value: 0x80000000 is
        // 2147483648, one more than the largest int. Each data list fills exactly one row of two
        // pixels.
        int samples, bits, format;
        std::vector<std::uint32_t> data;
        const char* reason;
    } refused[] = {
        {5, 16, SAMPLEFORMAT_INT, std::vector<std::uint32_t>(5, 0),
         "16-bit signed samples in 5 channels are not supported."},
        {1,
         32,
         SAMPLEFORMAT_UINT,
         {7, 0x80000000u},
         "its 32-bit unsigned samples in 1 channel hold values beyond 2147483647, the largest "
         "integer sample."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.reason);
        // The elements are 32 bits wide whatever the sample format, so the byte count is four
        // times their number.
        WriteSampleTiff(path, r.samples, r.bits, r.format, r.data.data(), 4 * r.data.size());
        Image* work = ws.WorkImage();
        try {
            ws.Open(path);
            ADD_FAILURE() << "opened";
        } catch (const WorkspaceError& e) {
            // The message must give the path in quotes directly before the reason, so the two are
            // searched for as one string.
            EXPECT_NE(std::string(e.what()).find("\"" + path + "\": " + r.reason),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(ws.WorkImage(), work);
    }
}

TEST(Workspace, FailedOpenNamesTheFileAndKeepsBothSlots)
{
    QuietTiff quiet;
    TempFolder folder;
    const std::string damaged = folder.Path("damaged.tif");
    WriteStripLessIntTiff(damaged);
    // Makes sure that the file passes for an integer picture by its header. The failure then comes
    // from reading the samples, after the kind has been accepted, which is the harder case for
    // keeping the slots intact.
    ASSERT_EQ(TiffKind(damaged), IntImage::kKind);

    Workspace ws([](const std::string& file, DecodedPicture& picture) {
        // Leaves a resized channel behind before it throws, so a workspace that took over the
        // picture too early would show it.
        picture.channel[0].Resize(2, 2);  // half-decoded, then it gives up
        throw std::runtime_error("Cannot decode " + file);
    });
    PutPicture(ws, 6, 5, "kept");
    ws.Forward(Rect{0, 0, 6, 5}, WindowFunction::Rectangular);
    Image* work = ws.WorkImage();
    Image* frequency = ws.FrequencyImage();
    // One sample from the middle of the picture is remembered, because an image could keep its
    // address, size and description and still have had its contents overwritten.
    const int before = ImageCast<Int3chImage>(work)->layer[1][2][3];
    Recorder recorder;
    ws.AddListener(&recorder);

    // Three ways to fail: the samples cannot be read, the file does not exist, and the decoder
    // throws.
    const std::string files[] = {damaged, folder.Path("missing.tif"), folder.Path("broken.png")};
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        try {
            ws.Open(file);
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
        }
        EXPECT_EQ(ws.WorkImage(), work);
        EXPECT_EQ(ws.FrequencyImage(), frequency);
        EXPECT_EQ(work->Width(), 6);
        EXPECT_EQ(work->description, "kept");
        EXPECT_EQ(ImageCast<Int3chImage>(work)->layer[1][2][3], before);
        EXPECT_EQ(frequency->description, "FFT result");
    }
    EXPECT_TRUE(recorder.log.empty());
    ws.RemoveListener(&recorder);

    // Without a decoder a picture that is no TIFF cannot be opened at all, and the slot stays
    // empty.
    Workspace noDecoder;
    EXPECT_THROW(noDecoder.Open(folder.Path("photo.png")), WorkspaceError);
    EXPECT_EQ(noDecoder.WorkImage(), nullptr);
}

// ---------------------------------------------------------------------------
// Saves

TEST(Workspace, SavesWriteTheSlotsAndReportFailures)
{
    QuietTiff quiet;
    TempFolder folder;
    Workspace ws;
    PutPicture(ws, 7, 5);
    ws.Forward(Rect{0, 0, 7, 5}, WindowFunction::Rectangular);

    ws.SaveTiff(SlotId::Working, folder.Path("work.tif"));
    ws.SaveTiff(SlotId::Frequency, folder.Path("freq.tif"));
    // Read back into images that belong to no workspace, so the comparison shows what is in the
    // files. LoadTiff returns 0 on success.
    Int3chImage work;
    Cmplx3chImage freq;
    ASSERT_EQ(LoadTiff(&work, folder.Path("work.tif")), 0);
    ASSERT_EQ(LoadTiff(&freq, folder.Path("freq.tif")), 0);
    EXPECT_EQ(work.layer[2][4][6], ImageCast<Int3chImage>(ws.WorkImage())->layer[2][4][6]);
    EXPECT_EQ(freq.layer[1][2][3], ImageCast<Cmplx3chImage>(ws.FrequencyImage())->layer[1][2][3]);

    ws.SaveHdr(SlotId::Working, folder.Path("work.hdr"));
    // Radiance HDR files begin with "#?", so the first byte tells whether a header was written.
    EXPECT_EQ(ReadFileBytes(folder.Path("work.hdr")).at(0), '#');

    PixelTextOptions options;
    // The region runs to column 9 but the image has 7 columns, so columns 5 and 6 of row 3 are
    // left.
    ws.SavePixelText(SlotId::Working, folder.Path("pixels.csv"), Rect{5, 3, 9, 4}, options);
    const std::vector<unsigned char> text = ReadFileBytes(folder.Path("pixels.csv"));
    // One row of two pixels: the region is clipped to the image.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 2);

    // None of the folders in this path exists, so the file cannot be created under any of the
    // endings added below.
    const std::string noFolder = folder.Path("no/such/folder/x");
    CmplxImage loose;  // an image of no slot, as a window shows one
    loose.Resize(2, 2);
    // The file is the path that the message has to name, which is the one given to the save.
    const struct Case {
        const char* name;
        std::function<void()> save;
        std::string file;
    } failures[] = {
        {"tiff to a missing folder", [&] { ws.SaveTiff(SlotId::Working, noFolder + ".tif"); },
         noFolder + ".tif"},
        {"hdr of a spectrum", [&] { ws.SaveHdr(SlotId::Frequency, folder.Path("f.hdr")); },
         folder.Path("f.hdr")},
        {"hdr of a window's spectrum", [&] { Workspace::SaveHdr(loose, folder.Path("f.hdr")); },
         folder.Path("f.hdr")},
        {"hdr to a missing folder", [&] { ws.SaveHdr(SlotId::Working, noFolder + ".hdr"); },
         noFolder + ".hdr"},
        {"text to a missing folder",
         [&] {
             ws.SavePixelText(SlotId::Working, noFolder + ".csv", Rect{0, 0, 2, 2}, options);
         },
         noFolder + ".csv"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        try {
            c.save();
            ADD_FAILURE() << "no exception";
        } catch (const WorkspaceError& e) {
            // Every failure in the one wording: Cannot save "FILE": REASON.
            const std::string message = e.what();
            const std::string start = "Cannot save \"" + c.file + "\": ";
            EXPECT_EQ(message.compare(0, start.size(), start), 0) << message;
            // At least two characters must follow the prefix, so a full stop on its own does not
            // pass for a reason.
            EXPECT_GT(message.size(), start.size() + 1) << message;
            EXPECT_EQ(message.back(), '.') << message;
        }
    }
    // Refusing a spectrum must happen before the file is created, or an empty f.hdr would be left
    // behind.
    EXPECT_FALSE(std::ifstream(folder.Path("f.hdr")).good());

    // Saving from an empty slot is an error and not a silent success, and again no file may
    // appear.
    Workspace empty;
    EXPECT_THROW(empty.SaveTiff(SlotId::Working, folder.Path("none.tif")), WorkspaceError);
    EXPECT_THROW(empty.SaveHdr(SlotId::Frequency, folder.Path("none.hdr")), WorkspaceError);
    EXPECT_FALSE(std::ifstream(folder.Path("none.tif")).good());
}

// A 16-bit picture keeps its white level through the commands that make a
// new working image from it; an 8-bit one and a spectrum read from a file
// come back at 255.
// A spectrum's file names the window it was weighted with, so the inverse of
// the file divides it out (or says it cannot) as the inverse of the spectrum
// in memory does; rectangular and Hamming spectra write the bytes they always
// wrote, which name no window.
TEST(Workspace, SpectrumFilesRememberTheirWindow)
{
    TempFolder folder;
    // 17 x 12 samples: one odd and one even length, away from the picture's corner.
    const Rect region{2, 1, 2 + 17, 1 + 12};
    const struct {
        WindowChoice window;
        bool named;
    } cases[] = {
        {WindowFunction::Rectangular, false},    {WindowFunction::Hamming, false},
        {{WindowFunction::Gaussian, 1.0}, true}, {{WindowFunction::Tukey, 0.25}, true},
        {WindowFunction::BlackmanHarris, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WindowChoiceText(c.window));
        Workspace made;
        PutPicture(made, 24, 16);
        const Array2D<int> original = ImageCast<Int3chImage>(made.WorkImage())->layer[1];
        ASSERT_TRUE(made.Forward(region, c.window));
        made.SaveTiff(SlotId::Frequency, folder.Path("s.tif"));
        const auto& layers = ImageCast<Cmplx3chImage>(made.FrequencyImage())->layer;
        // The same layers through the plain writer, which is told nothing about a window. This is
        // the reference for what a file without a window's name looks like.
        ASSERT_EQ(
            WriteTiffCmplx3ch(layers[0], layers[1], layers[2], folder.Path("bare.tif").c_str()), 0);
        EXPECT_EQ(ReadFileBytes(folder.Path("s.tif")) == ReadFileBytes(folder.Path("bare.tif")),
                  !c.named);

        Workspace read;
        read.Open(folder.Path("s.tif"));
        // A file that names no window reads back as the default choice. That includes the Hamming
        // spectrum, so whoever inverts such a file has to set the window again.
        const WindowChoice expected = c.named ? c.window : WindowChoice();
        EXPECT_EQ(read.SpectrumWindow(), expected);
        EXPECT_EQ(read.Filter().window, expected);
        // A file saved again from the spectrum read keeps its bytes.
        read.SaveTiff(SlotId::Frequency, folder.Path("again.tif"));
        EXPECT_EQ(ReadFileBytes(folder.Path("again.tif")),
                  ReadFileBytes(folder.Path(c.named ? "s.tif" : "bare.tif")));
        // Without a name in the file there is no window to divide out, so the inverse is checked
        // for the named ones alone.
        if (!c.named) continue;

        ASSERT_TRUE(read.Inverse());
        const Array2D<int>& back = ImageCast<Int3chImage>(read.WorkImage())->layer[1];
        ASSERT_TRUE(read.LastRoundTrip());
        // Whether the weights can be divided out depends on the window and on the size of the
        // region, so the test asks for it instead of assuming an answer for each window.
        const bool divided = WindowDividesOut(c.window, region.Width(), region.Height());
        EXPECT_EQ(read.LastRoundTrip()->windowKept, !divided);
        if (divided) {
            EXPECT_LE(LargestDifference(back, original, region), 1);
            continue;
        }
        // Left in, the result is the weighted picture.
        const std::vector<double> wx = WindowWeights(c.window, region.Width());
        const std::vector<double> wy = WindowWeights(c.window, region.Height());
        for (int y = 0; y < region.Height(); ++y)
            for (int x = 0; x < region.Width(); ++x)
                ASSERT_NEAR(back[y][x],
                            original[region.top + y][region.left + x] * wx[std::size_t(x)] *
                                wy[std::size_t(y)],
                            1.0)
                    << x << "," << y;
    }
}

// The centred unitary DFT of a float channel, in double, against the forward
// transform: the relative RMS difference.
double RelativeDifferenceFromDft(const Array2D<float>& in, const Array2D<ComplexFlt>& got)
{
    // Sums over the whole picture for every frequency, so the work grows with the square of the
    // number of samples. An 8 x 6 picture takes 48 * 48 = 2304 terms per channel. The picture must
    // not be all zero, or the last division has no meaning.
    const int w = in.width, h = in.height;
    const double pi2 = 6.283185307179586;
    double error = 0.0, norm = 0.0;
    for (int ky = 0; ky < h; ++ky)
        for (int kx = 0; kx < w; ++kx) {
            std::complex<double> sum = 0.0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    sum += double(in[y][x]) *
                           std::polar(1.0, -pi2 * (double(kx) * x / w + double(ky) * y / h));
            // Dividing by the square root of the number of samples makes the transform unitary, so
            // the energy of the spectrum equals that of the picture.
            sum /= std::sqrt(double(w) * h);
            // The sum counts frequencies from zero while the result under test has zero in the
            // middle. For a width of 8, kx = 0 is found in column 4, kx = 3 in column 7 and kx = 4
            // wraps round to column 0.
            const ComplexFlt g = got[(ky + h / 2) % h][(kx + w / 2) % w];
            error += std::norm(std::complex<double>(g) - sum);
            norm += std::norm(sum);
        }
    // The error is taken relative to the size of the spectrum, so the limit a caller sets does not
    // depend on how bright the picture is.
    return std::sqrt(error / norm);
}

TEST(Workspace, FloatPicturesStayFloatThroughOpenForwardColourAndSave)
{
    TempFolder folder;
    // The fixed seed repeats the same samples on each run, so a failure can be reproduced.
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    Array2D<float> rgb[3];
    for (auto& channel : rgb) {
        channel.Resize(8, 6);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) channel[y][x] = fraction(rng);
    }
    const std::string file = folder.Path("floats.tif");
    ASSERT_EQ(WriteTiffFlt3ch(rgb[0], rgb[1], rgb[2], file.c_str()), 0);

    Workspace ws;
    ws.Open(file);
    const auto* image = ImageCast<Flt3chImage>(ws.WorkImage());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->whiteLevel, 1.0);
    EXPECT_EQ(ws.OpenedBitsPerSample(), 32);
    // Compares bytes, not values: opening a float file may not change a single bit of its 8 * 6 =
    // 48 samples per channel.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(std::memcmp(image->layer[c].data, rgb[c].data, sizeof(float) * 48), 0) << c;

    // Fractions are transformed as they are, not rounded first.
    ASSERT_TRUE(ws.Forward(Rect{0, 0, 8, 6}, WindowFunction::Rectangular));
    const auto* spectrum = ImageCast<Cmplx3chImage>(ws.FrequencyImage());
    ASSERT_NE(spectrum, nullptr);
    for (int c = 0; c < 3; ++c)
        EXPECT_LT(RelativeDifferenceFromDft(rgb[c], spectrum->layer[c]), 1e-6) << c;

    // Colour commands work in float: there and back keeps the fractions (to
    // the four digits of the conversion's coefficients), where integers
    // would round them all away.
    ASSERT_TRUE(ws.ToYCrCb());
    ASSERT_TRUE(ws.ToRgb());
    // Fetched again after the conversions, so the check also covers the kind of image the slot
    // holds now.
    image = ImageCast<Flt3chImage>(ws.WorkImage());
    ASSERT_NE(image, nullptr);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_NEAR(image->layer[c][y][x], rgb[c][y][x], 1e-3);

    // A float working image saves as float samples.
    const std::string saved = folder.Path("saved.tif");
    ws.SaveTiff(SlotId::Working, saved);
    EXPECT_EQ(TiffKind(saved), Flt3chImage::kKind);
    const auto& shown = image->layer;
    // Worked out before ToGrey, because the layers referred to here belong to the image that the
    // conversion is about to replace.
    const double y = 0.299 * shown[0][2][3] + 0.587 * shown[1][2][3] + 0.114 * shown[2][2][3];
    ASSERT_TRUE(ws.ToGrey());
    const auto* grey = ImageCast<FltImage>(ws.WorkImage());
    ASSERT_NE(grey, nullptr);
    EXPECT_NEAR(grey->layer[0][2][3], y, 1e-6);
}

TEST(Workspace, FloatPicturesShowWithTheWhiteLevelOfTheirData)
{
    // White is the largest finite sample if that lies above 1, and 1 otherwise. Data up to 3.5
    // gives 3.5, data up to 0 gives 1, and in the last row the infinity is skipped in favour of
    // 2.5.
    const struct {
        const char* name;
        float samples[4];
        double white;
    } cases[] = {
        {"within 0 … 1", {0.0f, 0.25f, 1.0f, 0.5f}, 1.0},
        {"beyond 1", {-3.0f, 0.25f, 3.5f, 2.0f}, 3.5},
        {"nothing above 0", {-3.0f, -0.25f, 0.0f, -2.0f}, 1.0},
        {"infinities and NaN are passed over", {INFINITY, NAN, 2.5f, -INFINITY}, 2.5},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Array2D<float> samples(2, 2);
        std::copy(c.samples, c.samples + 4, samples.data);
        const std::string file = folder.Path("grey.tif");
        ASSERT_EQ(WriteTiffFlt(samples, file.c_str()), 0);
        Workspace ws;
        ws.Open(file);
        ASSERT_NE(ImageCast<FltImage>(ws.WorkImage()), nullptr);
        EXPECT_EQ(ws.WorkImage()->whiteLevel, c.white);
        // The spectrum remembers it for the inverse.
        ASSERT_TRUE(ws.Forward(Rect{0, 0, 2, 2}, WindowFunction::Rectangular));
        // Kept in a field apart from the spectrum's own whiteLevel, so that the inverse can give
        // the picture its scale back.
        EXPECT_EQ(ws.FrequencyImage()->sourceWhiteLevel, c.white);
    }
}

TEST(Workspace, SixteenBitDepthCarriesThroughInverseAndGrey)
{
    for (const int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        const double white = bits == 16 ? 65535.0 : 255.0;
        Workspace ws;
        DecodedPicture picture;
        picture.bitsPerSample = bits;
        // Integer arrays start undefined: black first, then one white sample.
        for (Array2D<int>& a : picture.channel) {
            a.Resize(6, 4);
            for (int y = 0; y < 4; ++y) std::fill(a.rows[y], a.rows[y] + 6, 0);
        }
        // One full-scale sample on black. A result clipped or scaled to 8 bits anywhere on the way
        // could not return 65535 here.
        picture.channel[0][1][2] = int(white);
        ws.TakePicture(picture, "picture");
        ASSERT_TRUE(ws.Forward(Rect{0, 0, 6, 4}, WindowFunction::Rectangular));
        // The spectrum's own level stays at 255 for both depths; the depth of the picture travels
        // separately.
        EXPECT_EQ(ws.FrequencyImage()->whiteLevel, 255.0);
        ASSERT_TRUE(ws.Inverse(SpectrumFilter{}));
        EXPECT_EQ(ws.WorkImage()->whiteLevel, white);
        // Compared exactly: even at 16 bits the way through the float spectrum and back must round
        // to the same integer.
        EXPECT_EQ(ImageCast<Int3chImage>(ws.WorkImage())->layer[0][1][2], int(white));
        ASSERT_TRUE(ws.ToGrey());
        EXPECT_EQ(ws.WorkImage()->whiteLevel, white);

        // The depth goes with the spectrum's file, which for an 8-bit
        // picture is the file the plain writer makes.
        TempFolder saved;
        const std::string spectrumFile = saved.Path("spectrum.tif");
        ws.SaveTiff(SlotId::Frequency, spectrumFile);
        const auto& layer = ImageCast<Cmplx3chImage>(ws.FrequencyImage())->layer;
        ASSERT_EQ(WriteTiffCmplx3ch(layer[0], layer[1], layer[2], saved.Path("plain.tif").c_str()),
                  0);
        // The two files are the same in the 8-bit case and must differ in the 16-bit case, where
        // the depth has to be stored as well.
        EXPECT_EQ(ReadFileBytes(spectrumFile) == ReadFileBytes(saved.Path("plain.tif")), bits == 8);
        // A workspace that has never held the picture, so the white level after its inverse can
        // come from the file alone.
        Workspace reopened;
        reopened.Open(spectrumFile);
        ASSERT_TRUE(reopened.Inverse(SpectrumFilter{}));
        EXPECT_EQ(reopened.WorkImage()->whiteLevel, white);
        EXPECT_EQ(ImageCast<Int3chImage>(reopened.WorkImage())->layer[0][1][2], int(white));
    }
    TempFolder folder;
    Array2D<ComplexFlt> spectrum(4, 4);
    // Row 2, column 2 is the centre of a 4 x 4 spectrum and so its zero frequency.
    spectrum[2][2] = ComplexFlt(16, 0);
    ASSERT_EQ(WriteTiffCmplx(spectrum, folder.Path("s.tif").c_str()), 0);
    Workspace ws;
    DecodedPicture deep;
    deep.bitsPerSample = 16;
    for (Array2D<int>& a : deep.channel) a.Resize(4, 4);
    // A 16-bit picture is in the working slot when a spectrum without a stored depth is opened.
    // The inverse must then use 255, not the 65535 left over from a picture the spectrum has
    // nothing to do with.
    ws.TakePicture(deep, "deep");
    ws.Open(folder.Path("s.tif"));
    ASSERT_TRUE(ws.Inverse(SpectrumFilter{}));
    EXPECT_EQ(ws.WorkImage()->whiteLevel, 255.0);
}

TEST(Workspace, PixelSizeGoesFromPictureToSpectrumAndBack)
{
    TempFolder folder;
    // The two directions differ, so exchanging x and y on the way would be noticed.
    const PixelSize size{0.5, 0.75, LengthUnit::Micrometre};
    for (int channels : {1, 3}) {
        SCOPED_TRACE(channels);
        Workspace ws([&](const std::string&, DecodedPicture& picture) {
            for (Array2D<int>& a : picture.channel) a.Resize(6, 4);
            picture.channels = channels;
            picture.pixelSize = size;
        });
        // What a window told of the new spectrum reads of it.
        struct : WorkspaceListener {
            PixelSize heard;
            void SlotChanged(const SlotEvent& e) override
            {
                // Reads the size during the notification itself. It has to be on the image before
                // listeners are told, or a window would label the new spectrum with a missing
                // scale.
                if (e.slot == SlotId::Frequency && e.change == SlotChange::Presented)
                    heard = e.image->pixelSize;
            }
        } listener;
        ws.AddListener(&listener);
        ws.Open(folder.Path("photo.png"));
        EXPECT_EQ(ws.WorkImage()->pixelSize, size);
        ASSERT_TRUE(ws.Forward(Rect{0, 0, 6, 4}, WindowFunction::Rectangular));
        EXPECT_EQ(ws.FrequencyImage()->pixelSize, size);
        EXPECT_EQ(listener.heard, size);
        ws.RemoveListener(&listener);

        // Through a file of the spectrum, and back to a picture.
        const std::string saved = folder.Path("spectrum.tif");
        ASSERT_EQ(SaveTiff(ws.FrequencyImage(), saved), 0);
        // Both sizes are wiped after the save, so what the images have afterwards must have come
        // from the file and not from an image still in its slot.
        ws.FrequencyImage()->pixelSize = PixelSize();
        ws.WorkImage()->pixelSize = PixelSize();
        ws.Open(saved);
        // Compared with a small tolerance, as the size has been through the file's own number
        // format and need not return to the last bit.
        EXPECT_NEAR(ws.FrequencyImage()->pixelSize.y, 0.75, 1e-6);
        ASSERT_TRUE(ws.Inverse());
        EXPECT_EQ(ws.WorkImage()->pixelSize.unit, LengthUnit::Micrometre);
        EXPECT_NEAR(ws.WorkImage()->pixelSize.x, 0.5, 1e-6);
    }
}
