// What ondelle-cli does with bad input: a clear "ondelle-cli: FILE: reason"
// line, the documented exit status, and no output (not even a temporary file)
// for an input that failed, while the other inputs are still done.
#include "cli/CliSupport.h"

#include "fileio/FileSizeLimit.h"
#include "fileio/TempFolder.h"
#include "fileio/TiffIO.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// Holds a folder of good and deliberately bad inputs for each test, and runs the command line tool
// inside it. The tests compare the error text, the exit status and then the folder's contents, so
// an output or temporary file left by a failed run shows up as an extra name. gtest builds a new
// object of this class for every test, so each starts from the same files.
class CliErrors : public ::testing::Test {
protected:
    TempFolder folder;

    // Each name made here must also stand in kFixtures, or the listing comparison fails for every
    // case.
    CliErrors()
    {
        // Width comes first here, while samples are indexed [y][x]. Several cases depend on the 8
        // x 6 size: the rectangle 4,4,5,5 would reach column 9 and row 9, and the position 8,0 is
        // one past the last column, 7.
        Array2D<int> grey(8, 6);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) grey[y][x] = x * y;
        WriteTiffInt(grey, folder.Path("good.tif").c_str());
        Array2D<int> rgb[3];
        for (auto& c : rgb) c = grey;
        WriteBmp24(folder.Path("good.bmp"), rgb);
        // A picture whose header promises more than the file holds, and a
        // TIFF cut off half way through its samples.
        std::ofstream(folder.Path("damaged.bmp"), std::ios::binary) << "BM\x36\x10\0\0garbage";
        // Half the bytes of a valid file are kept, so the file still starts as a TIFF does and the
        // failure comes from what is missing after that.
        std::vector<unsigned char> tiff = ReadFileBytes(folder.Path("good.tif"));
        tiff.resize(tiff.size() / 2);
        WriteFileBytes(folder.Path("cut.tif"), tiff);
        // A complex image is a valid file of the wrong kind for forward, which must refuse it, and
        // the right kind for inverse, peaks and mask, whose cases need a usable spectrum to get as
        // far as their own error.
        WriteTiffCmplx(Array2D<ComplexFlt>(4, 4), folder.Path("spectrum.tif").c_str());
        // An ordinary file standing where a folder is wanted, both as the parent in
        // plainfile/x.tif and as the target of -d.
        std::ofstream(folder.Path("plainfile")) << "not a folder";
        // Opening a pipe for reading waits until something opens it for writing, which nothing
        // here does. The tool has to look at the file type before it opens the name, or the test
        // hangs.
        mkfifo(folder.Path("pipe.tif").c_str(), 0600);
        std::filesystem::create_directory(folder.Path("spectra"));
        // The mask has one shape, and its negative radius is what the message must name. Shapes
        // are counted from 1 in that message.
        std::ofstream(folder.Path("bad.mask.json"))
            << R"({"ondelle-mask": 1, "shapes": [{"kind": "spot", "fx": 0.1, "fy": 0,)"
            << R"( "radius": -1, "mode": "stop", "softness": 0}]})";
        WriteFiveChannelTiff(folder.Path("fivefold.tif"));
    }
    // Signed samples in a layout no image kind takes.
    static void WriteFiveChannelTiff(const std::string& path)
    {
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        // A fatal assertion returns from this helper only, and the constructor then carries on. It
        // needs a function returning void, so it could not stand in the constructor itself.
        ASSERT_TRUE(tif);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 5);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_INT);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        // One pixel of five 16-bit samples makes a strip of 10 bytes, which is the size passed to
        // libtiff below. The message expected for this file repeats both the 16 bits and the 5
        // channels.
        std::int16_t samples[5] = {};
        TIFFWriteEncodedStrip(tif, 0, samples, sizeof samples);
        TIFFClose(tif);
    }
    // The tool runs with the temporary folder as its base, so the cases can use bare names and
    // expect the same bare names in the messages.
    CliRun Run(const std::string& line) { return RunCli(Words(line), folder.Path("")); }
};

// Compared with FolderListing as a whole, so the order counts as well as the names: keep it
// sorted, with "spectra" before "spectrum.tif".
const std::vector<std::string> kFixtures = {
    "bad.mask.json", "cut.tif",  "damaged.bmp", "fivefold.tif", "good.bmp",
    "good.tif",      "pipe.tif", "plainfile",   "spectra",      "spectrum.tif"};

