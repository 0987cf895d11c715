// ondelle-cli run as a user runs it: results compared with the same work
// done in-process by the transform, the workspace and the display renderer.
#include "cli/CliSupport.h"

#include "color/DisplayRenderer.h"
#include "fft/Window.h"
#include "fft/transform2d.h"
#include "fileio/TempFolder.h"
#include "fileio/TiffIO.h"
#include "model/Image.h"
#include "stats/PixelText.h"
#include "stats/Readout.h"
#include "workspace/Workspace.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Callers must name T, as in Fill<int>, because it cannot be deduced from a lambda through
// std::function. The callback takes (x, y) while the array is indexed [y][x].
template <class T> void Fill(Array2D<T>& a, int w, int h, const std::function<T(int, int)>& f)
{
    a.Resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) a[y][x] = f(x, y);
}

// Gives a repeatable picture with samples 0 to 255, so a test can call it again for the expected
// values instead of keeping a copy. At c = 1, x = 2, y = 3 the sample is 37 + 22 + 21 + 6 = 86.
// The unequal factors of x and y make a transposed result differ, and 37 * c sets the channels
// apart.
void MakePicture(int w, int h, Array2D<int> rgb[3])
{
    for (int c = 0; c < 3; ++c)
        Fill<int>(rgb[c], w, h,
                  [c](int x, int y) { return (37 * c + 11 * x + 7 * y + x * y) % 256; });
}

// Samples beyond the 8-bit range and negative ones: the integer kinds hold any int.
void MakeIntChannel(int w, int h, int seed, Array2D<int>& a)
{
    // The remainder is 0 to 1699 for these non-negative inputs, so samples run from -400 to 1299.
    // Seed 1 at x = 1, y = 4 gives 131 + 97 + 1556 = 1784, which wraps to 84 and becomes -316.
    Fill<int>(a, w, h,
              [seed](int x, int y) { return (seed * 131 + x * 97 + y * 389) % 1700 - 400; });
}

// The file's kind is checked against K before loading, so a file holding another kind yields
// false. A test that asserts Load therefore also asserts which kind the command wrote. LoadTiff
// reports success as 0.
template <class K> bool Load(K& image, const std::string& path)
{
    return TiffKind(path) == K::kKind && LoadTiff(&image, path) == 0;
}

// Reads an uncompressed 8-bit RGB TIFF, one strip or several, into three
// channels; false for a file of any other layout.
bool ReadRgbTiff8(const std::string& path, Array2D<int> rgb[3])
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return false;
    // TIFFGetField leaves its target alone when a tag is absent, so these starting values decide
    // what an absent tag means. Missing depth or sample count fails the layout test below, while a
    // missing sample format counts as unsigned, the TIFF default.
    std::uint32_t w = 0, h = 0;
    std::uint16_t bits = 0, samples = 0, photometric = 0, format = SAMPLEFORMAT_UINT;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &format);
    bool ok = bits == 8 && samples == 3 && photometric == PHOTOMETRIC_RGB &&
              format == SAMPLEFORMAT_UINT && !TIFFIsTiled(tif);
    // With an unsupported layout the buffer stays empty and both loops are skipped through ok, so
    // nothing is read and the caller's channels keep their size.
    std::vector<unsigned char> row(ok ? std::size_t(TIFFScanlineSize(tif)) : 0);
    for (int c = 0; c < 3 && ok; ++c) rgb[c].Resize(int(w), int(h));
    for (std::uint32_t y = 0; y < h && ok; ++y) {
        // A failed row clears ok, which ends both loops. The function then returns false with the
        // channels already resized and partly filled, so callers must not use them after false.
        ok = TIFFReadScanline(tif, row.data(), y) == 1;
        // Samples are interleaved by pixel: the green value of x = 2 is at index 3 * 2 + 1 = 7.
        for (std::uint32_t x = 0; x < w && ok; ++x)
            for (int c = 0; c < 3; ++c) rgb[c][int(y)][int(x)] = row[3 * x + std::size_t(c)];
    }
    // Reached for good and bad layouts alike, so the handle is released on each path once the open
    // has succeeded.
    TIFFClose(tif);
    return ok;
}

// Compares without a tolerance, which is what lets the tests claim exact results. For float types
// a NaN counts as different even from another NaN, while 0.0 and -0.0 count as equal.
template <class T> bool SameSamples(const Array2D<T>& a, const Array2D<T>& b)
{
    // Must come first: the loops index b with a's dimensions.
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!(a[y][x] == b[y][x])) return false;
    return true;
}

// GoogleTest builds a new fixture object for each test, so each one gets its own folder and files
// cannot leak between tests. Within a test the cases share the folder, and several of them reuse
// and overwrite names such as out.tif.
class CliCommands : public ::testing::Test {
protected:
    TempFolder folder;
    std::string Path(const std::string& name) const { return folder.Path(name); }
    // Command lines name files bare, while the in-process side goes through Path(). Both reach the
    // same files because the temporary folder is handed to RunCli along with the words.
    CliRun Run(const std::string& line) { return RunCli(Words(line), Path("")); }

