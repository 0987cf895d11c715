// Running the built ondelle-cli as a user's shell would, and the small file
// helpers its tests need: 24-bit BMP pictures written and read by hand (so the
// tests need no toolkit) and a JSON reader just large enough for info --json.
#pragma once

#include "model/Array2D.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct CliRun {
    int status = -1;  // the exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// A command line split at spaces, as the tests write them ("forward a.png -o b.tif").
std::vector<std::string> Words(const std::string& line);

// Runs the program with these arguments in `folder`, stdin from /dev/null.
CliRun RunCli(const std::vector<std::string>& args, const std::string& folder);

// A bottom-up 24-bit BMP of the three channels (values 0 .. 255).
void WriteBmp24(const std::string& path, const Array2D<int> rgb[3]);
// Reads a 24- or 32-bit uncompressed BMP into three channels; false when the
// file is not one.
bool ReadBmp(const std::string& path, Array2D<int> rgb[3]);

// The names in a folder, sorted.
std::vector<std::string> FolderListing(const std::string& folder);

struct JsonValue {
    enum class Type { Null, Number, String, Array, Object } type = Type::Null;
    double number = 0.0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> fields;

    const JsonValue& operator[](const std::string& key) const { return fields.at(key); }
    const JsonValue& operator[](std::size_t i) const { return items.at(i); }
};
// Parses one JSON document; throws std::runtime_error when it is not valid.
JsonValue ParseJson(const std::string& text);