// All cases share one folder and run one after the other. Each must leave it as it found it,
// because a file left by one case would also fail the listing of those that follow.
TEST_F(CliErrors, EachFailureHasItsStatusAndReasonAndWritesNothing)
{
    // A status of 1 means an input, mask or output failed while the command was carried out, and 2
    // means the command line itself was refused. The message is matched as a prefix, so a text
    // ending in a newline pins the whole first line.
    struct Case {
        const char* line;
        int status;
        const char* message;  // start of the error line
    };
    // Two inputs with -d are refused when their outputs would share a name: forward writes
    // good.tif and good.bmp both as out/good.tif. A single -o name cannot serve two inputs either.
    const Case cases[] = {
        // Input failures: status 1, the file named first.
        {"forward missing.png -d out", 1, "ondelle-cli: missing.png: the file does not exist"},
        {"info pipe.tif", 1, "ondelle-cli: pipe.tif: it is not a file"},  // would block a reader
        {"info spectra", 1, "ondelle-cli: spectra: it is not a file"},
        {"forward damaged.bmp -d out", 1, "ondelle-cli: damaged.bmp: "},
        {"forward cut.tif -d out", 1, "ondelle-cli: cut.tif: "},
        {"info cut.tif", 1, "ondelle-cli: cut.tif: "},
        {"forward fivefold.tif -d out", 1,
         "ondelle-cli: fivefold.tif: Cannot open \"fivefold.tif\": 16-bit signed samples in 5 "
         "channels are not supported."},
        {"forward spectrum.tif -d out", 1, "ondelle-cli: spectrum.tif: it holds a spectrum"},
        {"inverse good.tif -d out", 1, "ondelle-cli: good.tif: it holds no spectrum"},
        {"forward good.tif -o out.hdr", 1, "ondelle-cli: good.tif: an HDR file holds no complex"},
        {"forward good.tif --rect 4,4,5,5 -d out", 1, "ondelle-cli: good.tif: the rectangle"},
        {"convert good.tif --to ycrcb -d out", 1, "ondelle-cli: good.tif: it is a one-channel"},
        {"readout good.tif 1,1 8,0", 1,
         "ondelle-cli: good.tif: the position 8,0 lies outside the 8 x 6 image"},
        // Outputs that cannot be written: status 1.
        {"forward good.tif -o nofolder/x.tif", 1, "ondelle-cli: good.tif: Cannot save \""},
        {"forward good.tif -o plainfile/x.tif", 1, "ondelle-cli: good.tif: Cannot save \""},
        {"render good.tif -o nofolder/x.tif", 1,
         "ondelle-cli: good.tif: Cannot save \"nofolder/x.tif\": "},
        {"forward good.tif -d plainfile", 1, "ondelle-cli: plainfile: cannot make the folder"},
        {"profile missing.png", 1, "ondelle-cli: missing.png: the file does not exist"},
        {"profile damaged.bmp --json", 1, "ondelle-cli: damaged.bmp: "},
        {"profile good.tif -o nofolder/p.csv --csv", 1, "ondelle-cli: good.tif: cannot write"},
        // Usage errors: status 2 and a usage line.
        {"forward good.tif -d out --frobnicate", 2, "ondelle-cli: unknown option --frobnicate"},
        {"frobnicate good.tif", 2, "ondelle-cli: unknown command"},
        {"", 2, "ondelle-cli: no command given"},
        {"inverse good.tif -d out --bands 0,0,0,0,0,0,21", 2, "ondelle-cli: invalid value"},
        {"inverse good.tif -d out --bands 0,0,0", 2, "ondelle-cli: invalid value"},
        {"inverse good.tif -d out --directional 400", 2, "ondelle-cli: invalid value"},
        {"render good.tif -d out --zoom 5", 2, "ondelle-cli: invalid value"},
        {"render good.tif -d out --gamma 0", 2, "ondelle-cli: invalid value"},
        {"forward good.tif -d out --rect 1,2,3", 2, "ondelle-cli: invalid value"},
        {"forward good.tif -d out -j 0", 2, "ondelle-cli: invalid value"},
        {"forward good.tif -d out --gamma 2", 2, "ondelle-cli: the forward command takes no"},
        {"forward good.tif", 2, "ondelle-cli: -o FILE or -d DIR is needed"},
        {"forward good.tif good.bmp -o x.tif", 2, "ondelle-cli: -o names one output"},
        {"forward good.tif good.bmp -d out", 2, "ondelle-cli: \"good.tif\" and \"good.bmp\""},
        {"forward good.tif -o out.gif", 2, "ondelle-cli: cannot tell the format"},
        {"render good.tif -o out.hdr", 2, "ondelle-cli: render writes the picture as shown"},
        {"render good.tif -o out.csv", 2, "ondelle-cli: render writes the picture as shown"},
        {"convert good.bmp --to grey -o good.bmp", 2, "ondelle-cli: the output \"good.bmp\""},
        {"estimate 100", 2, "ondelle-cli: estimate takes WIDTH and HEIGHT"},
        {"forward -o x.tif", 2, "ondelle-cli: no input file given"},
        {"readout good.tif", 2, "ondelle-cli: readout takes INPUT and one or more X,Y"},
        {"readout good.tif 1,2,3", 2, "ondelle-cli: invalid value"},
        {"readout good.tif 1,-2", 2, "ondelle-cli: invalid value"},
        {"readout good.tif 1,1 -o x.txt", 2, "ondelle-cli: the readout command takes no -o"},
        {"profile good.tif --angular --fit 0.1,0.2", 2, "ondelle-cli: --fit fits the radial"},
        {"profile good.tif --angle 0 --half-width 100", 2, "ondelle-cli: invalid value"},
        {"profile good.tif -d out", 2, "ondelle-cli: the profile command takes no -d"},
        // Masks and peaks: a mask file is checked before any input is run.
        {"inverse spectrum.tif -d out --mask bad.mask.json", 1,
         "ondelle-cli: bad.mask.json: shape 1: radius is negative\n"},
        {"inverse spectrum.tif -d out --mask none.mask.json", 1,
         "ondelle-cli: none.mask.json: the file does not exist\n"},
        {"peaks good.tif", 1, "ondelle-cli: good.tif: it holds no spectrum"},
        {"mask good.tif --find-peaks -o x.mask.json", 1,
         "ondelle-cli: good.tif: it holds no spectrum"},
        {"mask spectrum.tif --find-peaks -o nofolder/x.mask.json", 1,
         "ondelle-cli: spectrum.tif: Cannot save \"nofolder/x.mask.json\""},
        {"inverse spectrum.tif -d out --threshold 5", 2,
         "ondelle-cli: --threshold and --min-radius go with --notch-peaks"},
        {"inverse spectrum.tif -d out --notch-peaks --threshold 0.5", 2,
         "ondelle-cli: invalid value"},
        {"peaks spectrum.tif --min-radius 2", 2, "ondelle-cli: invalid value"},
        {"peaks spectrum.tif good.tif", 2, "ondelle-cli: peaks takes one input"},
        {"peaks spectrum.tif -o x.txt", 2, "ondelle-cli: the peaks command takes no -o"},
        {"mask spectrum.tif -o x.mask.json", 2,
         "ondelle-cli: mask makes its shapes from the peaks"},
        {"mask spectrum.tif --find-peaks -o x.json", 2, "ondelle-cli: mask writes a mask file"},
        {"mask spectrum.tif --find-peaks", 2, "ondelle-cli: -o FILE.mask.json is needed"},
    };
    for (const Case& c : cases) {
        // Adds the command to any failure report, since all cases fail at the same few assertions.
        SCOPED_TRACE(c.line);
        const CliRun run = Run(c.line);
        EXPECT_EQ(run.status, c.status);
        // Searching backwards from position 0 can match only at the very start, so this tests a
        // prefix without scanning the rest of the text.
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\033'), std::string::npos) << "no terminal codes in a pipe";
        // The newline in front of "Usage: " makes sure the reason comes first and the usage text
        // starts a line of its own after it.
        if (c.status == 2) {
            EXPECT_NE(run.err.find("\nUsage: "), std::string::npos) << run.err;
        }
        EXPECT_EQ(run.out, "");
        // Nothing written: at most an empty output folder, no temporary files.
        std::vector<std::string> listing = FolderListing(folder.Path(""));
        // The output folder may have been made before the failure was found. It is accepted only
        // when empty, then removed and the listing taken again, so that the next case starts from
        // the fixtures alone. On a folder that is not empty, remove throws and ends the test.
        if (std::filesystem::is_directory(folder.Path("out"))) {
            EXPECT_TRUE(std::filesystem::is_empty(folder.Path("out")));
            std::filesystem::remove(folder.Path("out"));
            listing = FolderListing(folder.Path(""));
        }
        EXPECT_EQ(listing, kFixtures);
    }
}

