/*
 * Turns the words typed after the program name into a filled CliRequest, or throws UsageError with
 * a message that says what was wrong. ParseArguments reads the command first, then walks the rest:
 * TakeOption looks each option up in the table built by Options, and the entry's setter parses the
 * value and stores it, while other words gather as inputs. A setter judges its own value alone,
 * because options may come in any order. Rules that join several options, inputs and outputs wait
 * for the Check functions, which run once the whole line has been read.
 */
#include "cli/Arguments.h"

#include "fileio/MaskFile.h"
#include "workspace/Workspace.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <utility>

namespace {
// One row ties a command to the word typed for it, and the table is read in both directions, by
// CommandName and by CommandNamed.
struct CommandEntry {
    Command command;
    const char* name;
};
// Command::None has no row, so it cannot be typed and CommandName falls through to "" for it. A
// new command needs a row here, or CommandNamed will not find it.
constexpr CommandEntry kCommands[] = {
    {Command::Forward, "forward"},
    {Command::Inverse, "inverse"},
    {Command::Convert, "convert"},
    {Command::Render, "render"},
    {Command::Info, "info"},
    {Command::Pixels, "pixels"},
    {Command::Estimate, "estimate"},
    {Command::Readout, "readout"},
    {Command::Profile, "profile"},
    {Command::Peaks, "peaks"},
    {Command::Mask, "mask"},
    {Command::Correlate, "correlate"},
    {Command::Align, "align"},
    {Command::Convolve, "convolve"},
    {Command::Deconvolve, "deconvolve"},
};

// CommandNamed reports an unknown word as Command::None; here that becomes an error, so parsing
// never goes on without a real command.
Command CommandFromName(const std::string& name)
{
    const Command command = CommandNamed(name);
    if (command == Command::None) throw UsageError("unknown command \"" + name + "\"");
    return command;
}

// The text must be longer than the ending, so a file name that is nothing but the extension is
// refused. The size test also comes first because the subtraction after it is unsigned and would
// wrap for a shorter text.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Being noreturn, it lets callers use the value after a failed test without an else, and lets
// Choice end without a return.
[[noreturn]] void Bad(const std::string& option, const std::string& value, const std::string& why)
{
    throw UsageError("invalid value \"" + value + "\" for " + option + ": " + why);
}

// Whole-string integer; anything else (spaces, signs twice, trailing text,
// overflow) is refused.
int ParseInt(const std::string& option, const std::string& text, int low, int high)
{
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would otherwise look like a failure here.
    errno = 0;
    char* end = nullptr;
    const long value = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
    // The empty test must come first: end is still null for an empty text. For "12x" end stops at
    // the "x", and for a lone "-" nothing is converted and end stays at the start, so both are
    // refused. The leading space needs its own test because strtol skips it.
    if (text.empty() || *end != '\0' || errno == ERANGE || text[0] == ' ')
        Bad(option, text, "an integer is expected");
    // The range is tested while the value is still a long, so the narrowing to int below cannot
    // change it.
    if (value < low || value > high)
        Bad(option, text, "it must lie in " + std::to_string(low) + " .. " + std::to_string(high));
    return int(value);
}

// The floating-point counterpart of ParseInt, without a range: callers test their own bounds.
// Infinities and NaN, which strtod accepts as words, are refused here, so those later comparisons
// deal with ordinary numbers only.
double ParseNumber(const std::string& option, const std::string& text)
{
    errno = 0;
    char* end = nullptr;
    const double value = text.empty() ? 0 : std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value) ||
        std::isspace(static_cast<unsigned char>(text[0])))
        Bad(option, text, "a number is expected");
    return value;
}

// Gives one part more than there are commas and keeps empty parts: "1,,2" yields "1", "" and "2",
// and an empty text yields one empty part. Callers can therefore check the count exactly and leave
// an empty part to the number parsers, which refuse it.
std::vector<std::string> SplitCommas(const std::string& text)
{
    std::vector<std::string> parts(1);
    for (char ch : text) {
        if (ch == ',')
            parts.emplace_back();
        else
            parts.back() += ch;
    }
    return parts;
}