    // Seeds 1 to 3 give the channels different samples, so swapped channels show up in a
    // comparison. A failed ASSERT in this helper or the two below leaves just the helper; the
    // calling test goes on and fails later at the missing file.
    void WriteInt3ch(const std::string& name, int w, int h)
    {
        Array2D<int> c[3];
        for (int k = 0; k < 3; ++k) MakeIntChannel(w, h, k + 1, c[k]);
        ASSERT_EQ(WriteTiffInt3ch(c[0], c[1], c[2], Path(name).c_str()), 0);
    }
    void WriteInt1ch(const std::string& name, int w, int h)
    {
        // Seed 5 is not among the colour image's seeds, so the grey image matches none of its
        // channels.
        Array2D<int> c;
        MakeIntChannel(w, h, 5, c);
        ASSERT_EQ(WriteTiffInt(c, Path(name).c_str()), 0);
    }
    // MakePicture keeps within 0 to 255, so the 24-bit file holds its samples unchanged and the
    // same call can supply the expected values later.
    void WriteBmp(const std::string& name, int w, int h)
    {
        Array2D<int> rgb[3];
        MakePicture(w, h, rgb);
        WriteBmp24(Path(name), rgb);
    }
};

TEST_F(CliCommands, ForwardThenInverseGivesTheImageBackExactly)
{
    // A picture through the decoder, a grey integer image and a colour one,
    // all of odd or awkward sizes.
    WriteBmp("picture.bmp", 37, 23);
    WriteInt1ch("grey.tif", 20, 13);
    WriteInt3ch("colour.tif", 17, 16);

    // One batch of three inputs: each result takes its input's stem, so picture.bmp becomes
    // spectra/picture.tif, the name the inverse reads. The test does not create spectra or back
    // itself, so the commands have to.
    CliRun forward = Run("forward picture.bmp grey.tif colour.tif -d spectra -q");
    ASSERT_EQ(forward.status, 0) << forward.err;
    EXPECT_EQ(TiffKind(Path("spectra/grey.tif")), CmplxImage::kKind);  // grey input: one channel
    EXPECT_EQ(TiffKind(Path("spectra/colour.tif")), Cmplx3chImage::kKind);
    CliRun inverse = Run("inverse spectra/picture.tif spectra/grey.tif spectra/colour.tif -d back");
    ASSERT_EQ(inverse.status, 0) << inverse.err;
    // Joining the two outputs checks both at once. The inverse runs without -q, so a plain
    // successful run must leave the standard output empty too.
    EXPECT_EQ(inverse.out + forward.out, "");

    Array2D<int> rgb[3];
    // The BMP's expected samples are generated again, while the two TIFF inputs are read back from
    // disk. Loading picture as Int3chImage also proves that the inverse wrote a three-channel
    // integer file.
    MakePicture(37, 23, rgb);
    Int3chImage picture, colour, colourIn;
    IntImage grey, greyIn;
    ASSERT_TRUE(Load(picture, Path("back/picture.tif")));
    ASSERT_TRUE(Load(colour, Path("back/colour.tif")) && Load(colourIn, Path("colour.tif")));
    ASSERT_TRUE(Load(grey, Path("back/grey.tif")) && Load(greyIn, Path("grey.tif")));
    for (int c = 0; c < 3; ++c) {
        EXPECT_TRUE(SameSamples(picture.layer[c], rgb[c])) << "picture channel " << c;
        EXPECT_TRUE(SameSamples(colour.layer[c], colourIn.layer[c])) << "colour channel " << c;
    }
    EXPECT_TRUE(SameSamples(grey.layer[0], greyIn.layer[0]));
}

// The spectrum's file names its window and the trend taken away, so a plain
// inverse divides the window out and adds the trend back where it can, and
// otherwise leaves the weighting in and says so.
TEST_F(CliCommands, InverseTakesTheWindowAndTrendTheSpectrumNames)
{
    WriteInt3ch("in.tif", 24, 18);
    // Whether a window can be divided out depends on its weight at the border, as the message
    // checked below says. By their usual definitions Hamming ends at 0.08, above the 0.05 limit,
    // and Hann falls to 0, which is why the first comes back and the second does not.
    const struct {
        const char* forwardOptions;
        const char* inverseOptions;
        bool back;  // the picture comes back within a rounding
    } cases[] = {
        {"--window gaussian:1", "", true},
        {"--window kaiser:2", "", true},
        {"--window hann", "", false},
        {"--window hann", " --window rectangular", false},
        {"--detrend plane", "", true},
        {"--detrend mean --rect 3,2,17,11", "", true},
        {"--window hamming --detrend plane", "", true},
        {"--window hann --detrend mean", "", false},
    };
    Int3chImage in;
    ASSERT_TRUE(Load(in, Path("in.tif")));
    for (const auto& c : cases) {
        const std::string forward = c.forwardOptions;
        SCOPED_TRACE(forward + c.inverseOptions);
        ASSERT_EQ(Run("forward in.tif -q -o s.tif " + forward).status, 0);
        // A spectrum of a rectangle has to be compared with that part of the original, so its
        // corner is appended to --original as ",3,2". The search text repeats the corner used in
        // the table: a case with another rectangle needs this line changed as well.
        const std::size_t rect = forward.find("--rect 3,2");
        const CliRun run = Run(std::string("inverse s.tif -q -o out.tif --original in.tif") +
                               (rect != std::string::npos ? ",3,2" : "") + c.inverseOptions);
        ASSERT_EQ(run.status, 0) << run.err;
        const bool said =
            run.out.find("window not divided out: its weight falls below 0.05 at the border") !=
            std::string::npos;
        // The message is expected when the window cannot be divided out and the user did not
        // choose one. Plain "--window hann" gives true; with "--window rectangular" on the inverse
        // the weighting stays in by request, so nothing is said although the picture does not come
        // back.
        EXPECT_EQ(said, !c.back && !*c.inverseOptions) << run.out;
        // Exact without a window to divide out.
        const bool exact = run.out.find("max 0,") != std::string::npos;
        // The comma closes the number, so "max 1," does not match a difference of 12 or 1.5. A
        // difference of 0 or 1 counts as coming back, and for the cases marked false neither may
        // appear.
        EXPECT_EQ(exact || run.out.find("max 1,") != std::string::npos, c.back) << run.out;
        // Removing and restoring a trend alone must round to the very same integers. Dividing by a
        // window may cost one step, so those cases are held to the looser check above.
        if (forward.find("--window") == std::string::npos) {
            EXPECT_TRUE(exact) << run.out;
        }
    }
}

