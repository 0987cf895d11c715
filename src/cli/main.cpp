// ondelle-cli: the program's commands for scripts and batches, on the same
// workspace and the same arithmetic as the windows. It needs no display.
#include "cli/Arguments.h"
#include "cli/Batch.h"
#include "cli/Commands.h"
#include "cli/Help.h"
#include "cli/MaskCommands.h"
#include "cli/OutputNames.h"
#include "cli/PictureFiles.h"
#include "cli/ProfileCommand.h"
#include "cli/Reports.h"
#include "cli/TwoPictureCommands.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#ifndef ONDELLE_VERSION
// Stands in when the build does not define a version, so --version still prints a line.
#define ONDELLE_VERSION "unknown"
#endif

namespace {
// Exit statuses of the process, which scripts test. 1 means the command ran but an input, the
// output folder or the mask failed; 2 means the request itself was refused.
constexpr int kAllWorked = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

// A batch allocates the same large arrays for every input. Kept in the heap
// rather than given back to the system after each input, they are reused
// without the page faults and zeroing that fresh memory costs.
void KeepFreedArraysForReuse()
{
    // Requests under 32 MiB now come from the heap; larger ones that no free heap block can hold
    // still get their own mapping, which goes back to the system when freed. Setting either value
    // also stops glibc from adjusting both by itself.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // The free top of the heap is given back only once it exceeds 1 GiB.
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
}

// Writes to stderr, so a script reading stdout never takes the message for a result, and hands
// back the status for the caller to return.
int UsageFailure(const std::string& why, Command command)
{
    std::fprintf(stderr, "ondelle-cli: %s\n%s", why.c_str(), UsageLine(command).c_str());
    return kUsageError;
}

BatchOptions BatchOptionsOf(const CliRequest& request)
{
    BatchOptions options;
    // A job count of zero or less asks for one job per hardware thread.
    options.jobs = request.jobs > 0 ? request.jobs : int(std::thread::hardware_concurrency());
    // Progress is meant for a person watching: with stderr sent to a file or a pipe it stays off
    // even without the quiet option.
    options.showProgress = !request.quiet && ::isatty(STDERR_FILENO);
    return options;
}

int RunInfo(const CliRequest& request)
{
    // One slot per input, and each callback writes only its own, so parallel jobs need no lock and
    // the printed order is that of the inputs. A slot left empty is skipped below.
    std::vector<std::optional<ImageInfo>> infos(request.inputs.size());
    BatchOptions options = BatchOptionsOf(request);
    const int failed = RunBatch(request.inputs, options, [&](std::size_t i, ProgressFunc) {
        infos[i] = InspectInput(request, request.inputs[i]);
    });
    std::vector<ImageInfo> found;
    for (auto& info : infos)
        if (info) found.push_back(std::move(*info));
    std::string text;
    if (request.json) {
        // The flag follows the inputs asked for, not those read: with two inputs of which one
        // failed it is still true, so a failure does not change it.
        text = InfoJson(found, request.inputs.size() > 1);
    } else {
        for (const ImageInfo& info : found) text += InfoText(info);
    }
    std::fputs(text.c_str(), stdout);
    return failed ? kSomeFailed : kAllWorked;
}

int RunReadout(const CliRequest& request)
{
    std::vector<Readout> readouts;
    const int failed =
        RunBatch(request.inputs, BatchOptionsOf(request), [&](std::size_t, ProgressFunc) {
            // The index is ignored and inputs[0] is read, which relies on the request holding a
            // single input; several jobs would assign the same vector.
            readouts = ReadPositions(request, request.inputs[0]);
        });
    // Nothing reaches stdout after a failure, unlike RunInfo, which still prints what it could
    // read.
    if (failed) return kSomeFailed;
    const std::string text = request.json ? ReadoutJson(readouts) : ReadoutReport(readouts);
    std::fputs(text.c_str(), stdout);
    return kAllWorked;
}

int RunPeaks(const CliRequest& request)
{
    std::vector<SpectrumPeak> peaks;
    const int failed =
        RunBatch(request.inputs, BatchOptionsOf(request), [&](std::size_t, ProgressFunc) {
            // Relies on a single input, as RunReadout does.
            peaks = PeaksOfInput(request, request.inputs[0]);
        });
    if (failed) return kSomeFailed;
    const std::string& file = request.inputs[0];
    const std::string text = request.json ? PeaksJson(file, peaks) : PeaksText(file, peaks);
    std::fputs(text.c_str(), stdout);
    return kAllWorked;
}

// A mask file is a mask file; its name says nothing of a picture format.
int RunMask(const CliRequest& request)
{
    const int failed =
        RunBatch(request.inputs, BatchOptionsOf(request), [&](std::size_t, ProgressFunc progress) {
            // The output name is used as given, without going through OutputNames, and the report
            // RunCommand returns is dropped.
            RunCommand(request, request.inputs[0], request.outputFile, progress);
        });
    return failed ? kSomeFailed : kAllWorked;
}

int RunWritingCommand(const CliRequest& request)
{
    std::vector<std::string> outputs;
    try {
        // All names are settled before the folder is made or an input is read, so a request
        // refused here leaves the disk untouched.
        outputs = OutputNames(request);
    } catch (const UsageError& error) {
        return UsageFailure(error.what(), request.command);
    }
    if (!request.outputDir.empty()) {
        std::error_code error;
        // With an error code passed in, a failure is reported here instead of thrown, and a folder
        // that already exists is no error.
        std::filesystem::create_directories(request.outputDir, error);
        if (error) {
            ReportError(request.outputDir, "cannot make the folder (" + error.message() + ")");
            return kSomeFailed;
        }
    }
    std::vector<std::string> reports(request.inputs.size());
    const int failed = RunBatch(
        request.inputs, BatchOptionsOf(request), [&](std::size_t i, ProgressFunc progress) {
            reports[i] = RunCommand(request, request.inputs[i], outputs[i], progress);
        });
    // In the order of the inputs, whichever finished first.
    for (std::size_t i = 0; i < reports.size(); ++i)
        if (!reports[i].empty())
            std::printf("%s: %s\n", request.inputs[i].c_str(), reports[i].c_str());
    return failed ? kSomeFailed : kAllWorked;
}
}  // namespace