// Turns a corner and a size into a half-open rectangle: "10,20,30,40" becomes left 10, top 20,
// right 40, bottom 60.
Rect ParseRect(const std::string& option, const std::string& text)
{
    const std::vector<std::string> parts = SplitCommas(text);
    if (parts.size() != 4) Bad(option, text, "X,Y,W,H is expected");
    // At least one pixel wide and high, so the corner stops one short of
    // the largest integer.
    const int x = ParseInt(option, parts[0], 0, 0x7ffffffe);
    const int y = ParseInt(option, parts[1], 0, 0x7ffffffe);
    // The upper limit shrinks by the corner, so x + w cannot pass 0x7fffffff and overflow. With x
    // at 0x7ffffffe only a width of 1 is left.
    const int w = ParseInt(option, parts[2], 1, 0x7fffffff - x);
    const int h = ParseInt(option, parts[3], 1, 0x7fffffff - y);
    return Rect{x, y, x + w, y + h};
}

// FILE, or FILE,X,Y when the text ends in two integers after commas; the
// name itself may hold commas.
OriginalPicture ParseOriginal(const std::string& option, const std::string& text)
{
    // Starts as a bare file name at 0,0; the split below replaces this only when both last parts
    // look like numbers. So "a,b.png,3,4" is the file "a,b.png" at 3,4, while "a.png,3" stays a
    // file name as a whole.
    OriginalPicture original{text, 0, 0};
    const std::size_t second = text.rfind(',');
    // With the only comma at the very start, second - 1 would wrap to the largest size and the
    // search would find that same comma again.
    const std::size_t first = second == std::string::npos || second == 0
                                  ? std::string::npos
                                  : text.rfind(',', second - 1);
    // Signed numbers count as a position too, so that ParseInt refuses them.
    const auto isCount = [](const std::string& t) {
        // The offset of the first digit, past one sign. A lone "-" has nothing after it and so
        // does not count as a number.
        const std::size_t digits = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
        return t.size() > digits && t.find_first_not_of("0123456789", digits) == std::string::npos;
    };
    if (first != std::string::npos && isCount(text.substr(first + 1, second - first - 1)) &&
        isCount(text.substr(second + 1))) {
        original.file = text.substr(0, first);
        original.x = ParseInt(option, text.substr(first + 1, second - first - 1), 0, 0x7fffffff);
        original.y = ParseInt(option, text.substr(second + 1), 0, 0x7fffffff);
    }
    // Catches an empty text as well as one such as ",3,4", where the position was split off and no
    // name remains.
    if (original.file.empty()) Bad(option, text, "FILE or FILE,X,Y is expected");
    return original;
}

// Positions are plain arguments, not an option's value, so "the position" stands where the
// messages otherwise name the option.
PixelPosition ParsePosition(const std::string& text)
{
    const std::vector<std::string> parts = SplitCommas(text);
    if (parts.size() != 2) Bad("the position", text, "X,Y is expected");
    return {ParseInt("the position", parts[0], 0, 0x7fffffff),
            ParseInt("the position", parts[1], 0, 0x7fffffff)};
}

// Returns the place of the text in the list, counted from 0, and callers cast it to an enum or
// index a table with it. The order of the names is therefore part of the meaning: reordering a
// list changes what the words select. The match is exact, including case.
int Choice(const std::string& option, const std::string& text,
           std::initializer_list<const char*> names)
{
    int index = 0;
    std::string list;
    for (const char* name : names) {
        if (text == name) return index;
        // Collects the names passed over so far; when none matches, the list is complete for the
        // message, such as "rgb|ycrcb|grey".
        list += (index ? "|" : "") + std::string(name);
        ++index;
    }
    Bad(option, text, "one of " + list + " is expected");
}

// Keeps the digits as text, and the exact length of three matters to ChannelOn, which treats a
// text of another length as all channels off.
std::string ParseChannels(const std::string& option, const std::string& text)
{
    if (text.size() != 3 || text.find_first_not_of("01") != std::string::npos)
        Bad(option, text, "three digits 0 or 1 are expected, such as 101");
    return text;
}

using C = Command;
using Setter = std::function<void(CliRequest&, const std::string&)>;