// The expected spectrum is built from the two library steps, WindowRegion and then
// ForwardTransform2D, and must equal the command's file sample for sample. Any extra scaling or a
// different order in the command would fail.
TEST_F(CliCommands, ForwardIsTheWindowedTransformOfTheRectangle)
{
    WriteInt3ch("in.tif", 24, 18);
    Int3chImage source;
    ASSERT_TRUE(Load(source, Path("in.tif")));
    struct Case {
        const char* options;
        Rect region;
        WindowFunction window;
    };
    // The option gives left, top, width and height, but Rect holds left, top, right and bottom, so
    // 3,2,16,10 becomes {3, 2, 19, 12}. The last case, 9 by 17, ends at 18 and so touches the
    // bottom edge of the 24 x 18 image.
    const Case cases[] = {
        {"--rect 3,2,16,10", {3, 2, 19, 12}, WindowFunction::Rectangular},
        {"--window hamming", {0, 0, 24, 18}, WindowFunction::Hamming},
        {"--rect 5,1,9,17 --window=hamming", {5, 1, 14, 18}, WindowFunction::Hamming},  // odd sizes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const CliRun run = Run(std::string("forward in.tif -o out.tif ") + c.options);
        ASSERT_EQ(run.status, 0) << run.err;
        Cmplx3chImage spectrum;
        ASSERT_TRUE(Load(spectrum, Path("out.tif")));
        for (int k = 0; k < 3; ++k) {
            Array2D<ComplexFlt> windowed, expected;
            WindowRegion(source.layer[k], c.region, c.window, windowed);
            ForwardTransform2D(Transform2DOptions{nullptr, 1}, windowed, expected);
            EXPECT_TRUE(SameSamples(spectrum.layer[k], expected)) << "channel " << k;
        }
    }
}

TEST_F(CliCommands, InverseIsTheWorkspaceInverseWithTheEqualizer)
{
    WriteInt3ch("in.tif", 30, 22);
    ASSERT_EQ(Run("forward in.tif -o spectrum.tif").status, 0);
    struct Case {
        const char* options;
        int bands[7];
        double angle;  // NaN: every direction
        const char* channels;
        WindowFunction window;
    };
    // NaN marks "no direction" because any real number, 0 included, is a usable angle. It has to
    // be tested with isnan, since NaN is unequal even to itself.
    const double omni = std::nan("");
    const Case cases[] = {
        {"--bands 0,3,-5,20,0,0,10",
         {0, 3, -5, 20, 0, 0, 10},
         omni,
         "111",
         WindowFunction::Rectangular},
        {"--bands=-20,0,0,0,20,20,20 --directional 30 --channels 101",
         {-20, 0, 0, 0, 20, 20, 20},
         30.0,
         "101",
         WindowFunction::Rectangular},
        {"--bands 4,4,4,4,4,4,4 --directional -135.5 --window hamming",
         {4, 4, 4, 4, 4, 4, 4},
         -135.5,
         "111",
         WindowFunction::Hamming},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const CliRun run = Run(std::string("inverse spectrum.tif -o out.tif ") + c.options);
        ASSERT_EQ(run.status, 0) << run.err;

        // A fresh workspace for each case keeps the filter and result of one case out of the next.
        Workspace workspace;
        workspace.Open(Path("spectrum.tif"));
        SpectrumFilter settings;
        // The numbers given to --bands are positions, not gains, so they go through the same
        // conversion before they are compared with the command.
        for (int k = 0; k < 7; ++k)
            settings.equalizer.bandGain[k] = BandGainFromPosition(c.bands[k]);
        settings.equalizer.mode =
            std::isnan(c.angle) ? EqualizerMode::Omni : EqualizerMode::Directional;
        // The NaN marker must not reach the filter, where it could spread through the arithmetic,
        // so the omni case stores a plain 0.
        settings.equalizer.directionAngle = std::isnan(c.angle) ? 0.0 : c.angle;
        for (int k = 0; k < 3; ++k) settings.channelOn[k] = c.channels[k] == '1';
        settings.window = c.window;
        ASSERT_TRUE(workspace.Inverse(settings));
        // The pointer refers to an image held by the workspace, so workspace has to outlive the
        // comparison. The cast gives null for any other kind, and the assertion below tests that
        // before use.
        const auto* expected = ImageCast<Int3chImage>(workspace.WorkImage());
        Int3chImage result;
        ASSERT_TRUE(expected && Load(result, Path("out.tif")));
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(SameSamples(result.layer[k], expected->layer[k])) << "channel " << k;
    }
}

