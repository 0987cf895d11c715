// The command-line rules on their own: what a typed line asks for, and the
// output names a batch gets.
#include "cli/Arguments.h"
#include "cli/OutputNames.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {
CliRequest Parse(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return ParseArguments(words);
}

TEST(CliArguments, OptionsGoAnywhereAndTakeTheirValues)
{
    const CliRequest r =
        Parse("inverse -q a.tif --bands=-20,1,2,3,4,5,20 -d out --directional -12.5 b.tif "
              "--channels 101 --window hamming -j 3 -- -odd.tif");
    EXPECT_EQ(r.command, Command::Inverse);
    EXPECT_EQ(r.inputs, (std::vector<std::string>{"a.tif", "b.tif", "-odd.tif"}));
    EXPECT_EQ(r.outputDir, "out");
    EXPECT_TRUE(r.quiet);
    EXPECT_EQ(r.jobs, 3);
    EXPECT_EQ(r.window, WindowFunction::Hamming);
    EXPECT_EQ(Parse("forward a.png -o s.tif --window kaiser:8.6").window,
              (WindowChoice{WindowFunction::Kaiser, 8.6}));
    EXPECT_EQ(r.bands[0], -20);
    EXPECT_EQ(r.bands[6], 20);
    EXPECT_EQ(r.directionalAngle.value_or(0), -12.5);
    EXPECT_EQ(r.channels.value_or(""), "101");

    const CliRequest f = Parse("forward x.png -o y.tif --rect 3,4,10,20");
    ASSERT_TRUE(f.rect.has_value());
    EXPECT_EQ(f.rect->left, 3);
    EXPECT_EQ(f.rect->top, 4);
    EXPECT_EQ(f.rect->right, 13);
    EXPECT_EQ(f.rect->bottom, 24);
    EXPECT_FALSE(f.directionalAngle.has_value());

    // The original's position is read from the end; the name may hold commas.
    const struct {
        const char* option;
        const char* file;
        int x, y;
    } originals[] = {{"a.png", "a.png", 0, 0},
                     {"a.png,3,14", "a.png", 3, 14},
                     {"a,1.png", "a,1.png", 0, 0},
                     {"b,2,c.png,0,7", "b,2,c.png", 0, 7}};
    for (const auto& o : originals) {
        const CliRequest withOriginal =
            Parse(std::string("inverse s.tif -o r.tif --original ") + o.option);
        ASSERT_TRUE(withOriginal.original.has_value()) << o.option;
        EXPECT_EQ(withOriginal.original->file, o.file);
        EXPECT_EQ(withOriginal.original->x, o.x);
        EXPECT_EQ(withOriginal.original->y, o.y);
        EXPECT_TRUE(withOriginal.report);  // the difference is reported
    }
    EXPECT_TRUE(Parse("inverse s.tif -o r.tif --report").report);
    EXPECT_FALSE(r.report);

    const CliRequest render = Parse("render x.tif -d o");
    EXPECT_TRUE(render.absolute);  // as the window's "Abs." starts
    EXPECT_EQ(render.whiteLevel, 255.0);
    EXPECT_EQ(render.gamma, 2.2);
    EXPECT_FALSE(render.colourSpace.has_value());

    const CliRequest radial =
        Parse("profile s.tif --fit 0.02,0.4 --angle -30 --half-width=15 --csv -o p.csv");
    EXPECT_EQ(radial.command, Command::Profile);
    EXPECT_FALSE(radial.profile.angular);
    EXPECT_EQ(radial.profile.fitFrom.value_or(0), 0.02);
    EXPECT_EQ(radial.profile.fitTo.value_or(0), 0.4);
    EXPECT_EQ(radial.profile.angle.value_or(0), -30.0);
    EXPECT_EQ(radial.profile.halfWidth.value_or(0), 15.0);
    EXPECT_TRUE(radial.profile.csv);
    const CliRequest angular = Parse("profile a.png --angular --rmin 0 --rmax 0.25 --json");
    EXPECT_TRUE(angular.profile.angular);
    EXPECT_EQ(angular.profile.minRadius.value_or(-1), 0.0);
    EXPECT_EQ(angular.profile.maxRadius.value_or(0), 0.25);
    EXPECT_TRUE(angular.json);
    EXPECT_TRUE(angular.outputFile.empty());  // the standard output
}

