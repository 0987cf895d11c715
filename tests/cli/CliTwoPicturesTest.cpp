// ondelle-cli correlate, align, convolve and deconvolve on small pictures
// written by the test: the shifts they print, the float images they write,
// and their errors.
#include "cli/CliSupport.h"

#include "fileio/TempFolder.h"
#include "fileio/TiffIO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The size of the frames cut from the texture. Texture() adds 20 samples to both, so a crop that
// starts at offset 10 has 10 samples to spare on each side.
constexpr int kW = 64, kH = 48;

// A smoothed noise texture, bigger than the frames cut from it.
Array2D<int> Texture()
{
    Array2D<int> noise(kW + 20, kH + 20), out(kW + 20, kH + 20);
    std::uint32_t state = 3;
    for (int y = 0; y < noise.height; ++y)
        for (int x = 0; x < noise.width; ++x) {
            // Unsigned arithmetic wraps at 2^32, so the sequence is the same on every run. The
            // sample is the top byte, 0 .. 255, because the low bits of such a generator repeat
            // after short periods.
            state = state * 1664525u + 1013904223u;
            noise[y][x] = int(state >> 24);
        }
    // The outer ring is skipped because the 3 × 3 window would reach outside the noise. The frames
    // never touch it: the widest move, c.bmp with dx = -5, reads up to column 63 + 10 + 5 = 78,
    // and the last smoothed column is 82.
    for (int y = 1; y + 1 < noise.height; ++y)
        for (int x = 1; x + 1 < noise.width; ++x) {
            int s = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) s += noise[y + j][x + i];
            out[y][x] = s / 9;
        }
    return out;
}

// The kW × kH frame of the texture whose content is moved by (dx, dy):
// frame(x, y) = texture(x + 10 − dx, y + 10 − dy), a crop, not a wrap.
void WriteFrame(const std::string& path, const Array2D<int>& texture, int dx, int dy)
{
    Array2D<int> rgb[3];
    for (Array2D<int>& c : rgb) {
        c.Resize(kW, kH);
        // A move of more than 10 either way would index outside the texture. The three channels
        // get the same samples, so a test may compare just one of them.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) c[y][x] = texture[y + 10 - dy][x + 10 - dx];
    }
    WriteBmp24(path, rgb);
}

void WriteDelta(const std::string& path, int size, int value)
{
    Array2D<int> rgb[3];
    for (Array2D<int>& c : rgb) {
        c.Resize(size, size);
        c = 0;
        // With an odd size the lit sample is the exact centre, (1, 1) for size 3, so convolving
        // with it moves nothing. A value of 0 gives a picture that adds up to 0.
        c[size / 2][size / 2] = value;
    }
    WriteBmp24(path, rgb);
}

class CliTwoPictures : public ::testing::Test {
protected:
    // Members are built before the constructor's body runs, so the folder and the texture are
    // ready when the frames are written. The framework makes a new fixture for each test, so the
    // inputs are written afresh.
    TempFolder folder;
    Array2D<int> texture = Texture();

    CliTwoPictures()
    {
        WriteFrame(folder.Path("a.bmp"), texture, 0, 0);
        WriteFrame(folder.Path("b.bmp"), texture, 3, -2);
        WriteFrame(folder.Path("c.bmp"), texture, -5, 4);
        WriteDelta(folder.Path("delta.bmp"), 3, 200);
        WriteDelta(folder.Path("black.bmp"), 3, 0);
        WriteTiffCmplx(Array2D<ComplexFlt>(4, 4), folder.Path("spectrum.tif").c_str());
    }
    CliRun Run(const std::string& line) { return RunCli(Words(line), folder.Path("")); }
};

TEST_F(CliTwoPictures, CorrelatePrintsTheShiftFromAToBAndWritesTheSurface)
{
    for (const char* kind : {"", " --phase"}) {
        const CliRun text = Run(std::string("correlate a.bmp b.bmp") + kind);
        ASSERT_EQ(text.status, 0) << text.err;
        double dx = 0, dy = 0, peak = 0;
        // The count of 3 is asserted first; otherwise a line that does not parse would leave zeros
        // to be judged as a shift.
        ASSERT_EQ(std::sscanf(text.out.c_str(), "%lf %lf %lf", &dx, &dy, &peak), 3) << text.out;
        EXPECT_NEAR(dx, 3, 0.1);
        EXPECT_NEAR(dy, -2, 0.1);
        EXPECT_GT(peak, 0.5);
        EXPECT_LE(peak, 1.0);

        // The pair is swapped in role as well as changed: from c at (-5, 4) to a at (0, 0) the
        // shift is (5, -4), so a result with the wrong sign fails.
        const CliRun json = Run(std::string("correlate c.bmp a.bmp --json -o surface.tif") + kind);
        ASSERT_EQ(json.status, 0) << json.err;
        const JsonValue shift = ParseJson(json.out);
        EXPECT_NEAR(shift["dx"].number, 5, 0.1);  // a is c moved back
        EXPECT_NEAR(shift["dy"].number, -4, 0.1);
        Array2D<float> surface;
        ASSERT_EQ(ReadTiffFlt(surface, folder.Path("surface.tif").c_str()), 0);
        ASSERT_EQ(surface.width, kW);
        int px = 0, py = 0;
        // The search starts from sample (0, 0) and moves on strictly larger values, so the first
        // of equal maxima would win.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (surface[y][x] > surface[py][px]) px = x, py = y;
        // No shift lies at the centre of the surface, (32, 24), so the shift (5, -4) puts the
        // maximum at (37, 20).
        EXPECT_EQ(px, kW / 2 + 5);
        EXPECT_EQ(py, kH / 2 - 4);
    }
}