// One option: its names, the commands that take it, whether it takes a
// value, and what it sets.
struct OptionEntry {
    // Both names are stored with their dashes, as typed; shortName is null when there is no short
    // form.
    const char* longName;
    const char* shortName;
    std::vector<Command> commands;  // empty: every command
    bool takesValue;
    // Receives the value, or an empty text for an option without one, and throws to refuse it. A
    // repeated option runs its setter again, so the later value replaces the earlier one.
    Setter set;
};

// A number above 0, or at least 0 when zero is allowed.
double ParseNotNegative(const std::string& option, const std::string& text, bool zeroAllowed)
{
    const double value = ParseNumber(option, text);
    if (zeroAllowed ? !(value >= 0.0) : !(value > 0.0))
        Bad(option, text, zeroAllowed ? "it must be at least 0" : "it must be above 0");
    return value;
}

// The options that belong to profile alone, which Options appends to its own list. Most results go
// into optionals, so that CheckProfile can tell an option that was typed from one that was left
// out, even when its value is 0.
std::vector<OptionEntry> ProfileOptionEntries()
{
    // Builds a valueless option from the bool it switches on. The member pointer is captured by
    // value because the setter runs long after this lambda has returned.
    const auto flag = [](const char* name, bool ProfileRequest::*field) {
        return OptionEntry{
            name, nullptr, {C::Profile}, false, [field](CliRequest& r, const std::string&) {
                r.profile.*field = true;
            }};
    };
    return {
        flag("--angular", &ProfileRequest::angular),
        flag("--csv", &ProfileRequest::csv),
        {"--rmin",
         nullptr,
         {C::Profile},
         true,
         [](CliRequest& r, const std::string& v) {
             // Zero is a valid inner radius but not a valid outer one. Whether the two are in
             // order is left to CheckProfile, since either may be typed first.
             r.profile.minRadius = ParseNotNegative("--rmin", v, true);
         }},
        {"--rmax",
         nullptr,
         {C::Profile},
         true,
         [](CliRequest& r, const std::string& v) {
             r.profile.maxRadius = ParseNotNegative("--rmax", v, false);
         }},
        {"--angle",
         nullptr,
         {C::Profile},
         true,
         [](CliRequest& r, const std::string& v) {
             const double angle = ParseNumber("--angle", v);
             if (angle < -360.0 || angle > 360.0) Bad("--angle", v, "it must lie in -360 .. 360");
             r.profile.angle = angle;
         }},
        {"--half-width",
         nullptr,
         {C::Profile},
         true,
         [](CliRequest& r, const std::string& v) {
             const double width = ParseNumber("--half-width", v);
             if (!(width > 0.0) || width > 90.0)
                 Bad("--half-width", v, "it must be above 0 and at most 90");
             r.profile.halfWidth = width;
         }},
        {"--fit",
         nullptr,
         {C::Profile},
         true,
         [](CliRequest& r, const std::string& v) {
             const std::vector<std::string> parts = SplitCommas(v);
             if (parts.size() != 2) Bad("--fit", v, "R1,R2 is expected");
             const double from = ParseNotNegative("--fit", parts[0], false);
             const double to = ParseNumber("--fit", parts[1]);
             // R1 is already above 0, so requiring R2 above R1 also keeps R2 positive. Both ends
             // are stored together, which is why CheckProfile needs to look at fitFrom only.
             if (!(to > from)) Bad("--fit", v, "R2 must be above R1");
             r.profile.fitFrom = from;
             r.profile.fitTo = to;
         }},
    };
}

