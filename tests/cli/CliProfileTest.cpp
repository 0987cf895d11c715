// ondelle-cli profile against the profile measured in-process of the same
// spectrum, in each of its outputs.
#include "cli/CliSupport.h"

#include "fileio/TempFolder.h"
#include "fileio/TiffIO.h"
#include "stats/SpectrumProfile.h"
#include "workspace/Workspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Fills a w x h channel with a repeatable texture in 0 .. 255. The seed shifts the values by 131
// modulo 256 per step, and the product term keeps the pattern from being a plain ramp. With seed
// 1, x = 2 and y = 1 the sum is 131 + 194 + 389 + 4 = 718, which gives 206.
void MakeChannel(int w, int h, int seed, Array2D<int>& a)
{
    a.Resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) a[y][x] = (seed * 131 + x * 97 + y * 389 + x * x * y) % 256;
}

// The spectrum of the file as the windows would have it: opened, and a
// picture transformed whole.
SpectrumProfile Expected(const std::string& path, WindowFunction window,
                         const ProfileOptions& options)
{
    Workspace workspace;
    workspace.Open(path);
    // Null when the file opened as a spectrum. Nothing is transformed then and the window argument
    // has no effect, which is why the cases for spectrum.tif can pass Rectangular although its
    // file was made with a Hamming window.
    if (const Image* picture = workspace.WorkImage())
        workspace.Forward({0, 0, picture->Width(), picture->Height()}, window, {});
    return ComputeSpectrumProfile(*workspace.FrequencyImage(), options);
}

// Splits at every comma and knows no quoting, which is enough for the headings and numbers tested
// here. Empty cells are kept, so "0,,5" gives three cells with the middle one empty. A newline at
// the end of the text adds no row.
std::vector<std::vector<std::string>> CsvRows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Each row starts with one empty cell for the characters to go into; without it, back()
        // would be called on an empty row.
        rows.emplace_back(1);
        for (char ch : line) {
            if (ch == ',')
                rows.back().emplace_back();
            else
                rows.back().back() += ch;
        }
    }
    return rows;
}

// JSON has no NaN, so null is turned back into one here and ExpectSame can compare it with the
// measured value.
double JsonOrNan(const JsonValue& v) { return v.type == JsonValue::Type::Null ? NAN : v.number; }

// Every number written reads back as the double measured; NaN stands for null.
void ExpectSame(double written, double measured)
{
    // NaN is unequal even to itself, so it needs a branch of its own. Other values must match
    // exactly, so the output has to carry enough digits to restore the same double.
    if (std::isnan(measured))
        EXPECT_TRUE(std::isnan(written));
    else
        EXPECT_EQ(written, measured);
}

// Gives each test a colour picture, a grey picture and a spectrum made from the colour one by the
// tool itself. The tests run profile on them and compare the text with what Expected measures.
class CliProfile : public ::testing::Test {
protected:
    TempFolder folder;
    std::string Path(const std::string& name) const { return folder.Path(name); }
    CliRun Run(const std::string& line) { return RunCli(Words(line), Path("")); }

    // The fatal assertions work here because SetUp returns void, and a failure keeps the test body
    // from running on missing files.
    void SetUp() override
    {
        Array2D<int> c[3];
        // The colour picture has odd sides, 13 x 9, and the grey one below even sides, 12 x 10, so
        // both parities are covered.
        for (int k = 0; k < 3; ++k) MakeChannel(13, 9, k + 1, c[k]);
        ASSERT_EQ(WriteTiffInt3ch(c[0], c[1], c[2], Path("colour.tif").c_str()), 0);
        // The array is used again for the grey picture, which is possible only because the colour
        // file has already been written.
        MakeChannel(12, 10, 5, c[0]);
        ASSERT_EQ(WriteTiffInt(c[0], Path("grey.tif").c_str()), 0);
        ASSERT_EQ(Run("forward colour.tif -o spectrum.tif --window hamming").status, 0);
    }
};

