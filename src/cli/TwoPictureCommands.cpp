/*
 * Runs the commands that combine two pictures: finding the shift between them, aligning frames to
 * a reference, and convolving or deconvolving a picture with a point spread function. Read and
 * ReadChannels turn any accepted file into one or three float channels, and Luminance reduces
 * these to the single channel that correlation and the PSF need. The results go out as float TIFF
 * files through WriteFloatTiff and as shift texts on the standard output. Failures travel as
 * exceptions up to Reported, or to the batch while frames are being aligned.
 */
#include "cli/TwoPictureCommands.h"

#include "cli/Commands.h"
#include "cli/OutputNames.h"
#include "cli/PictureFiles.h"
#include "cli/Reports.h"
#include "fft/Correlation.h"
#include "fft/Deconvolution.h"
#include "fileio/AtomicFile.h"
#include "fileio/TiffIO.h"
#include "workspace/Workspace.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
using Channels = std::vector<Array2D<float>>;  // one or three, of one size

// An integer image's channels as floats with its white level at 1.
template <class Layers> Channels FloatsOf(const Layers& image)
{
    Channels out;
    // A sample of 51 with white level 255 becomes 0.2. Pictures of different depths thus share one
    // scale before they are compared.
    const float scale = float(1.0 / image.whiteLevel);
    for (const auto& layer : image.layer) {
        Array2D<float> c;
        // The resize does not promise cleared contents, so the loops below must fill every sample.
        c.ResizeForOverwrite(layer.width, layer.height);
        for (int y = 0; y < layer.height; ++y)
            for (int x = 0; x < layer.width; ++x) c[y][x] = float(layer[y][x]) * scale;
        out.push_back(std::move(c));
    }
    return out;
}

// `kind` must be one of the two float kinds: anything other than the one-channel kind is read as
// three channels. The samples are not rescaled here, unlike those of integer images.
Channels FloatTiffChannels(const std::string& file, int kind)
{
    Channels out(kind == int(ImageKind::Float) ? 1 : 3);
    const int read = out.size() == 1 ? ReadTiffFlt(out[0], file.c_str())
                                     : ReadTiffFlt3ch(out[0], out[1], out[2], file.c_str());
    if (read != 0) throw std::runtime_error("the float TIFF image cannot be read");
    return out;
}

// The file's channels; a spectrum is refused.
Channels ReadChannels(const std::string& file)
{
    // Float files are recognised first and read directly, keeping their sample values; the rest is
    // opened through a workspace.
    const int kind = TiffKind(file);
    if (kind == int(ImageKind::Float) || kind == int(ImageKind::Float3ch))
        return FloatTiffChannels(file, kind);
    Workspace workspace(PlatformPictureDecoder(), kNoUndoHistory);
    OpenInput(workspace, file);
    const Image* image = workspace.WorkImage();
    if (!image) throw std::runtime_error("it is a spectrum, not a picture");
    // The image belongs to the local workspace and goes away with it, so the samples are copied
    // into channels of their own before returning.
    if (auto* grey = dynamic_cast<const IntImage*>(image)) return FloatsOf(*grey);
    if (auto* colour = dynamic_cast<const Int3chImage*>(image)) return FloatsOf(*colour);
    throw std::runtime_error("it holds no picture these commands read");
}

// What a shift is found on: the one channel, or the brightness of three.
Array2D<float> Luminance(Channels channels)
{
    // The parameter is a copy, so moving out of it leaves the caller's channels intact. RunAlign
    // relies on this: it measures a frame and then shifts the same channels.
    if (channels.size() == 1) return std::move(channels[0]);
    return Brightness(channels[0], channels[1], channels[2]);
}

// Reads a file, naming it in any error.
Channels Read(const std::string& file)
{
    try {
        return ReadChannels(file);
    } catch (const std::exception& error) {
        throw std::runtime_error(file + ": " + error.what());
    }
}

// Expects exactly one or three channels; any count but one leads to three being read.
void WriteFloatTiff(const Channels& channels, const std::string& file)
{
    const int written = channels.size() == 1
                            ? WriteTiffFlt(channels[0], file.c_str())
                            : WriteTiffFlt3ch(channels[0], channels[1], channels[2], file.c_str());
    if (written != 0) throw std::runtime_error(file + ": " + LastFileError());
}

std::string ShiftText(const CorrelationResult& r)
{
    char text[128];
    std::snprintf(text, sizeof text, "%.4f %.4f %.4f", r.dx, r.dy, r.peak);
    return text;
}

// The opening brace must stay the first character, because RunAlign cuts it off to put the file
// name in front.
std::string ShiftJson(const CorrelationResult& r)
{
    return "{\"dx\": " + JsonNumberText(r.dx) + ", \"dy\": " + JsonNumberText(r.dy) +
           ", \"peak\": " + JsonNumberText(r.peak) + "}";
}