// Built once, on the first call, and kept until the program ends, so references and the pointers
// from FindOption stay valid.
const std::vector<OptionEntry>& Options()
{
    static const std::vector<OptionEntry> options = {
        {"--pixel-size",
         nullptr,
         {C::Forward, C::Inverse, C::Info, C::Readout, C::Profile},
         true,
         [](CliRequest& r, const std::string& v) {
             r.pixelSize = ParsePixelSize(v);
             // An empty optional is how ParsePixelSize reports a text it could not read.
             if (!r.pixelSize)
                 Bad("--pixel-size", v,
                     "a size above 0 with nm, um, mm or m is expected, such as 0.5um or 2x3nm");
         }},
        {"--output",
         "-o",
         {C::Forward, C::Inverse, C::Convert, C::Render, C::Pixels, C::Profile, C::Mask,
          C::Correlate, C::Convolve, C::Deconvolve},
         true,
         [](CliRequest& r, const std::string& v) { r.outputFile = v; }},
        {"--directory",
         "-d",
         {C::Forward, C::Inverse, C::Convert, C::Render, C::Align},
         true,
         [](CliRequest& r, const std::string& v) { r.outputDir = v; }},
        {"--jobs",
         "-j",
         {},
         true,
         [](CliRequest& r, const std::string& v) { r.jobs = ParseInt("-j", v, 1, 1024); }},
        {"--quiet", "-q", {}, false, [](CliRequest& r, const std::string&) { r.quiet = true; }},
        {"--rect",
         nullptr,
         {C::Forward, C::Pixels},
         true,
         [](CliRequest& r, const std::string& v) { r.rect = ParseRect("--rect", v); }},
        {"--window",
         nullptr,
         {C::Forward, C::Inverse, C::Profile},
         true,
         [](CliRequest& r, const std::string& v) {
             // ParseWindowChoice fills the request's window and returns the reason for a refusal,
             // empty when the text was accepted.
             const std::string why = ParseWindowChoice(v, r.window);
             if (!why.empty()) Bad("--window", v, why);
             // Tells a typed window from the default one, which may hold the same settings.
             r.windowGiven = true;
         }},
        {"--detrend",
         nullptr,
         {C::Forward},
         true,
         [](CliRequest& r, const std::string& v) {
             // The index is cast straight to Detrend, so these names must stay in the order of its
             // enumerators.
             r.detrend = Detrend(Choice("--detrend", v, {"none", "mean", "plane"}));
         }},
        {"--bands",
         nullptr,
         {C::Inverse},
         true,
         [](CliRequest& r, const std::string& v) {
             const std::vector<std::string> parts = SplitCommas(v);
             // The count must match the seven elements of CliRequest::bands; the loop below
             // indexes both without a further check.
             if (parts.size() != 7) Bad("--bands", v, "seven positions are expected");
             for (int k = 0; k < 7; ++k)
                 r.bands[k] = ParseInt("--bands", parts[std::size_t(k)], -20, 20);
         }},
        {"--directional",
         nullptr,
         {C::Inverse},
         true,
         [](CliRequest& r, const std::string& v) {
             const double angle = ParseNumber("--directional", v);
             if (angle < -360.0 || angle > 360.0)
                 Bad("--directional", v, "it must lie in -360 .. 360");
             r.directionalAngle = angle;
         }},
        {"--report",
         nullptr,
         {C::Inverse},
         false,
         [](CliRequest& r, const std::string&) { r.report = true; }},
        {"--original",
         nullptr,
         {C::Inverse},
         true,
         [](CliRequest& r, const std::string& v) {
             r.original = ParseOriginal("--original", v);
             // A comparison with the original is part of the report, so the option switches it on
             // by itself, wherever --report stands or if it is missing.
             r.report = true;
         }},
        {"--channels",
         nullptr,
         {C::Inverse, C::Render, C::Readout},
         true,
         [](CliRequest& r, const std::string& v) { r.channels = ParseChannels("--channels", v); }},
        {"--to",
         nullptr,
         {C::Convert},
         true,
         [](CliRequest& r, const std::string& v) {
             // The names follow the order of ConvertTarget: "grey" is at index 2, which is
             // ConvertTarget::Grey.
             r.to = ConvertTarget(Choice("--to", v, {"rgb", "ycrcb", "grey"}));
         }},
        {"--from",
         nullptr,
         {C::Convert},
         true,
         [](CliRequest& r, const std::string& v) {
             // Offers only the first two entries of the table that --colour-space uses in full, so
             // both lists of names must begin alike and follow the table's order.
             r.from = kThreeChannelSpaces[Choice("--from", v, {"rgb", "ycrcb"})];
         }},
        {"--colour-space",
         nullptr,
         {C::Render},
         true,
         [](CliRequest& r, const std::string& v) {
             r.colourSpace = kThreeChannelSpaces[Choice("--colour-space", v,
                                                        {"rgb", "ycrcb", "hsv", "xyz", "lab"})];
         }},
        {"--white-level",
         nullptr,
         {C::Render},
         true,
         [](CliRequest& r, const std::string& v) {
             r.whiteLevel = ParseNumber("--white-level", v);
             if (!(r.whiteLevel > 0)) Bad("--white-level", v, "it must be above 0");
             // Needed because the default is 255: without the flag, a typed 255 could not be told
             // from no option at all.
             r.whiteLevelGiven = true;
         }},
        {"--gamma",
         nullptr,
         {C::Render},
         true,
         [](CliRequest& r, const std::string& v) {
             r.gamma = ParseNumber("--gamma", v);
             if (!(r.gamma > 0)) Bad("--gamma", v, "it must be above 0");
         }},
        {"--abs",
         nullptr,
         {C::Render},
         false,
         [](CliRequest& r, const std::string&) { r.absolute = true; }},
        {"--no-abs",
         nullptr,
         {C::Render},
         false,
         [](CliRequest& r, const std::string&) { r.absolute = false; }},
        {"--log",
         nullptr,
         {C::Render},
         false,
         [](CliRequest& r, const std::string&) { r.logScale = true; }},
        {"--zoom",
         nullptr,
         {C::Render},
         true,
         [](CliRequest& r, const std::string& v) {
             r.zoomPercent = ParseNumber("--zoom", v);
             if (r.zoomPercent < 10 || r.zoomPercent > 1600)
                 Bad("--zoom", v, "it must lie in 10 .. 1600");
         }},
        {"--png-level",
         nullptr,
         {C::Forward, C::Inverse, C::Convert, C::Render},
         true,
         [](CliRequest& r, const std::string& v) {
             // These are zlib's levels, from 0, no compression, to 9, the strongest.
             r.pngLevel = ParseInt("--png-level", v, 0, 9);
         }},
        {"--mask",
         nullptr,
         {C::Inverse},
         true,
         [](CliRequest& r, const std::string& v) {
             // An empty maskFile is the default and means that no mask was named, so "--mask="
             // would otherwise pass as if the option had not been typed.
             if (v.empty()) Bad("--mask", v, "a file name is expected");
             r.maskFile = v;
         }},
        {"--notch-peaks",
         nullptr,
         {C::Inverse},
         false,
         [](CliRequest& r, const std::string&) { r.notchPeaks = true; }},
        {"--float",
         nullptr,
         {C::Inverse},
         false,
         [](CliRequest& r, const std::string&) { r.keepFractions = true; }},
        {"--find-peaks",
         nullptr,
         {C::Mask},
         false,
         [](CliRequest& r, const std::string&) { r.findPeaks = true; }},
        {"--threshold",
         nullptr,
         {C::Inverse, C::Peaks, C::Mask},
         true,
         [](CliRequest& r, const std::string& v) {
             // Assigned before the test, so the dereference below has a value. Being set at all
             // also matters: CheckPeakOptions uses it to see that the option was typed.
             r.peakThreshold = ParseNumber("--threshold", v);
             if (!(*r.peakThreshold >= 1)) Bad("--threshold", v, "it must be at least 1");
         }},
        {"--min-radius",
         nullptr,
         {C::Inverse, C::Peaks, C::Mask},
         true,
         [](CliRequest& r, const std::string& v) {
             r.peakMinRadius = ParseNumber("--min-radius", v);
             if (*r.peakMinRadius < 0 || *r.peakMinRadius > 0.75)
                 Bad("--min-radius", v, "it must lie in 0 .. 0.75 cycles per dot");
         }},
        {"--json",
         nullptr,
         {C::Info, C::Readout, C::Profile, C::Peaks, C::Correlate, C::Align},
         false,
         [](CliRequest& r, const std::string&) { r.json = true; }},
        {"--phase",
         nullptr,
         {C::Correlate},
         false,
         [](CliRequest& r, const std::string&) { r.phase = true; }},
        {"--k",
         nullptr,
         {C::Deconvolve},
         true,
         [](CliRequest& r, const std::string& v) {
             r.noiseRatio = ParseNumber("--k", v);
             if (r.noiseRatio < 0) Bad("--k", v, "it must be at least 0");
         }},
        {"--format",
         nullptr,
         {C::Pixels},
         true,
         [](CliRequest& r, const std::string& v) {
             // Stored as a plain int, with 0 for "decimal", which is also the default. The order
             // of the names fixes the numbers.
             r.intFormat = Choice("--format", v, {"decimal", "hex", "char"});
         }},
        {"--complex",
         nullptr,
         {C::Pixels},
         true,
         [](CliRequest& r, const std::string& v) {
             r.complexFormat = Choice("--complex", v, {"modulus", "real", "imaginary", "phase"});
         }},
    };
    // The static list above is complete before this one is built from it, and the lambda can use
    // it without a capture because it is static.
    static const std::vector<OptionEntry> all = [] {
        std::vector<OptionEntry> joined = options;
        for (const OptionEntry& entry : ProfileOptionEntries()) joined.push_back(entry);
        return joined;
    }();
    return all;
}

