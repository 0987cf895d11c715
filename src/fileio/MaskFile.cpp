/*
 * Converts a SpectrumMask to and from a small JSON text, and saves and loads that text as a file.
 * Loading runs from ReadWholeFile through ParseMaskText to ShapesFrom and ShapeFrom, which throw
 * FormatError at the first thing they do not accept; ParseMaskText turns the exception into a
 * message. Saving builds the whole text first and then writes it through an AtomicFile.
 * NumberFields ties both directions together, so what is written for a kind of shape is also what
 * is required when reading it.
 */
#include "fileio/MaskFile.h"

#include "fileio/AtomicFile.h"
#include "fileio/FileChecks.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

constexpr int kMaskFileVersion = 1;
constexpr const char* kVersionField = "ondelle-mask";
constexpr int kMaxDepth = 8;

// A shape's numbers in file order, with where each lives in the shape.
struct NumberField {
    const char* name;
    double MaskShape::*member;
};

// The one table of which numbers belong to which kind. ShapeFrom reads and checks names by it and
// ShapeJson writes by it, so a change here alters the file format in both directions.
std::vector<NumberField> NumberFields(MaskShapeKind kind)
{
    switch (kind) {
    case MaskShapeKind::Spot:
        return {{"fx", &MaskShape::fx}, {"fy", &MaskShape::fy}, {"radius", &MaskShape::radius}};
    case MaskShapeKind::Ring:
        return {{"r0", &MaskShape::r0}, {"r1", &MaskShape::r1}};
    case MaskShapeKind::Wedge:
        return {{"angle", &MaskShape::angle},
                {"halfWidth", &MaskShape::halfWidth},
                {"r0", &MaskShape::r0},
                {"r1", &MaskShape::r1}};
    case MaskShapeKind::Lattice:
        return {{"ax", &MaskShape::ax},
                {"ay", &MaskShape::ay},
                {"bx", &MaskShape::bx},
                {"by", &MaskShape::by},
                {"radius", &MaskShape::radius}};
    }
    return {};
}

// Thrown with the reason for the reader's message.
struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Compares with MaskShapeKindName, which also supplies the names ShapeJson writes, so the two
// cannot drift apart.
MaskShapeKind KindFromName(const Json& value)
{
    if (!value.is_string()) throw FormatError("field \"kind\" is not a text");
    const std::string name = value.get<std::string>();
    for (MaskShapeKind kind :
         {MaskShapeKind::Spot, MaskShapeKind::Ring, MaskShapeKind::Wedge, MaskShapeKind::Lattice})
        if (name == MaskShapeKindName(kind)) return kind;
    throw FormatError("unknown kind \"" + name + "\" (spot, ring, wedge or lattice)");
}

MaskMode ModeFromName(const Json& value)
{
    if (value.is_string()) {
        const std::string name = value.get<std::string>();
        if (name == "pass") return MaskMode::Pass;
        if (name == "stop") return MaskMode::Stop;
    }
    throw FormatError("field \"mode\" is not \"pass\" or \"stop\"");
}

const Json& Field(const Json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end()) throw FormatError(std::string("missing field \"") + name + "\"");
    return *it;
}

// Accepts integers as well as fractions: 2 and 2.0 both arrive as the double 2.
double NumberFrom(const Json& object, const char* name)
{
    const Json& value = Field(object, name);
    if (!value.is_number())
        throw FormatError(std::string("field \"") + name + "\" is not a number");
    const double number = value.get<double>();
    if (!std::isfinite(number))
        throw FormatError(std::string("field \"") + name + "\" is not a finite number");
    return number;
}

MaskShape ShapeFrom(const Json& object)
{
    if (!object.is_object()) throw FormatError("is not an object");
    MaskShape shape;
    shape.kind = KindFromName(Field(object, "kind"));
    shape.mode = ModeFromName(Field(object, "mode"));
    shape.softness = NumberFrom(object, "softness");
    const std::vector<NumberField> fields = NumberFields(shape.kind);
    // Sets only the numbers of this kind; the shape's other members keep their initial values.
    for (const NumberField& f : fields) shape.*f.member = NumberFrom(object, f.name);
    // A misspelt or misplaced field is refused rather than ignored: "radius" is known for a spot,
    // but makes a ring fail.
    for (const auto& item : object.items()) {
        const std::string& key = item.key();
        bool known = key == "kind" || key == "mode" || key == "softness";
        for (const NumberField& f : fields) known = known || key == f.name;
        if (!known)
            throw FormatError("unknown field \"" + key + "\" for a " +
                              MaskShapeKindName(shape.kind));
    }
    // Comes last because it judges the shape as a whole, with its fields filled in.
    const std::string problem = MaskShapeProblem(shape);
    if (!problem.empty()) throw FormatError(problem);
    return shape;
}

std::vector<MaskShape> ShapesFrom(const Json& top)
{
    if (!top.is_object()) throw FormatError("not a mask file (no \"ondelle-mask\" object)");
    const auto version = top.find(kVersionField);
    if (version == top.end()) throw FormatError("not a mask file (no \"ondelle-mask\" field)");
    // The type is tested before the value is fetched, so 1.0 or "1" is refused just as 2 is.
    // dump() puts whatever was found into the message.
    if (!version->is_number_integer() || version->get<long long>() != kMaskFileVersion)
        throw FormatError("mask file version " + version->dump() +
                          " is not one this program reads (it reads version 1)");
    // Checked after the version, so a file of another version is reported as that and not by some
    // field it has in addition.
    for (const auto& item : top.items())
        if (item.key() != kVersionField && item.key() != "shapes")
            throw FormatError("unknown field \"" + item.key() + "\"");
    const Json& list = Field(top, "shapes");
    if (!list.is_array()) throw FormatError("field \"shapes\" is not a list");
    // Refuses an overlong list before converting its first shape.
    if (list.size() > kMaxMaskShapes)
        throw FormatError("field \"shapes\" lists more than " + std::to_string(kMaxMaskShapes) +
                          " shapes");
    std::vector<MaskShape> shapes;
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            shapes.push_back(ShapeFrom(list[i]));
        } catch (const FormatError& e) {
            // Adds the position, counted from 1, to the reason: a second ring without r0 gives:
            // shape 2: missing field "r0".
            throw FormatError("shape " + std::to_string(i + 1) + ": " + e.what());
        }
    }
    return shapes;
}

