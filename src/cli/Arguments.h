// The command line of ondelle-cli as plain data: which command, its inputs,
// where the outputs go and the settings of the command. Parsing knows no
// files and no images, so every rule about what may be typed is checked here
// and can be tested without running a command.
#pragma once

#include "fft/SpectrumMask.h"
#include "fft/Window.h"
#include "fileio/PngWriter.h"
#include "model/ColorSpaceId.h"
#include "model/PixelSize.h"
#include "model/recttools.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A command line that cannot be run as typed; the message says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Command {
    None,
    Forward,
    Inverse,
    Convert,
    Render,
    Info,
    Pixels,
    Estimate,
    Readout,
    Profile,
    Peaks,
    Mask,
    Correlate,
    Align,
    Convolve,
    Deconvolve
};

enum class ConvertTarget { Rgb, YCrCb, Grey };

struct PixelPosition {
    int x = 0;
    int y = 0;
};

// The picture a spectrum was made from, and where the transformed rectangle
// starts in it (its size is the spectrum's).
struct OriginalPicture {
    std::string file;
    int x = 0;
    int y = 0;
};

// What profile measures and how it writes it.
struct ProfileRequest {
    bool angular = false;             // --angular; otherwise the radial profile
    std::optional<double> minRadius;  // --rmin, angular
    std::optional<double> maxRadius;  // --rmax, angular
    std::optional<double> angle;      // --angle, radial
    std::optional<double> halfWidth;  // --half-width, radial
    std::optional<double> fitFrom;    // --fit R1,R2, radial
    std::optional<double> fitTo;
    bool csv = false;  // --csv
};

struct CliRequest {
    Command command = Command::None;
    bool help = false;     // --help: the general help, or the command's own
    bool version = false;  // --version
    std::vector<std::string> inputs;
    std::string outputFile;  // -o
    std::string outputDir;   // -d
    int jobs = 0;            // -j; 0: one per core
    bool quiet = false;      // -q

    // forward, pixels
    std::optional<Rect> rect;  // --rect X,Y,W,H as a half-open rectangle
    // forward and inverse (the same window on both sides)
    WindowChoice window;
    bool windowGiven = false;
    Detrend detrend =
        Detrend::None;  // forward only  // inverse otherwise takes the one the spectrum names
    // inverse
    int bands[7] = {0, 0, 0, 0, 0, 0, 0};
    std::optional<double> directionalAngle;
    bool report = false;                      // --report, or implied by --original
    std::optional<OriginalPicture> original;  // --original FILE[,X,Y]
    // inverse, render and readout; render's default depends on the image's kind
    std::optional<std::string> channels;  // three of '0'/'1'
    // convert
    ConvertTarget to = ConvertTarget::Rgb;
    ColorSpaceId from = ColorSpaceId::RGB;  // what the input holds: RGB or YCrCb
    // render
    std::optional<ColorSpaceId> colourSpace;  // one of the three-channel spaces
    double whiteLevel = 255.0;
    bool whiteLevelGiven = false;  // otherwise the image keeps its own (65535 for 16 bits)
    double gamma = 2.2;
    bool absolute = true;   // the window's "Abs." starts checked
    bool logScale = false;  // the window's "Log" starts unchecked
    double zoomPercent = 100.0;
    // forward, inverse, convert and render to .png: zlib's level, speed against size
    int pngLevel = kPngDefaultLevel;
    // inverse: the mask file (--mask), read by the program into `mask`
    // before any input is run, and --notch-peaks
    std::string maskFile;
    SpectrumMask mask;
    bool notchPeaks = false;
    bool keepFractions = false;  // inverse --float: a float result, not rounded
    // inverse --notch-peaks, peaks and mask: the peak search's settings
    std::optional<double> peakThreshold;
    std::optional<double> peakMinRadius;
    // mask
    bool findPeaks = false;
    // info, readout, peaks
    bool json = false;
    // pixels
    int intFormat = 0;      // IntTextFormat
    int complexFormat = 0;  // ComplexTextFormat
    // estimate
    int width = 0;
    int height = 0;
    // readout: the pixels to read, X,Y after the input
    std::vector<PixelPosition> positions;
    ProfileRequest profile;
    // forward, inverse, info, readout and profile: the size of the input's
    // pixels (--pixel-size), in place of what its file says
    std::optional<PixelSize> pixelSize;
    // correlate: phase correlation instead of the plain one
    bool phase = false;
    // deconvolve: the noise-to-signal power ratio
    double noiseRatio = 0.01;
};

// Parses the arguments after the program name. Throws UsageError for an
// unknown command or option, a missing or malformed value, a value out of
// range, an option the command does not take, or inputs and outputs that do
// not fit together.
CliRequest ParseArguments(const std::vector<std::string>& args);

// The command's name as typed ("forward" ...), "" for Command::None.
const char* CommandName(Command command);
// The command of that name, Command::None for any other text.
Command CommandNamed(const std::string& name);

// Whether a channel text such as "101" switches channel c (0 .. 2) on.
inline bool ChannelOn(const std::string& channels, int c)
{
    return channels.size() == 3 && channels[std::size_t(c)] == '1';
}
