/*
 * Works out one output name per input, in input order, and throws UsageError if any name is
 * unusable, without creating a file. The names are all built first, then each is checked for its
 * format, against the inputs and against the names before it. Those comparisons use canonical
 * paths, while the caller gets the names as built.
 */
#include "cli/OutputNames.h"

#include "workspace/Workspace.h"

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

OutputFormat FormatOfOutput(const std::string& fileName)
{
    // Only the last path component counts, so the dot in "out.png/result" is not taken for an
    // extension.
    const std::string ext = LowerCaseExtension(fs::path(fileName).filename().string());
    if (ext == ".tif" || ext == ".tiff") return OutputFormat::Tiff;
    if (ext == ".png" || ext == ".bmp" || ext == ".jpg" || ext == ".jpeg")
        return OutputFormat::Picture;
    if (ext == ".hdr") return OutputFormat::Hdr;
    if (ext == ".csv") return OutputFormat::Csv;
    throw UsageError("cannot tell the format of \"" + fileName +
                     "\": use .tif, .tiff, .png, .bmp, .jpg, .hdr or .csv");
}

const char* DefaultExtension(Command command)
{
    // Commands not listed fall to .tif; a new one with another kind of result needs its own case.
    switch (command) {
    case Command::Render:
        return ".png";
    case Command::Pixels:
        return ".csv";
    default:
        return ".tif";
    }
}

std::string StemOf(const std::string& input) { return fs::path(input).stem().string(); }

namespace {
// Two names of one file compare equal here whether or not the file exists.
std::string Canonical(const std::string& name)
{
    // Resolves links in the part of the path that exists and normalizes the rest, so "./a.tif" and
    // "a.tif" match.
    std::error_code ignored;
    return fs::weakly_canonical(fs::absolute(name), ignored).string();
}
}  // namespace

std::vector<std::string> OutputNames(const CliRequest& request)
{
    std::vector<std::string> names;
    for (const std::string& input : request.inputs) {
        // A fixed output name is repeated for each input, so with two inputs the writer check
        // below throws.
        if (!request.outputFile.empty())
            names.push_back(request.outputFile);
        else
            names.push_back(
                (fs::path(request.outputDir) / (StemOf(input) + DefaultExtension(request.command)))
                    .string());
    }
    std::map<std::string, std::string> inputs;  // canonical name -> the name given
    for (const std::string& input : request.inputs) inputs.emplace(Canonical(input), input);
    std::map<std::string, std::string> writer;  // output -> the input writing it
    for (std::size_t i = 0; i < names.size(); ++i) {
        const OutputFormat format = FormatOfOutput(names[i]);
        // Render's output is the picture as shown, which neither a Radiance
        // file nor pixel text holds.
        if (request.command == Command::Render &&
            (format == OutputFormat::Hdr || format == OutputFormat::Csv))
            throw UsageError("render writes the picture as shown, as .png, .bmp, .jpg or .tif, "
                             "not \"" +
                             names[i] +
                             "\"; the samples themselves are written by forward, inverse and "
                             "convert, and as text by pixels");
        const std::string out = Canonical(names[i]);
        // Looks through all inputs, not just input i, since one input's result could otherwise
        // overwrite another that is still to be read.
        if (const auto same = inputs.find(out); same != inputs.end())
            throw UsageError("the output \"" + names[i] + "\" would replace the input \"" +
                             same->second + "\"");
        // An existing entry is left as it is, so at->second is the earlier input. With x/a.tif and
        // y/a.tif sent to one folder, both give a.tif and the second throws.
        const auto [at, fresh] = writer.emplace(out, request.inputs[i]);
        if (!fresh)
            throw UsageError("\"" + at->second + "\" and \"" + request.inputs[i] +
                             "\" would both write \"" + names[i] + "\"");
    }
    return names;
}