// The ordered JSON type keeps fields in the order they are inserted here: kind, its numbers, mode,
// softness.
OrderedJson ShapeJson(const MaskShape& shape)
{
    OrderedJson object;
    object["kind"] = MaskShapeKindName(shape.kind);
    for (const NumberField& f : NumberFields(shape.kind)) object[f.name] = shape.*f.member;
    object["mode"] = MaskModeName(shape.mode);
    object["softness"] = shape.softness;
    return object;
}

// One shape as a line of the file, spaced as people write it.
std::string ShapeLine(const MaskShape& shape)
{
    const OrderedJson object = ShapeJson(shape);
    std::string line = "{";
    for (const auto& item : object.items()) {
        if (line.size() > 1) line += ", ";
        // The key goes through dump() as well, which adds the quotes and any escapes it needs.
        line += OrderedJson(item.key()).dump() + ": " + item.value().dump();
    }
    return line + "}";
}

bool ReadWholeFile(const std::string& path, std::string& text, std::string& reason)
{
    if (!IsRegularFile(path.c_str(), &reason)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = "the file cannot be opened";
        return false;
    }
    // One byte more than allowed tells a file that grew since it was looked at.
    text.resize(std::size_t(kMaxMaskFileBytes) + 1);
    // A file shorter than the buffer is the normal case: the read then sets the end and fail flags
    // but not bad(), and gcount() tells how much arrived.
    in.read(text.data(), std::streamsize(text.size()));
    if (in.bad()) {
        reason = "the file cannot be read";
        return false;
    }
    text.resize(std::size_t(in.gcount()));
    if (std::int64_t(text.size()) > kMaxMaskFileBytes) {
        reason = "the file is too large for a mask (more than " +
                 std::to_string(kMaxMaskFileBytes) + " bytes)";
        return false;
    }
    return true;
}

}  // namespace

// Puts the version on the first line and then one shape per line, with the comma at the end of the
// line before. Without shapes the brackets close at once, as [].
std::string MaskFileText(const SpectrumMask& mask)
{
    std::string text = std::string("{\"") + kVersionField +
                       "\": " + std::to_string(kMaskFileVersion) + ",\n \"shapes\": [";
    const auto& shapes = mask.Shapes();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        text += i == 0 ? "\n  " : ",\n  ";
        text += ShapeLine(shapes[i]);
    }
    text += shapes.empty() ? "]}\n" : "\n ]}\n";
    return text;
}

bool ParseMaskText(const std::string& text, SpectrumMask& mask, std::string* error)
{
    try {
        // A mask file nests three levels deep; deeper text is refused as it
        // is read, before it can build a tree that would fill memory.
        const Json top = Json::parse(text, [](int depth, Json::parse_event_t, Json&) {
            // Thrown inside the parser's callback, this passes out through parse() and lands in
            // the general handler below.
            if (depth > kMaxDepth) throw FormatError("not a mask file (nested too deeply)");
            return true;
        });
        // The mask is assigned only after the whole text has been accepted, so a text that is
        // refused leaves the caller's mask as it was.
        mask = SpectrumMask(ShapesFrom(top));
        return true;
    } catch (const Json::exception& e) {
        // Text the library cannot read (bad syntax, a number beyond double).
        // Its message starts with its own tag; the position and what was
        // wrong follow it.
        std::string what = e.what();
        // Cuts after the first "] ", so "[json.exception.parse_error.101] parse error at ..."
        // starts at "parse error". This handler has to precede the general one, because the
        // library's exceptions derive from std::exception too.
        const std::size_t tag = what.find("] ");
        if (tag != std::string::npos) what = what.substr(tag + 2);
        if (error) *error = "not JSON: " + what;
    } catch (const std::exception& e) {
        // FormatError arrives here with its text ready for the user, as does any other standard
        // exception.
        if (error) *error = e.what();
    }
    return false;
}

int SaveMaskFile(const std::string& path, const SpectrumMask& mask)
{
    const std::string text = MaskFileText(mask);
    AtomicFile file;
    if (!file.Open(path)) return -1;
    if (std::fwrite(text.data(), 1, text.size(), file.Stream()) != text.size()) {
        // Taken straight after the failed write, while errno still belongs to it. Returning
        // without Commit leaves the target unreplaced.
        SetLastFileErrorFromCode(errno);
        return -1;
    }
    return file.Commit() ? 0 : -1;
}

int LoadMaskFile(const std::string& path, SpectrumMask& mask)
{
    std::string text, reason;
    // Parsing runs only if reading succeeded, so reason holds the message of whichever step
    // failed. The path goes in front of it, and the mask is unchanged in both cases.
    if (!ReadWholeFile(path, text, reason) || !ParseMaskText(text, mask, &reason)) {
        SetLastFileError(path + ": " + reason);
        return -1;
    }
    return 0;
}
