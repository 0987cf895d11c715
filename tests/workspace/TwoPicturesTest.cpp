// The workspace's commands on the working image and a second picture: float
// results in the working slot, and second pictures that cannot be used.
#include "workspace/Workspace.h"

#include "base/CommandCancelled.h"
#include "fileio/TempFolder.h"
#include "fileio/TiffIO.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {
// Calls f once for each sample, row by row, and sizes channel 0 alone. With channels set to 1 the
// picture counts as grey, so the other channel arrays stay as they were constructed.
DecodedPicture Grey(int w, int h, const std::function<int(int, int)>& f)
{
    DecodedPicture p;
    p.channels = 1;
    p.channel[0].Resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.channel[0][y][x] = f(x, y);
    return p;
}

// The x * y term keeps the pattern from being a plain sum of a row part and a column part, and the
// remainder keeps it within 0 to 255. At (15, 11) it gives 165 + 77 + 165 = 407, which wraps to
// 151.
int Pattern(int x, int y) { return (11 * x + 7 * y + x * y) % 256; }

void PutPattern(Workspace& workspace, int w, int h)
{
    DecodedPicture picture = Grey(w, h, Pattern);
    workspace.TakePicture(picture, "picture");
}
}  // namespace

TEST(TwoPictures, ConvolvingWithADeltaKeepsThePictureAsFloats)
{
    Workspace workspace;
    PutPattern(workspace, 16, 12);
    // The single weight is 9, not 1, yet the result is expected to equal the picture. That holds
    // only if the point-spread function is scaled to a sum of 1 before it is used.
    const DecodedPicture delta = Grey(3, 3, [](int x, int y) { return x == 1 && y == 1 ? 9 : 0; });
    ASSERT_TRUE(workspace.ConvolveWith(SecondPicture::Decoded(delta, "the delta")));
    const auto* result = ImageCast<FltImage>(workspace.WorkImage());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->description, "Convolved with the delta");
    // Visits rows 0, 5 and 10 and columns 0, 3 and so on to 15, so the first row and both outer
    // columns are among the samples. The expected value is divided by 255 because the float result
    // holds fractions of white.
    for (int y = 0; y < 12; y += 5)
        for (int x = 0; x < 16; x += 3)
            EXPECT_NEAR(result->layer[0][y][x], Pattern(x, y) / 255.0f, 1e-5f) << x << "," << y;
}

TEST(TwoPictures, UnusableSecondPicturesChangeNothing)
{
    TempFolder folder;
    const std::string spectrum = folder.Path("spectrum.tif");
    Array2D<ComplexFlt> values;
    values.Resize(8, 8);
    ASSERT_EQ(WriteTiffCmplx(values, spectrum.c_str()), 0);
    // Exceeds the 16 x 12 working picture in both directions.
    const DecodedPicture large = Grey(20, 20, Pattern);
    // Has the size of the working picture, so the lack of any variation is what makes it unfit,
    // not its dimensions.
    const DecodedPicture flat = Grey(16, 12, [](int, int) { return 7; });
    // A valid point-spread function of one sample, which leaves the negative k as the one reason
    // to refuse the deconvolution.
    const DecodedPicture delta = Grey(1, 1, [](int, int) { return 1; });
    // Each reason is a fragment that must occur in the error's text. The commands capture the
    // pictures and paths above by reference, so those must live until the loop below is done.
    const struct {
        const char* what;
        std::function<void(Workspace&)> command;
        const char* reason;
    } cases[] = {
        {"PSF larger than the picture",
         [&](Workspace& w) { w.ConvolveWith(SecondPicture::Decoded(large, "the large one")); },
         "Cannot use the large one as a point-spread function: "},
        {"spectrum as a reference", [&](Workspace& w) { w.AlignTo(SecondPicture::File(spectrum)); },
         "it holds a spectrum, not a picture"},
        {"flat reference",
         [&](Workspace& w) {
             w.CorrelateWith(SecondPicture::Decoded(flat, "the flat one"), false);
         },
         "Cannot correlate with the flat one"},
        {"negative k",
         [&](Workspace& w) { w.DeconvolveWith(SecondPicture::Decoded(delta, "delta"), -1.0); },
         "noise-to-signal ratio"},
        {"file without a decoder",
         [&](Workspace& w) { w.ConvolveWith(SecondPicture::File(folder.Path("psf.png"))); },
         "psf.png"},
    };
    for (const auto& c : cases) {
        Workspace workspace;
        PutPattern(workspace, 16, 12);
        // The address is kept as well as the description: a command that built an equal image and
        // swapped it into the slot would still be noticed.
        const Image* before = workspace.WorkImage();
        try {
            c.command(workspace);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const WorkspaceError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos)
                << c.what << ": " << error.what();
        }
        EXPECT_EQ(workspace.WorkImage(), before) << c.what;
        EXPECT_EQ(workspace.WorkImage()->description, "picture") << c.what;
    }
}

// A missing working image is answered with false rather than an exception. The second picture is
// usable, so nothing else can account for the refusal.
TEST(TwoPictures, CommandsWithoutAWorkingImageDoNothing)
{
    Workspace workspace;
    const DecodedPicture delta = Grey(1, 1, [](int, int) { return 1; });
    EXPECT_FALSE(workspace.AutoCorrelate());
    EXPECT_FALSE(workspace.AlignTo(SecondPicture::Decoded(delta, "delta")));
    EXPECT_FALSE(workspace.ConvolveWith(SecondPicture::Decoded(delta, "delta")));
    EXPECT_EQ(workspace.WorkImage(), nullptr);
}

TEST(TwoPictures, ACancelledCommandLeavesTheWorkingImageAsItWas)
{
    // Sample (x, y) takes the working picture's value at (x + 1, y), so this is the same pattern
    // moved one column to the left.
    const DecodedPicture other = Grey(16, 12, [](int x, int y) { return Pattern(x + 1, y); });
    const DecodedPicture psf = Grey(3, 3, [](int, int) { return 1; });
    const SecondPicture second = SecondPicture::Decoded(other, "the other");
    const SecondPicture blur = SecondPicture::Decoded(psf, "the blur");
    const struct {
        const char* what;
        std::function<void(Workspace&, const ProgressFunc&)> command;
    } cases[] = {
        {"autocorrelation", [](Workspace& w, const ProgressFunc& p) { w.AutoCorrelate(p); }},
        {"correlation",
         [&](Workspace& w, const ProgressFunc& p) { w.CorrelateWith(second, true, p); }},
        {"alignment", [&](Workspace& w, const ProgressFunc& p) { w.AlignTo(second, p); }},
        {"deconvolution",
         [&](Workspace& w, const ProgressFunc& p) { w.DeconvolveWith(blur, 0.1, p); }},
    };
    for (const auto& c : cases)
        for (const int stopAt : {0, 60, 100}) {
            Workspace workspace;
            PutPattern(workspace, 16, 12);
            const Image* before = workspace.WorkImage();
            int reports = 0;
            // Throws at the first report that reaches stopAt: 0 stops at the very first one, 60
            // part way. The 100 case needs a report of 100 to arrive while the slot still holds
            // the old image, so a command may store its result only after its last report.
            const ProgressFunc cancelling = [&](int percent) {
                ++reports;
                if (percent >= stopAt) throw CommandCancelled();
            };
            EXPECT_THROW(c.command(workspace, cancelling), CommandCancelled) << c.what << stopAt;
            EXPECT_GT(reports, 0) << c.what;
            EXPECT_EQ(workspace.WorkImage(), before) << c.what << " at " << stopAt;
            EXPECT_EQ(workspace.WorkImage()->description, "picture") << c.what;
        }
}