// Names must match in full; there are no abbreviations. Returns null for an unknown name and
// leaves the error to the caller. The null test on shortName has to come before the comparison,
// since a string cannot be compared with a null pointer.
const OptionEntry* FindOption(const std::string& name)
{
    for (const OptionEntry& entry : Options())
        if (name == entry.longName || (entry.shortName && name == entry.shortName)) return &entry;
    return nullptr;
}

// An empty command list means the option fits every command, as with --jobs and --quiet.
bool Takes(const OptionEntry& entry, Command command)
{
    if (entry.commands.empty()) return true;
    for (Command c : entry.commands)
        if (c == command) return true;
    return false;
}

// Applies the option at args[i] (with its value, "--name=value" or the next
// argument) and returns the index of the last argument it used.
std::size_t TakeOption(const std::vector<std::string>& args, std::size_t i, CliRequest& request)
{
    std::string name = args[i];
    std::optional<std::string> value;
    const std::size_t equals = name.find('=');
    // Only long names are split, at the first "=": "--mask=a=b" gives the value "a=b", while
    // "-o=x" is looked up whole and is unknown. The value is copied before the name is cut,
    // because cutting drops it.
    if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
        value = name.substr(equals + 1);
        name.resize(equals);
    }
    const OptionEntry* entry = FindOption(name);
    if (!entry) throw UsageError("unknown option " + name);
    // Tested before a value is taken, so a misplaced option is reported as such and not as one
    // that lacks its value.
    if (!Takes(*entry, request.command))
        throw UsageError(std::string("the ") + CommandName(request.command) + " command takes no " +
                         name);
    if (!entry->takesValue) {
        // Refuses a text such as "--quiet=yes"; without this the value would be dropped silently.
        if (value) throw UsageError(name + " takes no value");
        entry->set(request, {});
        return i;
    }
    if (!value) {
        if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
        // The next argument is taken as it stands, even when it begins with a dash, so that
        // "--directional -30" works. It also means that "-o --quiet" names a file.
        value = args[++i];
    }
    entry->set(request, *value);
    return i;
}