TEST_F(CliTwoPictures, AlignMovesEveryFrameOntoTheReferenceAndPrintsTheDrift)
{
    const CliRun run = Run("align a.bmp b.bmp c.bmp -d out");
    ASSERT_EQ(run.status, 0) << run.err;
    double bx = 0, by = 0, cx = 0, cy = 0, peak = 0;
    // The format starts with the heading and goes straight to b.bmp, so a line for the reference
    // would stop the scan. Five numbers are stored: three for b.bmp and two for c.bmp, whose peak
    // is left unread.
    ASSERT_EQ(std::sscanf(run.out.c_str(), "file dx dy peak\nb.bmp %lf %lf %lf\nc.bmp %lf %lf", &bx,
                          &by, &peak, &cx, &cy),
              5)
        << run.out;
    EXPECT_NEAR(bx, 3, 0.1);
    EXPECT_NEAR(by, -2, 0.1);
    EXPECT_NEAR(cx, -5, 0.1);
    EXPECT_NEAR(cy, 4, 0.1);
    // Where the frame had content of the reference, it now lies on it.
    Array2D<float> r, g, b;
    ASSERT_EQ(ReadTiffFlt3ch(r, g, b, folder.Path("out/c.tif").c_str()), 0);
    double error = 0;
    int count = 0;
    // Moving c back by (5, -4) leaves strips at the borders with no content from its frame. A
    // margin of 8 keeps them out of the comparison, which leaves 48 × 32 samples.
    for (int y = 8; y < kH - 8; ++y)
        for (int x = 8; x < kW - 8; ++x, ++count)
            error += std::abs(g[y][x] - texture[y + 10][x + 10] / 255.0);
    // A mean is used because a shift that is a fraction of a sample off blurs single samples. The
    // bound of 0.03 is about 7.7 of 255 levels.
    EXPECT_LT(error / count, 0.03);

    const CliRun json = Run("align a.bmp b.bmp -d out --json");
    ASSERT_EQ(json.status, 0) << json.err;
    const JsonValue table = ParseJson(json.out);
    EXPECT_EQ(table[0]["file"].text, "b.bmp");
    EXPECT_NEAR(table[0]["dx"].number, 3, 0.1);
}

TEST_F(CliTwoPictures, ConvolvingWithADeltaAndDeconvolvingGiveThePictureBack)
{
    // The delta's centre is 200, yet the picture must keep its brightness, so the PSF has to be
    // divided by its sum.
    ASSERT_EQ(Run("convolve a.bmp delta.bmp -o blurred.tif").status, 0);
    const CliRun back = Run("deconvolve blurred.tif delta.bmp --k 0 -o back.tif");
    ASSERT_EQ(back.status, 0) << back.err;
    for (const char* file : {"blurred.tif", "back.tif"}) {
        Array2D<float> c[3];
        ASSERT_EQ(ReadTiffFlt3ch(c[0], c[1], c[2], folder.Path(file).c_str()), 0) << file;
        // The tolerance is far below one 8-bit step, 1 / 255 or about 0.004, so a result rounded
        // to bytes on the way would fail.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_NEAR(c[1][y][x], texture[y + 10][x + 10] / 255.0, 1e-4) << file;
    }
}

TEST_F(CliTwoPictures, BadInputsAndCommandLinesAreRefused)
{
    struct Case {
        const char* line;
        int status;
        const char* message;  // start of the error line
    };
    // Status 1 stands for pictures that cannot be read or used, status 2 for a command line that
    // is wrong in itself.
    const Case cases[] = {
        {"convolve a.bmp black.bmp -o x.tif", 1,
         "ondelle-cli: black.bmp: the PSF's samples add up to 0"},
        {"deconvolve delta.bmp a.bmp -o x.tif", 1,
         "ondelle-cli: a.bmp: the PSF (64 \u00d7 48) is larger"},
        {"convolve a.bmp spectrum.tif -o x.tif", 1, "ondelle-cli: spectrum.tif: it is a spectrum"},
        {"correlate a.bmp missing.bmp", 1, "ondelle-cli: missing.bmp: the file does not exist"},
        {"correlate a.bmp black.bmp", 1, "ondelle-cli: the picture is flat"},
        {"correlate a.bmp", 2, "ondelle-cli: correlate takes two pictures"},
        {"correlate a.bmp b.bmp -o s.png", 2,
         "ondelle-cli: the correlation surface is a float TIFF"},
        {"convolve a.bmp delta.bmp", 2, "ondelle-cli: -o FILE is needed"},
        {"convolve a.bmp -o x.tif", 2, "ondelle-cli: convolve takes a PICTURE and a PSF"},
        {"deconvolve a.bmp delta.bmp --k -1 -o x.tif", 2, "ondelle-cli: invalid value"},
        {"convolve a.bmp delta.bmp --k 1 -o x.tif", 2,
         "ondelle-cli: the convolve command takes no --k"},
        {"align a.bmp b.bmp", 2, "ondelle-cli: -d DIR is needed"},
        {"align a.bmp -d out", 2, "ondelle-cli: align takes a REFERENCE"},
        {"align a.bmp b.bmp b.bmp -d out", 2, "ondelle-cli: \"b.bmp\" and \"b.bmp\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const CliRun run = Run(c.line);
        EXPECT_EQ(run.status, c.status);
        // A search back from position 0 can match just at the start, so this asks whether the
        // error text begins with the message.
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // A frame that fails leaves the others aligned.
    const CliRun run = Run("align a.bmp missing.bmp b.bmp -d out");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("ondelle-cli: missing.bmp: the file does not exist", 0), 0u) << run.err;
    // The exact listing also shows that the reference is not written to the folder and that the
    // failed frame leaves no file behind.
    EXPECT_EQ(FolderListing(folder.Path("out")), std::vector<std::string>{"b.tif"});
}

}  // namespace
