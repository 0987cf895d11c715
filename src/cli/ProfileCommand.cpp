/*
 * Measures how the power of one input's spectrum is spread and turns the result into a text table,
 * CSV or JSON. RunProfile drives it: MeasureProfile opens the input, transforms it if it is a
 * picture and fills a ProfileReport, a text maker turns the report into a string, and WriteOutput
 * delivers it. The report's angular flag ties the steps together, deciding which profile is
 * computed, which bins BinsOf hands out and which columns appear. TableHeading and the rows of
 * ProfileText must keep the same cell order, because nothing else matches a number to its name.
 */
#include "cli/ProfileCommand.h"

#include "cli/Commands.h"
#include "cli/PictureFiles.h"
#include "cli/Reports.h"
#include "fileio/AtomicFile.h"
#include "stats/ProfileTable.h"
#include "workspace/Workspace.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {
// The buffer holds 63 characters and snprintf cuts anything longer, so a new format must stay
// within that. The "%.6g" used here needs at most 13, as in "-1.23457e-100".
std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// People read six digits; "-" where there is no value.
std::string ShortNumber(double value) { return std::isfinite(value) ? Format("%.6g", value) : "-"; }

// One JSON array with an entry per channel: the mean powers when `means` is set, otherwise the
// sums. A value that is not finite becomes null, so the array keeps its length and the channels
// their places.
std::string JsonList(const ProfileBin& bin, int channels, bool means)
{
    std::string out = "[";
    for (int c = 0; c < channels; ++c)
        out += (c ? "," : "") +
               JsonNumberText(means ? bin.PowerMean(c) : bin.powerSum[std::size_t(c)]);
    return out + "]";
}

// A radial bin mixes every direction, so it has a length in units only where
// the pixels are square: then one dot is this many units. Non-square pixels
// give NaN, written as null, rather than a length true of one direction only.
double RadialUnitsPerDot(const PixelSize& size) { return size.x == size.y ? size.x : std::nan(""); }

// The position is an angle in an angular report and cycles per dot in a radial one. With square
// pixels of side 2 units, a frequency of 0.25 per dot becomes 0.125 per unit, and a period of 4
// dots becomes 8 units.
std::string BinJson(const ProfileReport& report, const ProfileBin& bin)
{
    const int channels = report.profile.channels;
    std::string out = "{";
    if (report.angular) {
        out += "\"angle\":" + JsonNumberText(bin.position);
    } else {
        // NaN for non-square pixels passes through the division and the product below, so both
        // per-unit fields come out as null while the per-dot fields keep their values.
        const double side = RadialUnitsPerDot(report.pixelSize);
        out += "\"frequency\":" + JsonNumberText(bin.position) +
               ",\"frequencyPerUnit\":" + JsonNumberText(bin.position / side) +
               ",\"period\":" + JsonNumberText(PeriodOf(bin)) +
               ",\"periodInUnits\":" + JsonNumberText(PeriodOf(bin) * side);
    }
    return out + ",\"count\":" + std::to_string(bin.count) +
           ",\"powerMean\":" + JsonList(bin, channels, true) +
           ",\"powerSum\":" + JsonList(bin, channels, false) + "}";
}

// Without a requested fit the whole field is null. Otherwise the two arrays run in channel order,
// and a slope or error that is not finite is written as null within them.
std::string FitJson(const ProfileReport& report)
{
    if (!report.fitted) return "null";
    std::string beta = "[", error = "[";
    for (std::size_t c = 0; c < report.fits.size(); ++c) {
        beta += (c ? "," : "") + JsonNumberText(report.fits[c].beta);
        error += (c ? "," : "") + JsonNumberText(report.fits[c].stdError);
    }
    return "{\"beta\":" + beta + "],\"stderr\":" + error +
           "],\"from\":" + JsonNumberText(report.fitFrom) +
           ",\"to\":" + JsonNumberText(report.fitTo) + "}";
}

// Returns a reference into the report, so the report must outlive its use. The flag is the one
// MeasureProfile used to choose the profile to compute; the other list was not asked for.
const std::vector<ProfileBin>& BinsOf(const ProfileReport& report)
{
    return report.angular ? report.profile.angular : report.profile.radial;
}