TEST_F(CliErrors, OneBadInputAmongSeveralFailsAloneAndTheOthersAreWritten)
{
    // The copy needs another stem: good.bmp beside good.tif would be refused as two inputs with
    // one output name, and nothing would run.
    std::filesystem::copy_file(folder.Path("good.bmp"), folder.Path("picture.bmp"));
    // Neither out nor out/deeper exists yet, so the run has to make both levels. The damaged file
    // stands in the middle, with a good one on each side of it.
    const CliRun run = Run("forward good.tif damaged.bmp picture.bmp -d out/deeper -j 2 -q");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("ondelle-cli: damaged.bmp: ", 0), 0u) << run.err;
    // One newline means one error line, with nothing printed about the inputs that worked.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "");
    // The exact listing shows that damaged.bmp left neither an output nor a temporary file. The
    // BMP input comes out under the extension .tif.
    const std::vector<std::string> written = {"good.tif", "picture.tif"};
    EXPECT_EQ(FolderListing(folder.Path("out/deeper")), written);
}

// Every failure says why in words, on one line: no library's own lines
// beside it, no empty reason, and no reason that is not true.
TEST_F(CliErrors, EveryReasonIsSaidInWords)
{
    // Noise does not compress: every format's file is larger than the limit.
    Array2D<int> noise[3];
    // A fixed start value gives the same noise on every run. The state runs on from one channel to
    // the next, so the three channels differ.
    std::uint32_t state = 1;
    for (int c = 0; c < 3; ++c) {
        noise[c].Resize(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. The first
                // step gives 1664525 + 1013904223 = 1015568748.
                state = state * 1664525u + 1013904223u;
                // The top byte is a sample in 0 .. 255, 60 for the first pixel. The low bits of
                // such a generator repeat after short periods and would compress better.
                noise[c][y][x] = int(state >> 24);
            }
    }
    WriteBmp24(folder.Path("noise.bmp"), noise);
    // At 1600 % this becomes 32784 x 32784: just over what a BMP file holds.
    Array2D<int> large[3];
    // The side becomes 2049 * 16 = 32784. At four bytes a pixel plus 54 bytes of headers that is
    // 32784 * 32784 * 4 + 54 = 4299162678 bytes, the figure in the message.
    for (auto& c : large) c.Resize(2049, 2049);
    WriteBmp24(folder.Path("large.bmp"), large);
    // The target is relative to the link's own folder, so the link points to itself and can never
    // be resolved.
    std::filesystem::create_symlink("loop.tif", folder.Path("loop.tif"));
    // A PNG cut off half way through its data.
    ASSERT_EQ(Run("render noise.bmp -o whole.png").status, 0);
    std::filesystem::resize_file(folder.Path("whole.png"),
                                 std::filesystem::file_size(folder.Path("whole.png")) / 2);
    // The rename leaves one extra file rather than two, which the count at the end relies on.
    std::filesystem::rename(folder.Path("whole.png"), folder.Path("cut.png"));
    // With its extension the name has 304 characters, more than the 255 bytes that common file
    // systems allow for one name.
    const std::string longName(300, 'n');
    struct Case {
        std::string line;
        // True runs the command under a small file size limit, so that writing fails part of the
        // way through.
        bool fullDisk;
        int status;
        std::string message;  // the whole error line, or its start
    };
    const std::string tooLarge = "File too large";
    // The two rectangles differ by one. A left edge of 2147483647 is refused as a usage error,
    // while 2147483646 with width 1 ends at 2147483647, which still fits an int, and so fails
    // later as lying outside the picture.
    const Case cases[] = {
        {"render noise.bmp -o out.png", true, 1,
         "ondelle-cli: noise.bmp: Cannot save \"out.png\": " + tooLarge + ".\n"},
        {"render noise.bmp -o out.bmp", true, 1,
         "ondelle-cli: noise.bmp: Cannot save \"out.bmp\": " + tooLarge + ".\n"},
        {"render noise.bmp -o out.jpg", true, 1,
         "ondelle-cli: noise.bmp: Cannot save \"out.jpg\": " + tooLarge + ".\n"},
        {"convert noise.bmp -o out.hdr --to ycrcb", true, 1,
         "ondelle-cli: noise.bmp: Cannot save \"out.hdr\": " + tooLarge + ".\n"},
        {"render large.bmp -o out.bmp --zoom 1600", false, 1,
         "ondelle-cli: large.bmp: Cannot save \"out.bmp\": the picture is 32784 x 32784 pixels: "
         "its BMP file would take 4299162678 bytes, and a BMP file holds at most 4294967295 "
         "(4 GiB); use a smaller zoom.\n"},
        {"info " + longName + ".tif", false, 1,
         "ondelle-cli: " + longName + ".tif: File name too long\n"},
        {"info loop.tif", false, 1, "ondelle-cli: loop.tif: Too many levels of symbolic links\n"},
        {"info cut.png", false, 1,
         "ondelle-cli: cut.png: Cannot load the picture \"cut.png\": the picture is damaged or "
         "incomplete: "},
        {"forward good.tif -o out.tif --rect 2147483647,0,1,1", false, 2,
         "ondelle-cli: invalid value \"2147483647\" for --rect: it must lie in 0 .. 2147483646\n"},
        {"forward good.tif -o out.tif --rect 2147483646,0,1,1", false, 1,
         "ondelle-cli: good.tif: the rectangle 2147483646,0,1,1 does not lie inside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CliRun run;
        if (c.fullDisk) {
            // The object has a name so that it lives until the end of this branch and covers the
            // run; an unnamed one would be gone before the run began. The noise holds 64 * 64 * 3
            // = 12288 sample bytes, well above 2048.
            const FileSizeLimit full(2048);
            run = Run(c.line);
        } else {
            run = Run(c.line);
        }
        EXPECT_EQ(run.status, c.status);
        // Comparing the cut text prints both strings on a mismatch. An error text shorter than the
        // message is no problem for substr and simply compares unequal.
        EXPECT_EQ(run.err.substr(0, c.message.size()), c.message);
        // Usage errors are left out because they print usage lines after the reason.
        if (c.status == 1) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        for (const char* output : {"out.png", "out.bmp", "out.jpg", "out.hdr", "out.tif"})
            EXPECT_FALSE(std::filesystem::exists(folder.Path(output))) << output;
    }
    // The four extra names are noise.bmp, large.bmp, loop.tif and cut.png. A temporary file left
    // under any other name by one of the cases would raise the count.
    EXPECT_EQ(FolderListing(folder.Path("")).size(), kFixtures.size() + 4);
}

TEST_F(CliErrors, JsonStaysValidForNamesThatAreNotUtf8)
{
    // The byte E9 opens a three-byte sequence in UTF-8, but a plain dot follows it, so the name is
    // not valid UTF-8.
    std::filesystem::copy_file(folder.Path("good.tif"), folder.Path("caf\xe9.tif"));
    const CliRun run = Run("info caf\xe9.tif good.tif --json");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find('\xe9'), std::string::npos) << "no stray byte in JSON text";
    const JsonValue list = ParseJson(run.out);
    // The bytes EF BF BD are U+FFFD, the replacement character, standing for the one byte that
    // could not be decoded.
    EXPECT_EQ(list[0]["file"].text, "caf\xef\xbf\xbd.tif");
    // The name's raw bytes in hexadecimal, 63 61 66 e9 2e 74 69 66. With them a reader of the JSON
    // can still find the real file, which the replaced text no longer identifies.
    EXPECT_EQ(list[0]["fileBytes"].text, "636166e92e746966");
    EXPECT_EQ(list[1]["file"].text, "good.tif");
    EXPECT_EQ(list[1].fields.count("fileBytes"), 0u) << "only for names that need it";
}

TEST_F(CliErrors, HelpAndVersionSucceedOnStdout)
{
    // Help has to win over the checks for missing arguments: forward without an input or an output
    // is otherwise a usage error with status 2.
    for (const char* line : {"--help", "--version", "forward --help", "render --help",
                             "profile --help", "estimate 1920 1080"}) {
        SCOPED_TRACE(line);
        const CliRun run = Run(line);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(run.out.empty());
    }
    EXPECT_EQ(Run("estimate 1920 1080").out.rfind("Estimated time: ", 0), 0u);
}
}  // namespace
