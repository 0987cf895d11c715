// The commands of ondelle-cli on one input each: every one opens its input in
// a workspace of its own, runs what the window command runs, and writes the
// result. They throw an exception whose message says why when the input
// fails; nothing is written then.
#pragma once

#include "cli/Arguments.h"
#include "fft/SpectrumPeaks.h"
#include "fft/transform2d.h"
#include "stats/Readout.h"

#include <cstdint>
#include <string>
#include <vector>

class Workspace;

// Each command runs once and its results go to files: nothing to undo.
constexpr std::uint64_t kNoUndoHistory = 0;

// Opens the input in the workspace, refusing what is not a plain file.
void OpenInput(Workspace& workspace, const std::string& input);
// Opens the input, and gives it the pixel size the request names, if any.
void OpenInput(const CliRequest& request, Workspace& workspace, const std::string& input);

// forward, inverse, convert, render, pixels and mask: reads `input`, writes
// `output`. Returns the round-trip report of inverse --report (one line
// without a newline), and "" otherwise.
std::string RunCommand(const CliRequest& request, const std::string& input,
                       const std::string& output, ProgressFunc progress);

// What info tells about an image: its kind, size and the histogram
// statistics of every channel over the whole image.
struct ChannelStatistics {
    double minimum = 0.0;
    double maximum = 0.0;
    double mean = 0.0;
};
struct ImageInfo {
    std::string file;
    std::string kind;
    int width = 0;
    int height = 0;
    // The file's bits per sample and the value the image shows as white.
    int bitsPerSample = 0;
    double whiteLevel = 255.0;
    // Of a spectrum, the white level of the picture it was made from.
    double pictureWhiteLevel = 255.0;
    // Of each channel's samples; of a spectrum's magnitudes, with its real
    // and imaginary parts apart (empty for other images).
    std::vector<ChannelStatistics> channels;
    std::vector<ChannelStatistics> realParts;
    std::vector<ChannelStatistics> imaginaryParts;
    // What opening changed of the data (doubles rounded to float); empty when nothing.
    std::string note;
    PixelSize pixelSize;
};
ImageInfo InspectInput(const CliRequest& request, const std::string& input);

// What readout tells: the readout of each of the request's positions, in
// order, with the channels --channels shows. A position outside the image is
// an error naming it.
std::vector<Readout> ReadPositions(const CliRequest& request, const std::string& input);

// What peaks tells: the peaks of the input's spectrum.
std::vector<SpectrumPeak> PeaksOfInput(const CliRequest& request, const std::string& input);