int main(int argc, char** argv)
{
    SilenceLibraryMessages();
    // Has to come before the large allocations, since the thresholds steer only later calls.
    KeepFreedArraysForReuse();
    const std::vector<std::string> args(argv + 1, argv + argc);
    CliRequest request;
    try {
        request = ParseArguments(args);
    } catch (const UsageError& error) {
        // When parsing throws, request is never assigned, so the command is looked up again from
        // the first argument to choose the usage line.
        return UsageFailure(error.what(), args.empty() ? Command::None : CommandNamed(args[0]));
    }
    // Version and help are answered before the dispatch, so neither touches an input; version wins
    // when both are set.
    if (request.version) {
        std::printf("ondelle-cli %s\n", ONDELLE_VERSION);
        return kAllWorked;
    }
    if (request.help) {
        const std::string text =
            request.command == Command::None ? GeneralHelp() : CommandHelp(request.command);
        std::fputs(text.c_str(), stdout);
        return kAllWorked;
    }
    switch (request.command) {
    case Command::Estimate:
        std::fputs(EstimateReport(request.width, request.height).c_str(), stdout);
        return kAllWorked;
    case Command::Info:
        return RunInfo(request);
    case Command::Readout:
        return RunReadout(request);
    case Command::Profile:
        return RunProfile(request, BatchOptionsOf(request)) ? kAllWorked : kSomeFailed;
    case Command::Peaks:
        return RunPeaks(request);
    case Command::Mask:
        return RunMask(request);
    case Command::Correlate:
        return RunCorrelate(request) ? kAllWorked : kSomeFailed;
    case Command::Align:
        try {
            // Called for its checks alone, and the names are discarded: a clash ends with the
            // usage status before RunAlign starts.
            AlignedFrameNames(request);
        } catch (const UsageError& error) {
            return UsageFailure(error.what(), request.command);
        }
        return RunAlign(request, BatchOptionsOf(request)) ? kAllWorked : kSomeFailed;
    case Command::Convolve:
    case Command::Deconvolve:
        return RunConvolution(request) ? kAllWorked : kSomeFailed;
    // The remaining commands write one output per input and share the path below the switch.
    default:
        break;
    }
    // Read once for every input; a mask that cannot be read stops the batch
    // before anything is written.
    if (std::string error; !LoadRequestMask(request, &error)) {
        std::fprintf(stderr, "ondelle-cli: %s\n", error.c_str());
        return kSomeFailed;
    }
    return RunWritingCommand(request);
}