// --float keeps the fractions: a float TIFF with every bit of the
// workspace's float inverse, for one and three channels.
TEST_F(CliCommands, InverseFloatWritesTheUnroundedResult)
{
    WriteInt3ch("in3.tif", 30, 22);
    WriteInt1ch("in1.tif", 17, 12);
    // Both passes write the same spectrum.tif and out.tif. The status checks matter here: without
    // them a failed command could leave the previous input's file to be compared.
    for (const char* input : {"in3.tif", "in1.tif"}) {
        SCOPED_TRACE(input);
        ASSERT_EQ(Run(std::string("forward ") + input + " -o spectrum.tif --window hamming").status,
                  0);
        const CliRun run = Run("inverse spectrum.tif -o out.tif --bands 0,3,-5,20,0,0,10 --float");
        ASSERT_EQ(run.status, 0) << run.err;

        Workspace workspace;
        workspace.Open(Path("spectrum.tif"));
        // The inverse command names no window, so the settings start from the filter the workspace
        // holds after opening the Hamming spectrum. A default SpectrumFilter would ignore whatever
        // opening the file had set.
        SpectrumFilter settings = workspace.Filter();
        const int bands[7] = {0, 3, -5, 20, 0, 0, 10};
        for (int k = 0; k < 7; ++k) settings.equalizer.bandGain[k] = BandGainFromPosition(bands[k]);
        // The in-process counterpart of --float. Without it the workspace result would be of an
        // integer kind, both casts below would give null and the test would fail.
        settings.keepFractions = true;
        ASSERT_TRUE(workspace.Inverse(settings));
        // A null cast means the result is not three-channel, so the else branch tries the
        // one-channel kind and asserts it. A result of neither kind therefore fails instead of
        // passing unchecked.
        if (const auto* three = ImageCast<Flt3chImage>(workspace.WorkImage())) {
            Flt3chImage result;
            ASSERT_TRUE(Load(result, Path("out.tif")));
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(SameSamples(result.layer[k], three->layer[k])) << "channel " << k;
        } else {
            const auto* one = ImageCast<FltImage>(workspace.WorkImage());
            FltImage result;
            ASSERT_TRUE(one && Load(result, Path("out.tif")));
            EXPECT_TRUE(SameSamples(result.layer[0], one->layer[0]));
        }
    }
}