// Runs `work`, reporting its failure as "ondelle-cli: reason".
template <class Work> bool Reported(const Work& work)
{
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ondelle-cli: %s\n", error.what());
        return false;
    }
}
}  // namespace

bool RunCorrelate(const CliRequest& request)
{
    return Reported([&] {
        const Array2D<float> a = Luminance(Read(request.inputs[0]));
        const Array2D<float> b = Luminance(Read(request.inputs[1]));
        CorrelationOptions options;
        // The correlation surface is kept just when there is a file to write it to. It is written
        // before the shift is printed, so a failed write leaves no result on the standard output.
        options.keepSurface = !request.outputFile.empty();
        const CorrelationResult r =
            request.phase ? PhaseCorrelation(a, b, options) : CrossCorrelation(a, b, options);
        if (options.keepSurface) WriteFloatTiff({r.surface}, request.outputFile);
        std::printf("%s\n", (request.json ? ShiftJson(r) : ShiftText(r)).c_str());
    });
}

// The first input is the reference and gets no output, so it is dropped before names are made. The
// list must not be empty, and the names then follow the index of the remaining frames.
std::vector<std::string> AlignedFrameNames(const CliRequest& request)
{
    CliRequest frames = request;
    frames.inputs.erase(frames.inputs.begin());
    return OutputNames(frames);
}

bool RunAlign(const CliRequest& request, const BatchOptions& options)
{
    // Holds the frames without the reference, so index i means the same frame in `frames.inputs`,
    // `outputs` and `rows`.
    CliRequest frames = request;
    frames.inputs.erase(frames.inputs.begin());
    std::vector<std::string> outputs;
    Array2D<float> reference;
    const bool ready = Reported([&] {
        outputs = AlignedFrameNames(request);
        std::filesystem::create_directories(request.outputDir);
        reference = Luminance(Read(request.inputs[0]));
    });
    // Without output names, directory or reference no frame can be handled, so the command ends
    // before the batch starts.
    if (!ready) return false;
    // A row is filled as the last step for its frame, so an empty row marks a failed one and is
    // left out of the table.
    std::vector<std::string> rows(frames.inputs.size());
    // The frames one after the other: each correlation uses every core.
    BatchOptions oneAtATime = options;
    // One job is also required because all frames use the same scratch object and would otherwise
    // overwrite each other's data.
    oneAtATime.jobs = 1;
    CorrelationScratch scratch;  // frames of one size share the spectra's room
    const int failed = RunBatch(frames.inputs, oneAtATime, [&](std::size_t i, ProgressFunc) {
        Channels frame = ReadChannels(frames.inputs[i]);
        CorrelationOptions correlation;
        correlation.keepSurface = false;
        correlation.scratch = &scratch;
        const CorrelationResult r = PhaseCorrelation(reference, Luminance(frame), correlation);
        // The measured displacement is undone by shifting with the opposite sign: dx 3.5 and dy -2
        // call for a shift of -3.5 and 2. All channels move by the same amount, which keeps the
        // colours together.
        for (Array2D<float>& c : frame) c = Shift(c, -r.dx, -r.dy);
        WriteFloatTiff(frame, outputs[i]);
        // The opening brace of the shift object is replaced by one that starts with the file name,
        // giving {"file": "b.tif", "dx": ... in a single object.
        rows[i] = request.json ? "{\"file\": " + JsonStringText(frames.inputs[i]) + ", " +
                                     ShiftJson(r).substr(1)
                               : frames.inputs[i] + " " + ShiftText(r);
    });
    std::string table = request.json ? "[" : "file dx dy peak\n";
    bool first = true;
    for (const std::string& row : rows) {
        // Skipped before `first` is cleared, so a failed first frame does not leave a leading
        // comma in the JSON list.
        if (row.empty()) continue;
        table += request.json ? (first ? "" : ",\n ") + row : row + "\n";
        first = false;
    }
    std::fputs((request.json ? table + "]\n" : table).c_str(), stdout);
    return failed == 0;
}

bool RunConvolution(const CliRequest& request)
{
    return Reported([&] {
        Channels picture = Read(request.inputs[0]);
        const Array2D<float> psf = Luminance(Read(request.inputs[1]));
        std::unique_ptr<PsfTransfer> transfer;
        // The inner handler puts the PSF's file name into an error about the PSF, which Reported
        // alone would print without a name.
        try {
            transfer = std::make_unique<PsfTransfer>(psf, picture[0].width, picture[0].height);
        } catch (const std::exception& error) {
            throw std::runtime_error(request.inputs[1] + ": " + error.what());
        }
        // The transfer is built once from the size of the first channel and serves all of them,
        // since they share one size. Any command other than Convolve is treated as deconvolution.
        for (Array2D<float>& c : picture)
            c = request.command == Command::Convolve
                    ? Convolve(c, *transfer)
                    : WienerDeconvolve(c, *transfer, request.noiseRatio);
        WriteFloatTiff(picture, request.outputFile);
    });
}