TEST_F(CliProfile, JsonHoldsTheBinsAndTheFitOfTheSpectrum)
{
    // Each case repeats in typed form what its command line asks for, so the two must be changed
    // together. The radii 0 and 0.5 stand where the line names none.
    struct Case {
        const char* line;
        const char* file;
        WindowFunction window;
        bool angular;
        std::optional<DirectionRange> direction;
        double minRadius, maxRadius;
        bool fit;
    };
    const Case cases[] = {
        {"profile grey.tif --json --fit 0.05,0.5", "grey.tif", WindowFunction::Rectangular, false,
         std::nullopt, 0.0, 0.5, true},
        {"profile spectrum.tif --json --angle 30 --half-width 40", "spectrum.tif",
         WindowFunction::Rectangular, false, DirectionRange{30.0, 40.0}, 0.0, 0.5, false},
        {"profile colour.tif --window hamming --angular --rmin 0.1 --rmax 0.45 --json",
         "colour.tif", WindowFunction::Hamming, true, std::nullopt, 0.1, 0.45, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const CliRun run = Run(c.line);
        ASSERT_EQ(run.status, 0) << run.err;
        ProfileOptions options;
        // Just one of the two kinds is measured, matching the one list of bins that the command
        // prints.
        options.radial = !c.angular;
        options.angular = c.angular;
        options.direction = c.direction;
        options.minRadius = c.minRadius;
        options.maxRadius = c.maxRadius;
        const SpectrumProfile expected = Expected(Path(c.file), c.window, options);
        const std::vector<ProfileBin>& bins = c.angular ? expected.angular : expected.radial;

        const JsonValue json = ParseJson(run.out);
        EXPECT_EQ(json["file"].text, c.file);
        EXPECT_EQ(json["unit"].text, "dot");
        EXPECT_EQ(json["pixelSize"][0].number, 1.0);
        EXPECT_EQ(json["pixelSize"][1].number, 1.0);
        // Fatal, because the loop below indexes both lists with the same i.
        ASSERT_EQ(json["bins"].items.size(), bins.size());
        for (std::size_t i = 0; i < bins.size(); ++i) {
            const JsonValue& bin = json["bins"][i];
            EXPECT_EQ(bin["count"].number, double(bins[i].count));
            ASSERT_EQ(bin["powerMean"].items.size(), std::size_t(expected.channels));
            for (int ch = 0; ch < expected.channels; ++ch) {
                // The mean goes through ExpectSame because it may be NaN, written as null. The sum
                // is a plain number and is compared directly.
                ExpectSame(JsonOrNan(bin["powerMean"][std::size_t(ch)]), bins[i].PowerMean(ch));
                EXPECT_EQ(bin["powerSum"][std::size_t(ch)].number,
                          bins[i].powerSum[std::size_t(ch)]);
            }
            // Angular bins are numbered by their angle, so bin 30 must say 30, and they carry no
            // frequency.
            if (c.angular) {
                EXPECT_EQ(bin["angle"].number, double(i));
                EXPECT_EQ(bin.fields.count("frequency"), 0u);
                continue;
            }
            EXPECT_EQ(bin["frequency"].number, bins[i].position);
            // Equal to the frequency per dot because no pixel size was given and a pixel counts as
            // 1.
            EXPECT_EQ(bin["frequencyPerUnit"].number, bins[i].position);
            // Bin 0 lies at zero frequency, where 1 / 0 has no JSON number, so null is expected.
            ExpectSame(JsonOrNan(bin["period"]), i == 0 ? NAN : 1.0 / bins[i].position);
            ExpectSame(JsonOrNan(bin["periodInUnits"]), i == 0 ? NAN : 1.0 / bins[i].position);
        }
        if (!c.fit) {
            EXPECT_EQ(json["fit"].type, JsonValue::Type::Null);
            continue;
        }
        // Channel 0 is the grey picture's only channel. The range must match the --fit values on
        // the command line.
        const SlopeFit fit = FitSpectralSlope(expected, 0, 0.05, 0.5);
        EXPECT_EQ(json["fit"]["beta"][0].number, fit.beta);
        EXPECT_EQ(json["fit"]["stderr"][0].number, fit.stdError);
        EXPECT_EQ(json["fit"]["from"].number, 0.05);
        EXPECT_EQ(json["fit"]["to"].number, 0.5);
    }
}

// The size comes from the option or from the spectrum file a forward with the
// option wrote; non-square pixels leave the radial lengths in units unset.
TEST_F(CliProfile, JsonGivesFrequenciesAndPeriodsInThePixelsUnit)
{
    // The size goes into the spectrum file here, so that later commands find it without the
    // option.
    ASSERT_EQ(Run("forward grey.tif -o sized.tif --pixel-size 0.25mm").status, 0);
    // A size typed in um is expected back with the micro sign, the UTF-8 bytes C2 B5. The last
    // case has pixels that are not square.
    const struct Case {
        const char* line;
        const char* unit;
        double x, y;
    } cases[] = {
        {"profile grey.tif --json --pixel-size 0.5um", "\xC2\xB5m", 0.5, 0.5},
        {"profile sized.tif --json", "mm", 0.25, 0.25},
        {"profile grey.tif --json --pixel-size 2x3nm", "nm", 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const CliRun run = Run(c.line);
        ASSERT_EQ(run.status, 0) << run.err;
        const JsonValue json = ParseJson(run.out);
        EXPECT_EQ(json["unit"].text, c.unit);
        EXPECT_NEAR(json["pixelSize"][0].number, c.x, 1e-6 * c.x);
        EXPECT_NEAR(json["pixelSize"][1].number, c.y, 1e-6 * c.y);
        // Bin 0 has no period, so a later bin is used. Bins are 1/12 cycle/dot wide here, which
        // puts bin 2 at 2/12.
        const JsonValue& bin = json["bins"][2];
        const double f = bin["frequency"].number;
        // A radial bin gathers all directions, and with unequal sides no single length in units
        // fits them all, so both values are null.
        if (c.x != c.y) {
            EXPECT_EQ(bin["frequencyPerUnit"].type, JsonValue::Type::Null);
            EXPECT_EQ(bin["periodInUnits"].type, JsonValue::Type::Null);
            continue;
        }
        // For 0.25 mm pixels, 2/12 cycle/dot becomes 0.667 cycle/mm and a period of 1.5 mm.
        EXPECT_NEAR(bin["frequencyPerUnit"].number, f / c.x, 1e-6 * f / c.x);
        EXPECT_NEAR(bin["periodInUnits"].number, c.x / f, 1e-6 * c.x / f);
        EXPECT_EQ(json["bins"][0]["periodInUnits"].type, JsonValue::Type::Null);
    }
    const CliRun info = Run("info sized.tif --json");
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(ParseJson(info.out)["unit"].text, "mm");
    EXPECT_NE(Run("info sized.tif").out.find("pixels of 0.25 mm"), std::string::npos);
    // A size without a unit is refused.
    EXPECT_NE(Run("profile grey.tif --pixel-size 0.5").status, 0);

    const std::vector<std::vector<std::string>> rows = CsvRows(Run("profile sized.tif --csv").out);
    // Row 0 is the heading, so bin 2 stands in row 3.
    ASSERT_GT(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "frequency (cycle/mm)");
    EXPECT_EQ(rows[0][1], "period (mm)");
    EXPECT_NEAR(std::stod(rows[3][0]) * std::stod(rows[3][1]), 1.0, 1e-9);
    EXPECT_NEAR(std::stod(rows[3][0]), 2.0 / 12 / 0.25, 1e-9);  // bin 2 of 1/12 cycle/dot

    // The readout of the spectrum: fx (9 - 6) / 12 cycle/dot is 1 cycle/mm.
    const CliRun readout = Run("readout sized.tif 9,5 --json");
    ASSERT_EQ(readout.status, 0) << readout.err;
    // Copied into a value, since the parsed document is a temporary that ends with this statement.
    const JsonValue read = ParseJson(readout.out)[std::size_t(0)];
    EXPECT_EQ(read["unit"].text, "mm");
    EXPECT_NEAR(read["fxPerUnit"].number, 1.0, 1e-6);
    EXPECT_NEAR(read["periodInUnits"].number, 1.0, 1e-6);
    // The option overrides the 0.25 mm stored in the file: 0.25 cycle/dot over 2 um is 0.125,
    // exact in binary, so no tolerance is needed. Along x alone there is a value even for pixels
    // that are not square.
    EXPECT_EQ(
        ParseJson(
            Run("readout sized.tif 9,5 --json --pixel-size 2x1um").out)[std::size_t(0)]["fxPerUnit"]
            .number,
        0.125);
}

TEST_F(CliProfile, CsvTableAndFileHoldTheSameBins)
{
    const SpectrumProfile expected =
        Expected(Path("spectrum.tif"), WindowFunction::Rectangular, {});
    const CliRun csv = Run("profile spectrum.tif --csv");
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto rows = CsvRows(csv.out);
    ASSERT_EQ(rows.size(), expected.radial.size() + 1);
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')),
              "frequency,period,count,power_mean_1,power_mean_2,power_mean_3,power_sum_1,"
              "power_sum_2,power_sum_3");
    for (std::size_t i = 0; i < expected.radial.size(); ++i) {
        const auto& row = rows[i + 1];
        const ProfileBin& bin = expected.radial[i];
        // Three leading columns, then three means and three sums, one of each per channel.
        ASSERT_EQ(row.size(), 9u);
        EXPECT_EQ(std::stod(row[0]), bin.position);
        EXPECT_EQ(row[1].empty(), i == 0);  // no period at zero frequency
        EXPECT_EQ(std::stoll(row[2]), bin.count);
        for (int ch = 0; ch < 3; ++ch) {
            // A bin that caught no samples has no mean to compare, so that cell is not parsed.
            if (bin.count) {
                EXPECT_EQ(std::stod(row[3 + std::size_t(ch)]), bin.PowerMean(ch));
            }
            EXPECT_EQ(std::stod(row[6 + std::size_t(ch)]), bin.powerSum[std::size_t(ch)]);
        }
    }
    // With one channel the headings carry no number, and an angular profile has no period column.
    EXPECT_EQ(CsvRows(Run("profile grey.tif --angular --csv").out)[0],
              (std::vector<std::string>{"angle", "count", "power_mean", "power_sum"}));

    // To a file, the same bytes; a fit asked beside a CSV file is printed.
    const CliRun toFile = Run("profile spectrum.tif --csv -o p.csv --fit 0.1,0.5");
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    std::ifstream file(Path("p.csv"));
    // Reads the whole file byte for byte, its last newline included; the empty braces make the end
    // iterator.
    const std::string written((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(written, csv.out);
    EXPECT_EQ(toFile.out.rfind("channel 1: beta ", 0), 0u) << toFile.out;
    // One fit line for each of the three channels.
    EXPECT_EQ(std::count(toFile.out.begin(), toFile.out.end(), '\n'), 3);

    // The table for people: a heading, the columns, a row per bin, the fit.
    const CliRun text = Run("profile grey.tif --fit 0.1,0.5");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.rfind("grey.tif: radial power spectrum of the 12 x 10 spectrum, one "
                             "channel, bins of 1/12 cycle/dot\nfrequency",
                             0),
              0u)
        << text.out;
    const std::size_t last =
        Expected(Path("grey.tif"), WindowFunction::Rectangular, {}).radial.size();
    // The three lines beyond the bins are the title, the column heading and the fit.
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), long(last) + 3);
    EXPECT_NE(text.out.find("beyond Nyquist\n"), std::string::npos);
    // A single channel's fit starts at "beta", without the channel number seen above.
    EXPECT_NE(text.out.find("\nbeta "), std::string::npos);
}

}  // namespace