TEST_F(CliCommands, ConvertAndPixelsWriteWhatTheWorkspaceWrites)
{
    WriteInt3ch("in.tif", 9, 7);
    // Pairs a command line with the workspace calls that should give the same result. The function
    // writes its own file, so both sides go through a complete save before they are compared.
    struct Case {
        const char* line;
        std::function<void(Workspace&, const std::string& expected)> command;
    };
    const Case cases[] = {
        {"convert in.tif --to ycrcb -o out.tif",
         [](Workspace& w, const std::string& expected) {
             w.ToYCrCb();
             w.SaveTiff(SlotId::Working, expected);
         }},
        {"convert in.tif --to grey --from ycrcb -o out.tif",
         [](Workspace& w, const std::string& expected) {
             // Counterpart of --from ycrcb: the field is relabelled while the samples stay as they
             // are. It must precede ToGrey, which would otherwise convert the image under the
             // label it was opened with.
             w.WorkImage()->colorSpace = 1;
             w.ToGrey();
             w.SaveTiff(SlotId::Working, expected);
         }},
        {"pixels in.tif -o out.csv --rect 2,1,5,4 --format hex",
         [](Workspace& w, const std::string& expected) {
             PixelTextOptions options;
             options.intFormat = kIntHexadecimal;
             // The command's 2,1,5,4 is a corner and a size; as edges that is {2, 1, 7, 5}.
             w.SavePixelText(SlotId::Working, expected, Rect{2, 1, 7, 5}, options);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const CliRun run = Run(c.line);
        ASSERT_EQ(run.status, 0) << run.err;
        Workspace workspace;
        workspace.Open(Path("in.tif"));
        // The output name in the command line decides how results are compared: text byte for
        // byte, images by kind and samples.
        const bool text = std::string(c.line).find(".csv") != std::string::npos;
        c.command(workspace, Path(text ? "expected.csv" : "expected.tif"));
        const std::string expected = Path(text ? "expected.csv" : "expected.tif");
        const std::string got = Path(text ? "out.csv" : "out.tif");
        if (text) {
            EXPECT_EQ(ReadFileBytes(got), ReadFileBytes(expected));
        } else {
            // The same kind and samples; the file bytes may differ in tags.
            EXPECT_EQ(TiffKind(got), TiffKind(expected));
            // Load needs the image type at compile time, so both possible kinds have a pair ready.
            // If the two files differ in kind, the check above reports it and the Load of the
            // expected file then fails too.
            Int3chImage a3, b3;
            IntImage a1, b1;
            if (TiffKind(got) == Int3chImage::kKind) {
                ASSERT_TRUE(Load(a3, got) && Load(b3, expected));
                for (int k = 0; k < 3; ++k) EXPECT_TRUE(SameSamples(a3.layer[k], b3.layer[k]));
            } else {
                ASSERT_TRUE(Load(a1, got) && Load(b1, expected));
                EXPECT_TRUE(SameSamples(a1.layer[0], b1.layer[0]));
            }
        }
    }
}

TEST_F(CliCommands, RenderWritesThePictureTheImageWindowShows)
{
    WriteInt3ch("colour.tif", 13, 9);
    WriteInt1ch("grey.tif", 12, 10);
    ASSERT_EQ(Run("forward grey.tif -o spectrum.tif").status, 0);
    // The zoom is the command's percentage as a factor, so 33.3 becomes 0.333. The settings
    // function applies the rest of the options to a freshly opened image and a default
    // DisplayChoice.
    struct Case {
        const char* line;
        const char* input;
        const char* output;
        double zoom;
        std::function<void(Image&, DisplayChoice&)> settings;
    };
    // Shared by the BMP and the TIFF case, so both formats are held to the same picture. The white
    // level belongs to the image, while the channel switches and tone scale belong to the display
    // choice.
    const auto logSpectrum = [](Image& i, DisplayChoice& c) {
        i.whiteLevel = 2000;
        c.channelOn[1] = c.channelOn[2] = false;
        c.scale = ToneScale::Logarithmic;
    };
    const Case cases[] = {
        {"render colour.tif -o out.bmp --white-level 900 --gamma 1.5 --zoom 150", "colour.tif",
         "out.bmp", 1.5,
         [](Image& i, DisplayChoice&) {
             i.whiteLevel = 900;
             i.gamma = 1.5;
         }},
        {"render colour.tif -o out.bmp --colour-space ycrcb --no-abs --channels 110 --zoom 33.3",
         "colour.tif", "out.bmp", 0.333,
         [](Image& i, DisplayChoice& c) {
             i.SetColorSpace(ColorSpaceId::YCrCb);
             c.absolute = false;
             c.channelOn[2] = false;
         }},
        // A one-channel spectrum starts with only its magnitude shown.
        {"render spectrum.tif -o out.bmp --white-level 2000", "spectrum.tif", "out.bmp", 1.0,
         [](Image& i, DisplayChoice& c) {
             i.whiteLevel = 2000;
             c.channelOn[1] = c.channelOn[2] = false;
         }},
        {"render spectrum.tif -o out.bmp --log --white-level 2000", "spectrum.tif", "out.bmp", 1.0,
         logSpectrum},
        // A TIFF is the shown picture too, in 8-bit RGB, not the samples.
        {"render spectrum.tif -o out.tif --log --white-level 2000", "spectrum.tif", "out.tif", 1.0,
         logSpectrum},
        {"render colour.tif -o out.TIFF --colour-space hsv --zoom 150", "colour.tif", "out.TIFF",
         1.5, [](Image& i, DisplayChoice&) { i.SetColorSpace(ColorSpaceId::HSV); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const CliRun run = Run(c.line);
        ASSERT_EQ(run.status, 0) << run.err;
        Workspace workspace;
        workspace.Open(Path(c.input));
        // Opening a spectrum leaves no working image, so the frequency image is used instead. The
        // reference belongs to the workspace and is valid while that lives.
        Image& image = workspace.WorkImage() ? *workspace.WorkImage() : *workspace.FrequencyImage();
        DisplayChoice choice;
        // Must run before Render, which reads both the image's own display values and the choice.
        c.settings(image, choice);
        DisplayRenderer renderer;
        renderer.Render(image, true, choice);

        Array2D<int> rgb[3];
        const std::string output = Path(c.output);
        // The name's last letter picks the reader: "out.bmp" ends in p, while "out.tif" and
        // "out.TIFF" go to the TIFF reader, which also insists on 8-bit RGB.
        ASSERT_TRUE(output.back() == 'p' ? ReadBmp(output, rgb) : ReadRgbTiff8(output, rgb));
        const int w = image.Width(), h = image.Height();
        // Sizes are cut down, not rounded: 13 x 9 at 1.5 gives 19 x 13, and at 0.333 gives 4 x 2.
        ASSERT_EQ(rgb[0].width, int(w * c.zoom));
        ASSERT_EQ(rgb[0].height, int(h * c.zoom));
        const Array2D<unsigned char>* planes[3] = {&renderer.planeR, &renderer.planeG,
                                                   &renderer.planeB};
        // Mismatches are counted and checked once, so a wrong picture gives one failure with a
        // total instead of one per sample.
        int wrong = 0;
        for (int y = 0; y < rgb[0].height; ++y)
            for (int x = 0; x < rgb[0].width; ++x) {
                // The renderer's planes have the unzoomed size, so each output pixel is traced
                // back to its source by division and truncation. At 1.5 the last column, 18, comes
                // from 12; at 0.333 column 3 comes from 9. The limit keeps a floating-point result
                // from stepping past the last column.
                const int sx = std::min(int(x / c.zoom), w - 1);
                const int sy = std::min(int(y / c.zoom), h - 1);
                for (int k = 0; k < 3; ++k) wrong += rgb[k][y][x] != (*planes[k])[sy][sx];
            }
        EXPECT_EQ(wrong, 0);
    }
}

// readout prints what the image window's status bar shows over each position.
TEST_F(CliCommands, ReadoutPrintsTheWindowsReadoutOfEachPosition)
{
    WriteInt3ch("colour.tif", 13, 9);
    WriteInt1ch("grey.tif", 12, 10);
    ASSERT_EQ(Run("forward grey.tif -o spectrum.tif").status, 0);
    struct Case {
        const char* line;
        const char* input;
        bool channels[3];
        std::vector<std::pair<int, int>> positions;
    };
    // The positions include edges: 11,2 is in the last column of the 12 x 10 spectrum, and 12,8 is
    // the last pixel of the 13 x 9 picture.
    const Case cases[] = {
        {"readout spectrum.tif 6,5 0,0 11,2",
         "spectrum.tif",
         {true, true, true},
         {{6, 5}, {0, 0}, {11, 2}}},
        {"readout colour.tif 12,8 --channels 101", "colour.tif", {true, false, true}, {{12, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const CliRun run = Run(c.line);
        ASSERT_EQ(run.status, 0) << run.err;
        Workspace workspace;
        workspace.Open(Path(c.input));
        Image& image = workspace.WorkImage() ? *workspace.WorkImage() : *workspace.FrequencyImage();
        std::string expected;
        // One line per position in the order typed, each ended by a newline, the last included.
        // The comparison covers the entire output, so no heading may be added.
        for (auto [x, y] : c.positions)
            expected += ReadoutText(ReadPixel(image, x, y, c.channels)) + "\n";
        EXPECT_EQ(run.out, expected);
    }

    const CliRun run = Run("readout spectrum.tif 6,5 0,0 --json");
    ASSERT_EQ(run.status, 0) << run.err;
    const JsonValue list = ParseJson(run.out);
    ASSERT_EQ(list.items.size(), 2u);
    // Position 6,5 is the middle of the 12 x 10 spectrum, 12 / 2 and 10 / 2, where the frequency
    // is zero. Its period is infinite and its direction undefined, and JSON has no number for
    // either, hence null.
    const JsonValue& zero = list[0];
    EXPECT_EQ(zero["fx"].number, 0.0);
    EXPECT_EQ(zero["period"].type, JsonValue::Type::Null);  // infinite
    EXPECT_EQ(zero["direction"].type, JsonValue::Type::Null);
    const JsonValue& corner = list[1];
    EXPECT_EQ(corner["x"].number, 0.0);
    // Frequencies are in cycles per pixel from the centre: (0 - 6) / 12 and (0 - 5) / 10 are both
    // -0.5. The period is 1 / sqrt(0.25 + 0.25), the square root of 2, and the direction of (-0.5,
    // -0.5) is -135 degrees.
    EXPECT_EQ(corner["fx"].number, -0.5);
    EXPECT_EQ(corner["fy"].number, -0.5);
    EXPECT_DOUBLE_EQ(corner["period"].number, std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(corner["direction"].number, -135.0);
    Workspace workspace;
    workspace.Open(Path("spectrum.tif"));
    const ComplexFlt z = ImageCast<CmplxImage>(workspace.FrequencyImage())->layer[0][0][0];
    ASSERT_EQ(corner["channels"].items.size(), 1u);
    // The sample is widened to double before abs and arg, because float results would be too
    // coarse for EXPECT_DOUBLE_EQ.
    EXPECT_DOUBLE_EQ(corner["channels"][0]["magnitude"].number, std::abs(std::complex<double>(z)));
    EXPECT_DOUBLE_EQ(corner["channels"][0]["phase"].number, std::arg(std::complex<double>(z)));

    const JsonValue picture = ParseJson(Run("readout colour.tif 1,2 --json").out);
    EXPECT_EQ(picture[0]["channels"][2]["label"].text, "B");
    EXPECT_EQ(picture[0]["channels"].items.size(), 3u);
    // A picture has no frequencies, so the field must be absent altogether, unlike the null period
    // of the zero frequency.
    EXPECT_EQ(picture[0].fields.count("fx"), 0u);
}

TEST_F(CliCommands, InfoJsonListsKindSizeAndChannelStatistics)
{
    Array2D<int> grey;
    Fill<int>(grey, 4, 3, [](int x, int y) { return x * 10 - y * 7; });  // -14 .. 30, mean 8
    ASSERT_EQ(WriteTiffInt(grey, Path("grey.tif").c_str()), 0);
    WriteBmp("picture.bmp", 6, 5);

    const CliRun one = Run("info grey.tif --json");
    ASSERT_EQ(one.status, 0) << one.err;
    const JsonValue single = ParseJson(one.out);
    // A single input gives a bare object, not a list of one, so scripts can read its fields
    // directly. The three-input run below gives an array.
    ASSERT_EQ(single.type, JsonValue::Type::Object);
    EXPECT_EQ(single["file"].text, "grey.tif");
    EXPECT_EQ(single["kind"].text, "Int 1ch");
    EXPECT_EQ(single["width"].number, 4);
    EXPECT_EQ(single["height"].number, 3);
    ASSERT_EQ(single["channels"].items.size(), 1u);
    EXPECT_EQ(single["channels"][0]["min"].number, -14);
    EXPECT_EQ(single["channels"][0]["max"].number, 30);
    EXPECT_EQ(single["bits"].number, 32);
    EXPECT_EQ(single["whiteLevel"].number, 255);
    // The 10 * x part sums to 3 * 60 = 180 over the three rows and the 7 * y part to 4 * 21 = 84
    // over the four columns, giving 96 / 12 = 8.
    EXPECT_DOUBLE_EQ(single["channels"][0]["mean"].number, (180.0 - 84.0) / 12.0);

    // Several inputs give a list; a failed one is left out and reported.
    const CliRun several = Run("info picture.bmp missing.tif grey.tif --json -j 3");
    // One failed input makes the status 1 even though the other two are reported. With three jobs
    // the list must still follow the order of the command line, as the checks on its two entries
    // show.
    EXPECT_EQ(several.status, 1);
    EXPECT_NE(several.err.find("ondelle-cli: missing.tif: "), std::string::npos) << several.err;
    const JsonValue list = ParseJson(several.out);
    ASSERT_EQ(list.type, JsonValue::Type::Array);
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_EQ(list[0]["file"].text, "picture.bmp");
    EXPECT_EQ(list[0]["kind"].text, "Int 3ch");
    EXPECT_EQ(list[0]["bits"].number, 8);
    EXPECT_EQ(list[0]["channels"].items.size(), 3u);
    EXPECT_EQ(list[1]["file"].text, "grey.tif");
}
// Three 16-bit RGB pixels in a row: black, white and a mid grey.
void Write16BitRgbTiff(const std::string& path)
{
    // The tags have to be set before the strip is written, since libtiff works out the strip
    // layout from them.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 3);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    std::uint16_t samples[] = {0, 0, 0, 65535, 65535, 65535, 30001, 30001, 30001};
    // No rows-per-strip tag is set, so the whole image is strip 0: 3 pixels of 3 samples at 2
    // bytes make 18 bytes, the size of the array.
    TIFFWriteEncodedStrip(tif, 0, samples, sizeof samples);
    // Closing also writes the directory with the tags; without it the file could not be read back.
    TIFFClose(tif);
}

TEST_F(CliCommands, InfoReportsTheDepthAndFullValuesOf16BitPictures)
{
    Write16BitRgbTiff(Path("deep.tif"));
    const CliRun json = Run("info deep.tif --json");
    ASSERT_EQ(json.status, 0) << json.err;
    const JsonValue info = ParseJson(json.out);
    EXPECT_EQ(info["kind"].text, "Int 3ch");
    EXPECT_EQ(info["bits"].number, 16);
    EXPECT_EQ(info["whiteLevel"].number, 65535);
    ASSERT_EQ(info["channels"].items.size(), 3u);
    EXPECT_EQ(info["channels"][1]["min"].number, 0);
    EXPECT_EQ(info["channels"][1]["max"].number, 65535);
    // The samples 0, 65535 and 30001 add up to 95536, so the mean is about 31845.33. JSON keeps
    // the fraction, while the text form below shows 31845.
    EXPECT_DOUBLE_EQ(info["channels"][1]["mean"].number, 95536.0 / 3.0);

    const CliRun text = Run("info deep.tif");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "deep.tif: Int 3ch, 3 x 1, 16 bits, white level 65535\n"
                        "  channel 1: min 0, max 65535, mean 31845\n"
                        "  channel 2: min 0, max 65535, mean 31845\n"
                        "  channel 3: min 0, max 65535, mean 31845\n");

    // Rendered against its own white level: white is white, mid grey is grey.
    const CliRun render = Run("render deep.tif -o deep.bmp");
    ASSERT_EQ(render.status, 0) << render.err;
    Array2D<int> rgb[3];
    ASSERT_TRUE(ReadBmp(Path("deep.bmp"), rgb));
    EXPECT_EQ(rgb[1][0][0], 0);
    EXPECT_EQ(rgb[1][0][1], 255);
    // The range is wide on purpose of the tone curve: 30001 of 65535 is about 117 of 255 when
    // scaled evenly and about 179 with a gamma of 2.2. Cutting the value off at 255 would give
    // white and fail.
    EXPECT_GT(rgb[1][0][2], 100);
    EXPECT_LT(rgb[1][0][2], 200);

    // Its spectrum remembers the depth: the inverse shows as the picture did.
    ASSERT_EQ(Run("forward deep.tif -o spectrum.tif").status, 0);
    const CliRun spectrum = Run("info spectrum.tif");
    ASSERT_EQ(spectrum.status, 0) << spectrum.err;
    // Just the first line is compared, as the channel statistics follow it. The spectrum's own
    // white level, 255, stays separate from the 65535 of the picture it came from, which the
    // inverse needs.
    EXPECT_EQ(spectrum.out.substr(0, spectrum.out.find('\n')),
              "spectrum.tif: Complex 3ch, 3 x 1, 64 bits, white level 255, of a picture of white "
              "level 65535");
    const JsonValue spectrumJson = ParseJson(Run("info spectrum.tif --json").out);
    EXPECT_EQ(spectrumJson["pictureWhiteLevel"].number, 65535);
    // Both the rounded and the float inverse have to carry the white level on. Measured against
    // 255 instead of 65535, the mid grey of 30001 would lie far beyond white and differ from the
    // first rendering.
    for (const char* options : {"", " --float"}) {
        ASSERT_EQ(Run(std::string("inverse spectrum.tif -o back.bmp") + options).status, 0);
        Array2D<int> back[3];
        ASSERT_TRUE(ReadBmp(Path("back.bmp"), back));
        for (int c = 0; c < 3; ++c)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(back[c][0][x], rgb[c][0][x]) << options << " " << c << "," << x;
    }
}

// A spectrum's channel tells its magnitudes, real part and imaginary part
// apart instead of pooling the parts.
TEST_F(CliCommands, InfoOfASpectrumLabelsMagnitudesAndParts)
{
    // The array is 2 wide and 1 high. The magnitudes are 5 for 3 - 4i and 1 for -1, so their mean
    // is 3; the real parts average 1 and the imaginary parts -2. The three sets differ, so mixing
    // them up would show.
    Array2D<ComplexFlt> spectrum(2, 1);
    spectrum[0][0] = ComplexFlt(3, -4);
    spectrum[0][1] = ComplexFlt(-1, 0);
    ASSERT_EQ(WriteTiffCmplx(spectrum, Path("s.tif").c_str()), 0);
    const CliRun text = Run("info s.tif");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "s.tif: Complex 1ch, 2 x 1, 64 bits, white level 255\n"
                        "  channel 1 magnitude: min 1, max 5, mean 3\n"
                        "  channel 1 real part: min -1, max 3, mean 1\n"
                        "  channel 1 imaginary part: min -4, max 0, mean -2\n");
    const JsonValue json = ParseJson(Run("info s.tif --json").out);
    ASSERT_EQ(json["channels"].items.size(), 1u);
    // The channel's own min, max and mean describe the magnitude, as "of" says, and the parts sit
    // in the nested objects "real" and "imaginary".
    EXPECT_EQ(json["channels"][0]["of"].text, "magnitude");
    EXPECT_EQ(json["channels"][0]["max"].number, 5);
    EXPECT_EQ(json["channels"][0]["real"]["min"].number, -1);
    EXPECT_EQ(json["channels"][0]["imaginary"]["mean"].number, -2);
    // JSON states the picture's white level even when it is 255, while the text line above leaves
    // it out in that case.
    EXPECT_EQ(json["pictureWhiteLevel"].number, 255);
}

}  // namespace

// --report prints the workspace's report per input; --original lets it
// compare the result with the picture the spectrum came from.
TEST_F(CliCommands, InverseReportsEnergiesAndTheDifferenceFromTheOriginal)
{
    WriteInt3ch("in.tif", 24, 18);
    ASSERT_EQ(Run("forward in.tif -o spectrum.tif --rect 3,2,16,10").status, 0);
    Workspace workspace;
    workspace.Open(Path("spectrum.tif"));
    ASSERT_TRUE(workspace.Inverse(SpectrumFilter{}));
    // LastRoundTrip is read after a successful Inverse, whose figures it describes. The default
    // filter matches the command run without options, so the text can be expected word for word.
    const std::string energies = RoundTripText(*workspace.LastRoundTrip());

    // The form of out sets the check: empty or ending in a newline means the entire output,
    // anything else a part of it. The corner 9,2 fails because the 16 wide rectangle would reach
    // column 25 of a 24 wide original.
    const struct Case {
        const char* options;
        int status;
        std::string out;  // "" when nothing is printed
        const char* error;
    } cases[] = {
        {"", 0, "", ""},
        {"--report", 0, "spectrum.tif: " + energies + "\n", ""},
        {"--original in.tif,3,2", 0,
         "spectrum.tif: " + energies + "; from the original: max 0, RMS 0\n", ""},
        // Not where the spectrum came from: the report says how far off it is.
        {"--original in.tif,4,2", 0, "from the original: max ", ""},
        // Filtered: no difference is measured.
        {"--original in.tif,3,2 --bands 0,0,0,0,0,0,5", 0, "", ""},
        {"--original in.tif,9,2", 1, "", "does not lie inside the original's 24 x 18"},
        {"--original missing.tif", 1, "", "the original \"missing.tif\": the file does not exist"},
        {"--original spectrum.tif", 1, "", "is a spectrum, not a picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // All cases run with -q, so the table also shows that a requested report is printed in
        // spite of it.
        const CliRun run = Run(std::string("inverse spectrum.tif -o out.tif -q ") + c.options);
        EXPECT_EQ(run.status, c.status) << run.err;
        // Searching for an empty string succeeds at position 0, so cases without an expected error
        // pass here whatever the error output holds.
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        // Failed and filtered runs are checked just for the absence of a comparison. A filtered
        // run may still print its energies, so its empty out must not be taken as "no output", and
        // the loop moves on before the checks below.
        if (c.status != 0 || std::string(c.options).find("--bands") != std::string::npos) {
            EXPECT_EQ(run.out.find("original"), std::string::npos) << run.out;
            continue;
        }
        if (c.out.empty() || c.out.back() == '\n')
            EXPECT_EQ(run.out, c.out);
        else
            EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    }
}