// A lone "-" is a name, and so is every argument after "--"; negative numbers
// are the estimate's business and are refused there.
bool LooksLikeOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// The peak search's settings mean something to inverse only with
// --notch-peaks, and a mask is made only from found peaks.
void CheckPeakOptions(const CliRequest& r)
{
    // Tests whether the settings were typed, not their values: --min-radius 0 counts as set.
    const bool searchSet = r.peakThreshold || r.peakMinRadius;
    if (r.command == Command::Inverse && searchSet && !r.notchPeaks)
        throw UsageError("--threshold and --min-radius go with --notch-peaks");
    if (r.command == Command::Mask && !r.findPeaks)
        throw UsageError("mask makes its shapes from the peaks: --find-peaks is needed");
}

// Two pictures in, one result out (or, for align, one per frame).
void CheckTwoPictureOutputs(const CliRequest& r)
{
    if (r.command == Command::Align) {
        // The option table gives align no -o and the other two-picture commands no -d, so neither
        // branch has to check for the wrong one.
        if (r.outputDir.empty()) throw UsageError("-d DIR is needed for the aligned frames");
        return;
    }
    const bool convolution = r.command != Command::Correlate;
    // Correlate may do without a file, while convolve and deconvolve have no other result to give.
    if (r.outputFile.empty()) {
        if (convolution) throw UsageError("-o FILE is needed");
        return;
    }
    // The extension is lowered first, so "OUT.TIF" is accepted too.
    const std::string extension = LowerCaseExtension(r.outputFile);
    if (extension != ".tif" && extension != ".tiff")
        throw UsageError(std::string(convolution ? "the result" : "the correlation surface") +
                         " is a float TIFF image: the output must end in .tif or .tiff");
}