// The bin width named for a radial profile comes from the longer side: a 640 x 480 spectrum gives
// "bins of 1/640 cycle/dot". An angular heading ends early, before the direction range is
// mentioned.
std::string Heading(const ProfileReport& report)
{
    const SpectrumProfile& p = report.profile;
    std::string out = report.file + ": " + (report.angular ? "angular" : "radial") +
                      " power spectrum of the " + std::to_string(p.width) + " x " +
                      std::to_string(p.height) + " spectrum, " +
                      (p.channels == 1 ? "one channel" : std::to_string(p.channels) + " channels");
    if (report.angular) return out + ", bins of 1 degree\n";
    out += ", bins of 1/" + std::to_string(std::max(p.width, p.height)) + " cycle/dot";
    if (report.direction)
        out += ", directions within " + ShortNumber(report.direction->halfWidthDegrees) +
               "\u00b0 of " + ShortNumber(report.direction->angleDegrees) + "\u00b0";
    return out + "\n";
}

// A column of the people's table: wide enough for "%.6g" of any value.
std::string Cell(const std::string& text)
{
    // Pads to 13 characters, so "count" gets eight spaces. Text of 13 or more still gets one
    // space, which keeps neighbouring columns apart even when the alignment slips.
    return text.size() >= 13 ? text + " " : text + std::string(13 - text.size(), ' ');
}

// The means of all channels come first, then the sums of all channels, the order in which
// TableHeading names them.
std::string PowerCells(const ProfileBin& bin, int channels)
{
    std::string out;
    for (int c = 0; c < channels; ++c) out += Cell(ShortNumber(bin.PowerMean(c)));
    for (int c = 0; c < channels; ++c) out += Cell(ShortNumber(bin.powerSum[std::size_t(c)]));
    return out;
}

// Names the cells in the order ProfileText fills them: position, period for a radial profile,
// count, means, sums. Three channels give power_mean_1 to power_mean_3 and then power_sum_1 to
// power_sum_3; a single channel has no number.
std::string TableHeading(const ProfileReport& report)
{
    const int channels = report.profile.channels;
    std::string out = report.angular ? Cell("angle") : Cell("frequency") + Cell("period");
    out += Cell("count");
    for (const char* name : {"power_mean", "power_sum"})
        for (int c = 1; c <= channels; ++c)
            out += Cell(channels == 1 ? name : std::string(name) + "_" + std::to_string(c));
    return out;
}

// A line of the table without the padding of its last cell.
std::string Line(std::string row)
{
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row + "\n";
}

// An empty file name means the standard output. Failure to write a named file is thrown, which
// lets the batch in RunProfile count it.
void WriteOutput(const std::string& text, const std::string& file)
{
    if (file.empty()) {
        std::fputs(text.c_str(), stdout);
        return;
    }
    AtomicFile out;
    // The steps stop at the first failure, so a short write never reaches Commit and an incomplete
    // text does not replace the target.
    const bool written = out.Open(file) &&
                         std::fwrite(text.data(), 1, text.size(), out.Stream()) == text.size() &&
                         out.Commit();
    // The message is built while `out` still exists, so its destructor cannot disturb the error
    // that LastFileError reports.
    if (!written) throw std::runtime_error("cannot write \"" + file + "\": " + LastFileError());
}
}  // namespace

ProfileReport MeasureProfile(const CliRequest& request, const std::string& input,
                             ProgressFunc progress)
{
    Workspace workspace(PlatformPictureDecoder(), kNoUndoHistory);
    OpenInput(request, workspace, input);
    // A null work image means the input was already a spectrum; it is measured as it is, and the
    // window of the request plays no part.
    if (const Image* picture = workspace.WorkImage()) {
        const Rect whole{0, 0, picture->Width(), picture->Height()};
        if (!workspace.Forward(whole, request.window, progress))
            throw std::runtime_error("the image is empty");
    }
    const ProfileRequest& asked = request.profile;
    ProfileReport report;
    report.file = input;
    // Read after the transform, because the frequency image is the one thing both kinds of input
    // have at this point.
    report.pixelSize = workspace.FrequencyImage()->pixelSize;
    report.angular = asked.angular;
    ProfileOptions options;
    // Exactly one of the two profiles is requested, matching the flag that BinsOf later reads.
    options.radial = !asked.angular;
    options.angular = asked.angular;
    // The half width is read without a check, so a request that sets an angle must also carry a
    // half width. The range is kept in the report as well, for the heading.
    if (asked.angle)
        report.direction = options.direction = DirectionRange{*asked.angle, *asked.halfWidth};
    // A radius that was not given leaves the default of ProfileOptions in force.
    options.minRadius = asked.minRadius.value_or(options.minRadius);
    options.maxRadius = asked.maxRadius.value_or(options.maxRadius);
    report.profile = ComputeSpectrumProfile(*workspace.FrequencyImage(), options);
    // `fitTo` must be set whenever `fitFrom` is. Fits are added in channel order, and without a
    // request the list stays empty, which makes FitText return an empty string.
    if (asked.fitFrom) {
        report.fitted = true;
        report.fitFrom = *asked.fitFrom;
        report.fitTo = *asked.fitTo;
        for (int c = 0; c < report.profile.channels; ++c)
            report.fits.push_back(
                FitSpectralSlope(report.profile, c, report.fitFrom, report.fitTo));
    }
    return report;
}