TEST(CliArguments, RefusesWhatCannotBeRun)
{
    for (const char* line : {
             "forward a.png -d o --rect 1,2,0,4",                  // empty rectangle
             "forward a.png -d o --rect 1,2,3,4,5",                // five numbers
             "forward a.png -d o --rect 2147483647,0,1,1",         // right edge beyond int
             "forward a.png -d o --window lanczos",                // no such window
             "forward a.png -d o --window kaiser:200",             // beyond kaiser's range
             "inverse a.tif -d o --window hann:1",                 // hann takes no number
             "inverse a.tif -d o --bands 0,0,0,0,0,0,0x1",         // trailing text
             "inverse a.tif -d o --channels 12",                   // not three switches
             "inverse a.tif -d o --directional nan",               // not a finite number
             "inverse a.tif -d o --original ,1,2",                 // no file name
             "inverse a.tif -d o --original a.png,-1,2",           // before the picture
             "forward a.png -d o --report",                        // only inverse reports
             "render a.tif -d o --zoom 1601",                      // beyond the largest zoom
             "render a.tif -d o --png-level 10",                   // beyond zlib's levels
             "forward a.png -d o --png-level fast",                // not a number
             "pixels a.tif -o x.csv --png-level 1",                // pixels writes no PNG
             "render a.tif -d o --white-level -3",                 // not above 0
             "convert a.png --to rgb -d o",                        // already RGB
             "convert a.png --to ycrcb --from ycrcb -d o",         // already YCrCb
             "pixels a.tif b.tif -o x.csv",                        // pixels takes one input
             "info a.tif -o x.tif",                                // info writes no file
             "estimate 0 10",                                      // no such size
             "forward a.png -d o -j",                              // value missing
             "info a.tif --json=yes",                              // a switch takes no value
             "profile a.tif b.tif",                                // one input
             "profile a.tif -d o",                                 // one output, a file
             "profile a.tif --json --csv",                         // one format
             "profile a.tif --rmin 0.1",                           // angular only
             "profile a.tif --angular --angle 10 --half-width 5",  // radial only
             "profile a.tif --angular --fit 0.1,0.2",              // radial only
             "profile a.tif --angle 10",                           // without its half-width
             "profile a.tif --angle 10 --half-width 0",            // an empty wedge
             "profile a.tif --angle 10 --half-width 91",           // more than every direction
             "profile a.tif --angular --rmin 0.3 --rmax 0.2",      // an empty ring
             "profile a.tif --angular --rmin 0.6",                 // beyond the default rmax
             "profile a.tif --angular --rmax 0",                   // no ring at all
             "profile a.tif --fit 0.2,0.1",                        // backwards
             "profile a.tif --fit 0,0.1",                          // log 0
             "profile a.tif --fit 0.2",                            // one end
             "profile a.tif --fit 0.1,0.2 --csv",  // the fit would mix into the table
         }) {
        SCOPED_TRACE(line);
        EXPECT_THROW(Parse(line), UsageError);
    }
}

TEST(CliOutputNames, DirectoryGetsStemAndTheCommandsExtension)
{
    const CliRequest forward = Parse("forward pics/a.png b.x.jpeg -d out");
    EXPECT_EQ(OutputNames(forward), (std::vector<std::string>{"out/a.tif", "out/b.x.tif"}));
    const CliRequest render = Parse("render spectra/a.tif -d out");
    EXPECT_EQ(OutputNames(render), std::vector<std::string>{"out/a.png"});
    EXPECT_EQ(FormatOfOutput("x.TIFF"), OutputFormat::Tiff);
    EXPECT_EQ(FormatOfOutput("x.Jpg"), OutputFormat::Picture);
    EXPECT_EQ(FormatOfOutput("x.hdr"), OutputFormat::Hdr);
    EXPECT_EQ(FormatOfOutput("x.csv"), OutputFormat::Csv);
    // Two inputs of one stem would overwrite each other's result.
    EXPECT_THROW(OutputNames(Parse("forward a/p.png b/p.png -d out")), UsageError);
    EXPECT_THROW(OutputNames(Parse("render p.png -d .")), UsageError);  // ./p.png is the input
}
}  // namespace