bool TakesTwoPictures(Command command)
{
    return command == Command::Correlate || command == Command::Align ||
           command == Command::Convolve || command == Command::Deconvolve;
}

// Each command with rules of its own returns early; what reaches the end is forward, inverse,
// convert, render and pixels. Runs after CheckInputs, as the last test counts the inputs. An empty
// -o or -d counts as not given.
void CheckOutputs(CliRequest& r)
{
    // These commands can run without an output file. Of them only profile accepts -o, and its name
    // is not restricted here.
    if (r.command == Command::Info || r.command == Command::Estimate ||
        r.command == Command::Readout || r.command == Command::Profile ||
        r.command == Command::Peaks)
        return;
    if (r.command == Command::Mask) {
        if (r.outputFile.empty())
            throw UsageError("-o FILE" + std::string(kMaskFileExtension) + " is needed");
        if (!EndsWith(r.outputFile, kMaskFileExtension))
            throw UsageError(std::string("mask writes a mask file: the output must end in ") +
                             kMaskFileExtension);
        return;
    }
    if (TakesTwoPictures(r.command)) return CheckTwoPictureOutputs(r);
    if (!r.outputFile.empty() && !r.outputDir.empty())
        throw UsageError("give either -o or -d, not both");
    if (r.outputFile.empty() && r.outputDir.empty())
        throw UsageError(r.command == Command::Pixels ? "-o FILE is needed"
                                                      : "-o FILE or -d DIR is needed");
    // Pixels takes no -d, so after the test above its outputFile cannot be empty here.
    if (r.command == Command::Pixels && LowerCaseExtension(r.outputFile) != ".csv")
        throw UsageError("pixels writes text: the output must end in .csv");
    if (!r.outputFile.empty() && r.inputs.size() > 1)
        throw UsageError("-o names one output; use -d DIR for several inputs");
}

// The settings of one kind of profile make no sense for the other.
void CheckProfile(const CliRequest& r)
{
    const ProfileRequest& p = r.profile;
    if (r.inputs.size() != 1) throw UsageError("profile takes one input");
    if (r.json && p.csv) throw UsageError("give either --json or --csv, not both");
    // Optionals are tested for presence, so --angle 0 is caught as well.
    if (p.angular && (p.angle || p.halfWidth))
        throw UsageError("--angle and --half-width narrow the radial profile; not with --angular");
    if (p.angular && p.fitFrom)
        throw UsageError("--fit fits the radial profile; not with --angular");
    if (!p.angular && (p.minRadius || p.maxRadius))
        throw UsageError("--rmin and --rmax bound the angular profile; add --angular");
    // Refuses one without the other, since a direction and a width are both needed to describe the
    // sector.
    if (p.angle.has_value() != p.halfWidth.has_value())
        throw UsageError("--angle and --half-width go together");
    // A missing bound stands in with its default, 0 or 0.5: --rmin 0.6 alone is refused, --rmax
    // 0.3 alone passes. Equal bounds pass too.
    if (p.minRadius.value_or(0.0) > p.maxRadius.value_or(0.5))
        throw UsageError("--rmin must not exceed --rmax (default 0.5)");
    if (p.csv && p.fitFrom && r.outputFile.empty())
        throw UsageError("--fit with --csv needs -o FILE: the table goes to the file and the fit "
                         "is printed");
}