// Calls the three-argument overload from the profile table code, not itself. The fit has no place
// in the CSV, so RunProfile prints it separately.
std::string ProfileCsv(const ProfileReport& report)
{
    return ProfileCsv(report.profile, report.angular, report.pixelSize);
}

// Both pixel sides are written, so a reader who meets null per-unit values can see that the pixels
// are not square.
std::string ProfileJson(const ProfileReport& report)
{
    const PixelSize& size = report.pixelSize;
    std::string out = "{\"file\":" + JsonStringText(report.file) +
                      ",\"unit\":" + JsonStringText(LengthUnitName(size.unit)) +
                      ",\"pixelSize\":[" + JsonNumberText(size.x) + "," + JsonNumberText(size.y) +
                      "],\"bins\":[";
    const std::vector<ProfileBin>& bins = BinsOf(report);
    for (std::size_t i = 0; i < bins.size(); ++i) out += (i ? "," : "") + BinJson(report, bins[i]);
    return out + "],\"fit\":" + FitJson(report) + "}\n";
}

std::string FitText(const ProfileReport& report)
{
    std::string out;
    for (std::size_t c = 0; c < report.fits.size(); ++c) {
        const SlopeFit& fit = report.fits[c];
        if (report.fits.size() > 1) out += "channel " + std::to_string(c + 1) + ": ";
        // An invalid fit still gets its line, with the range and the number of bins, so the user
        // can see why a wider range is needed.
        out += fit.Valid()
                   ? "beta " + ShortNumber(fit.beta) + " \u00b1 " + ShortNumber(fit.stdError)
                   : std::string("no fit (fewer than two bins with power)");
        out += " over " + ShortNumber(report.fitFrom) + " .. " + ShortNumber(report.fitTo) +
               " cycle/dot (" + std::to_string(fit.bins) + " bins)\n";
    }
    return out;
}

std::string ProfileText(const ProfileReport& report)
{
    const int channels = report.profile.channels;
    std::string out = Heading(report) + Line(TableHeading(report));
    for (const ProfileBin& bin : BinsOf(report)) {
        std::string row = Cell(ShortNumber(bin.position));
        if (!report.angular) row += Cell(ShortNumber(PeriodOf(bin)));
        row += Cell(std::to_string(bin.count)) + PowerCells(bin, channels);
        // The note comes after the padded last cell and lines up as an extra column without a
        // heading; Line then strips padding only from rows that lack it.
        out += Line(bin.beyondNyquist ? row + "beyond Nyquist" : row);
    }
    return out + FitText(report);
}

bool RunProfile(const CliRequest& request, const BatchOptions& options)
{
    const std::string& input = request.inputs[0];
    // JSON takes precedence over CSV when both are set. The batch gets the full input list, but
    // the work reads inputs[0] whatever index it is given, so the request must hold exactly one
    // input.
    const int failed = RunBatch(request.inputs, options, [&](std::size_t, ProgressFunc progress) {
        const ProfileReport report = MeasureProfile(request, input, progress);
        if (request.json) return WriteOutput(ProfileJson(report), request.outputFile);
        if (!request.profile.csv) return WriteOutput(ProfileText(report), request.outputFile);
        WriteOutput(ProfileCsv(report), request.outputFile);
        // The table went to the file; the fit has the standard output.
        if (report.fitted) std::fputs(FitText(report).c_str(), stdout);
    });
    return failed == 0;
}
