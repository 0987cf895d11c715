// Where each input's result goes: -o names it, -d puts DIR/STEM.EXT there
// with the command's default extension, and the extension decides the format.
#pragma once

#include "cli/Arguments.h"

#include <string>
#include <vector>

enum class OutputFormat { Tiff, Picture, Hdr, Csv };

// The format an output name asks for by its extension (any case). Throws
// UsageError for an extension none of the writers knows.
OutputFormat FormatOfOutput(const std::string& fileName);

// ".tif" for forward, inverse and convert, ".png" for render, ".csv" for pixels.
const char* DefaultExtension(Command command);

// The input's file name without its folder and its last extension.
std::string StemOf(const std::string& input);

// The output name of every input, in order. Throws UsageError when two inputs
// would write the same file or an output would replace one of the inputs.
std::vector<std::string> OutputNames(const CliRequest& request);