// Checks how many plain arguments the command got and moves those that are not files into their
// own fields, so that inputs holds only file names afterwards.
void CheckInputs(CliRequest& r)
{
    if (r.command == Command::Estimate) {
        if (r.inputs.size() != 2) throw UsageError("estimate takes WIDTH and HEIGHT");
        r.width = ParseInt("WIDTH", r.inputs[0], 1, 0x7fffffff);
        r.height = ParseInt("HEIGHT", r.inputs[1], 1, 0x7fffffff);
        // The two numbers now live in width and height, and nothing is left that could be taken
        // for a file name.
        r.inputs.clear();
        return;
    }
    if (r.inputs.empty()) throw UsageError("no input file given");
    if (r.command == Command::Readout) {
        if (r.inputs.size() < 2) throw UsageError("readout takes INPUT and one or more X,Y");
        for (std::size_t i = 1; i < r.inputs.size(); ++i)
            r.positions.push_back(ParsePosition(r.inputs[i]));
        // For "s.tif 3,4 5,6" the positions become 3,4 and 5,6 and only "s.tif" stays. The cut
        // must follow the loop, which still reads the later entries.
        r.inputs.resize(1);
        return;
    }
    if (r.command == Command::Profile) return CheckProfile(r);
    if (r.command == Command::Correlate && r.inputs.size() != 2)
        throw UsageError("correlate takes two pictures, A and B");
    if (r.command == Command::Align && r.inputs.size() < 2)
        throw UsageError("align takes a REFERENCE and one or more MOVING frames");
    if ((r.command == Command::Convolve || r.command == Command::Deconvolve) &&
        r.inputs.size() != 2)
        throw UsageError(std::string(CommandName(r.command)) + " takes a PICTURE and a PSF");
    if (r.command == Command::Pixels && r.inputs.size() != 1)
        throw UsageError("pixels takes one input");
    if ((r.command == Command::Peaks || r.command == Command::Mask) && r.inputs.size() != 1)
        throw UsageError(std::string(CommandName(r.command)) + " takes one input");
    if (r.command == Command::Convert && r.from == ColorSpaceId::YCrCb &&
        r.to == ConvertTarget::YCrCb)
        throw UsageError("the input already holds YCrCb");
    // Both settings default to RGB, so convert with neither --to nor --from is refused here. Grey
    // passes from either source.
    if (r.command == Command::Convert && r.from == ColorSpaceId::RGB && r.to == ConvertTarget::Rgb)
        throw UsageError("the input already holds RGB; use --from ycrcb");
}
}  // namespace

const char* CommandName(Command command)
{
    for (const CommandEntry& entry : kCommands)
        if (entry.command == command) return entry.name;
    return "";
}

// Exact and case-sensitive, so "Forward" is not a command.
Command CommandNamed(const std::string& name)
{
    for (const CommandEntry& entry : kCommands)
        if (name == entry.name) return entry.command;
    return Command::None;
}

CliRequest ParseArguments(const std::vector<std::string>& args)
{
    CliRequest request;
    if (args.empty()) throw UsageError("no command given");
    // Help asked for before a command leaves command at None, which sets the general help apart
    // from a command's own.
    if (args[0] == "--help" || args[0] == "-h") {
        request.help = true;
        return request;
    }
    // Recognised only as the first argument; after a command it goes to TakeOption like any option
    // and is refused as unknown.
    if (args[0] == "--version") {
        request.version = true;
        return request;
    }
    // Must be known before the loop, because TakeOption checks each option against it. Options
    // therefore cannot stand before the command.
    request.command = CommandFromName(args[0]);
    bool namesOnly = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Returns at once and skips the final checks, so "forward --help" works without an input.
        // Errors further left are still thrown first, and a "--help" already used as the value of
        // an option does not get here.
        if (!namesOnly && (arg == "--help" || arg == "-h")) {
            request.help = true;
            return request;
        }
        // The first "--" is dropped; a second one is kept as a name.
        if (!namesOnly && arg == "--") {
            namesOnly = true;
        } else if (!namesOnly && LooksLikeOption(arg)) {
            // TakeOption returns the last argument it used, and the loop's own increment then
            // steps past it.
            i = TakeOption(args, i, request);
        } else {
            request.inputs.push_back(arg);
        }
    }
    // When several rules are broken, this order decides which message appears: inputs first, then
    // peak settings, then outputs.
    CheckInputs(request);
    CheckPeakOptions(request);
    CheckOutputs(request);
    return request;
}
