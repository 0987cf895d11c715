/*
 * Turns a request and a workspace's spectrum into peaks, masks and printed reports. One peak
 * search, set by the request's options, feeds both the mask used for an inverse and the mask
 * written to a file. LoadRequestMask has to run before InverseMask, which reads request.mask and
 * does not open the mask file itself.
 */
#include "cli/MaskCommands.h"

#include "cli/Reports.h"
#include "fileio/AtomicFile.h"
#include "fileio/MaskFile.h"
#include "workspace/SpectrumPeakSearch.h"
#include "workspace/Workspace.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <stdexcept>

bool LoadRequestMask(CliRequest& request, std::string* error)
{
    if (request.maskFile.empty()) return true;
    if (LoadMaskFile(request.maskFile, request.mask) == 0) return true;
    *error = LastFileError();
    return false;
}

PeakSearchOptions PeakOptionsOf(const CliRequest& request)
{
    // A default-constructed object supplies the fallbacks, so an option left out of the request
    // keeps the search's own default.
    PeakSearchOptions options;
    options.threshold = request.peakThreshold.value_or(options.threshold);
    options.minRadius = request.peakMinRadius.value_or(options.minRadius);
    return options;
}

std::vector<SpectrumPeak> InputPeaks(const CliRequest& request, const Workspace& workspace)
{
    const Image* spectrum = workspace.FrequencyImage();
    if (!spectrum)
        throw std::runtime_error("it holds no spectrum; peaks are found in the complex TIFF "
                                 "files that forward writes");
    return FindImagePeaks(*spectrum, PeakOptionsOf(request));
}

SpectrumMask InverseMask(const CliRequest& request, const Workspace& workspace)
{
    // Without notches no search runs, so a workspace holding no spectrum does not throw here.
    if (!request.notchPeaks) return request.mask;
    std::vector<MaskShape> shapes = request.mask.Shapes();
    for (const MaskShape& notch : NotchShapes(InputPeaks(request, workspace)))
        shapes.push_back(notch);
    // The constructor can refuse the joined list although request.mask alone was accepted; the new
    // message says the found notches were part of it.
    try {
        return SpectrumMask(shapes);
    } catch (const std::invalid_argument& error) {
        throw std::runtime_error(std::string("the mask with the found peaks' notches: ") +
                                 error.what());
    }
}

void WriteFoundMask(const CliRequest& request, const Workspace& workspace,
                    const std::string& output)
{
    const SpectrumMask mask(NotchShapes(InputPeaks(request, workspace)));
    if (SaveMaskFile(output, mask) != 0)
        throw std::runtime_error("Cannot save \"" + output + "\": " + LastFileError());
}

namespace {
std::string Number(const char* format, double value)
{
    // Field widths are minimums: a huge value pushes its row out of line, and snprintf cuts it at
    // 63 characters.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
}  // namespace

std::string PeaksText(const std::string& file, const std::vector<SpectrumPeak>& peaks)
{
    std::string out = file + ": " + std::to_string(peaks.size()) +
                      (peaks.size() == 1 ? " peak" : " peaks") + "\n";
    if (peaks.empty()) return out;
    // Each heading ends where its column ends: fx fills 11 characters, fy a space and 11 more, as
    // "%11.6f" prints them. Change headings and formats together.
    out += "         fx          fy     radius    magnitude  prominence     period  direction\n";
    for (const SpectrumPeak& p : peaks)
        out += Number("%11.6f", p.fx) + " " + Number("%11.6f", p.fy) + " " +
               Number("%10.6f", p.radius) + " " + Number("%12.5g", p.magnitude) + " " +
               Number("%11.1f", p.prominence) + " " + Number("%10.3f", p.period) + " " +
               Number("%10.2f", p.direction) + "\n";
    return out;
}

std::string PeaksJson(const std::string& file, const std::vector<SpectrumPeak>& peaks)
{
    // Starting from array() makes an empty peak list print as [] and not null; the ordered type
    // keeps the keys in the order written below.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SpectrumPeak& p : peaks)
        list.push_back({{"fx", p.fx},
                        {"fy", p.fy},
                        {"radius", p.radius},
                        {"magnitude", p.magnitude},
                        {"prominence", p.prominence},
                        {"period", p.period},
                        {"direction", p.direction}});
    return "{" + JsonFileNameField(file) + ",\"peaks\":" + list.dump() + "}\n";
}
