#include "cli/Commands.h"

#include "cli/MaskCommands.h"
#include "cli/OutputNames.h"
#include "cli/PictureFiles.h"
#include "stats/Histogram.h"
#include "workspace/Workspace.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <sys/stat.h>

namespace {
constexpr int kComplexKind = CmplxImage::kKind;
constexpr int kComplex3Kind = Cmplx3chImage::kKind;

bool IsComplex(const Image& image)
{
    return image.Kind() == kComplexKind || image.Kind() == kComplex3Kind;
}

std::string RectText(const Rect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.Width()) +
           "," + std::to_string(r.Height());
}

// The slot the input went to: spectra to the frequency slot, everything
// else to the working slot.
SlotId OpenedSlot(const Workspace& workspace)
{
    return workspace.WorkImage() ? SlotId::Working : SlotId::Frequency;
}

// The region a --rect asks for, or the whole image; a region reaching
// outside the image is refused rather than quietly cut.
Rect RegionOf(const CliRequest& request, const Image& image)
{
    const Rect whole{0, 0, image.Width(), image.Height()};
    if (!request.rect) return whole;
    if (!RectWithin(*request.rect, whole))
        throw std::runtime_error("the rectangle " + RectText(*request.rect) +
                                 " does not lie inside the " + std::to_string(image.Width()) +
                                 " x " + std::to_string(image.Height()) + " image");
    return *request.rect;
}

DisplaySettings DisplayOf(const CliRequest& request, const Image& image)
{
    DisplaySettings display;
    // A one-channel spectrum's window starts with only its magnitude shown.
    const std::string channels =
        request.channels.value_or(image.Kind() == kComplexKind ? "100" : "111");
    for (int c = 0; c < 3; ++c) display.choice.channelOn[c] = ChannelOn(channels, c);
    display.choice.absolute = request.absolute;
    display.choice.scale = request.logScale ? ToneScale::Logarithmic : ToneScale::Linear;
    display.zoomPercent = request.zoomPercent;
    return display;
}

PixelTextOptions PixelOptionsOf(const CliRequest& request)
{
    PixelTextOptions options;
    options.intFormat = request.intFormat;
    options.complexFormat = request.complexFormat;
    return options;
}

// Writes the slot's image in the format the output's extension names. Render
// writes the picture as shown whatever the format; its TIFF is an 8-bit RGB
// picture, not the samples.
void WriteSlot(const CliRequest& request, Workspace& workspace, SlotId slot,
               const std::string& output)
{
    Image& image = *workspace.SlotImage(slot);
    const OutputFormat format =
        request.command == Command::Render ? OutputFormat::Picture : FormatOfOutput(output);
    if (format == OutputFormat::Hdr && IsComplex(image))
        throw std::runtime_error("an HDR file holds no complex samples; write .tif instead");
    // The picture is made before the file, so a failing render creates nothing.
    QImage picture;
    if (format == OutputFormat::Picture) {
        const DisplaySettings display = DisplayOf(request, image);
        RefuseUnwritablePicture(image, display, output);
        picture = DisplayPicture(image, display);
    }
    const Rect region = format == OutputFormat::Csv ? RegionOf(request, image) : Rect{};
    // Every writer replaces the output atomically: a failed write leaves no
    // output and never damages a file of that name that was there before.
    switch (format) {
    case OutputFormat::Tiff:
        return workspace.SaveTiff(slot, output);
    case OutputFormat::Hdr:
        return workspace.SaveHdr(slot, output);
    case OutputFormat::Csv:
        return workspace.SavePixelText(slot, output, region, PixelOptionsOf(request));
    case OutputFormat::Picture:
        return WritePicture(picture, output, request.pngLevel);
    }
}

void Forward(const CliRequest& request, Workspace& workspace, ProgressFunc progress)
{
    const Image* image = workspace.WorkImage();
    if (!image)
        throw std::runtime_error("it holds a spectrum (complex samples); forward takes pictures "
                                 "and integer or float images");
    const Rect region = RegionOf(request, *image);
    if (!workspace.Forward(region, request.window, request.detrend, progress))
        throw std::runtime_error("the image is empty");
}

// Opens the picture a spectrum came from into the working slot; the
// spectrum, opened next, goes to the frequency slot beside it.
void OpenOriginal(const OriginalPicture& original, Workspace& workspace)
{
    const std::string subject = "the original \"" + original.file + "\"";
    try {
        OpenInput(workspace, original.file);
    } catch (const std::exception& error) {
        throw std::runtime_error(subject + ": " + error.what());
    }
    if (!workspace.WorkImage()) throw std::runtime_error(subject + " is a spectrum, not a picture");
}

// Tells the workspace that the spectrum is the transform of its rectangle of
// the original, after checking that it can be.
void MatchOriginal(const OriginalPicture& original, Workspace& workspace)
{
    const Image& picture = *workspace.WorkImage();
    const Image& spectrum = *workspace.FrequencyImage();
    // Checked before the far corner is computed, which could overflow.
    if (original.x > picture.Width() - spectrum.Width() ||
        original.y > picture.Height() - spectrum.Height())
        throw std::runtime_error(
            "the spectrum's " + std::to_string(spectrum.Width()) + " x " +
            std::to_string(spectrum.Height()) + " at " + std::to_string(original.x) + "," +
            std::to_string(original.y) + " does not lie inside the original's " +
            std::to_string(picture.Width()) + " x " + std::to_string(picture.Height()));
    const Rect region{original.x, original.y, original.x + spectrum.Width(),
                      original.y + spectrum.Height()};
    const bool threeChannels = spectrum.Kind() == kComplex3Kind;
    if (threeChannels !=
        (picture.Kind() == Int3chImage::kKind || picture.Kind() == Flt3chImage::kKind))
        throw std::runtime_error(std::string("the spectrum has ") +
                                 (threeChannels ? "three" : "one") +
                                 " channel(s) and the original does not");
    workspace.AssumeSpectrumFrom(region);
}

void Inverse(const CliRequest& request, Workspace& workspace, ProgressFunc progress)
{
    if (!workspace.FrequencyImage())
        throw std::runtime_error("it holds no spectrum; inverse takes the complex TIFF files "
                                 "that forward writes");
    if (request.original) MatchOriginal(*request.original, workspace);
    SpectrumFilter settings;
    for (int k = 0; k < kBandCount; ++k)
        settings.equalizer.bandGain[k] = BandGainFromPosition(request.bands[k]);
    settings.equalizer.mode =
        request.directionalAngle ? EqualizerMode::Directional : EqualizerMode::Omni;
    settings.equalizer.directionAngle = request.directionalAngle.value_or(0.0);
    const std::string channels = request.channels.value_or("111");
    for (int c = 0; c < 3; ++c) settings.channelOn[c] = ChannelOn(channels, c);
    settings.window = request.windowGiven ? request.window : workspace.SpectrumWindow();
    settings.trend = workspace.SpectrumTrendTaken();
    settings.mask = InverseMask(request, workspace);
    settings.keepFractions = request.keepFractions;
    workspace.SetFilter(settings);
    if (!workspace.Inverse(progress)) throw std::runtime_error("the spectrum is empty");
}

void Convert(const CliRequest& request, Workspace& workspace)
{
    Image* image = workspace.WorkImage();
    if (!image) throw std::runtime_error("it holds a spectrum; only images can be converted");
    if (image->Kind() != Int3chImage::kKind && image->Kind() != Flt3chImage::kKind)
        throw std::runtime_error("it is a one-channel image; colour conversions need three "
                                 "channels");
    // A file does not record its colour space; the user says what it holds.
    image->SetColorSpace(request.from);
    bool done = false;
    switch (request.to) {
    case ConvertTarget::Rgb:
        done = workspace.ToRgb();
        break;
    case ConvertTarget::YCrCb:
        done = workspace.ToYCrCb();
        break;
    case ConvertTarget::Grey:
        done = workspace.ToGrey();
        break;
    }
    if (!done) throw std::runtime_error("the image cannot be converted");
}

void ApplyDisplayOptions(const CliRequest& request, Image& image)
{
    // Without --white-level an image shows as it opened: 255 for 8-bit
    // pictures and integer TIFF kinds, 65535 for 16-bit pictures, a float
    // image's largest finite sample (or 1).
    if (request.whiteLevelGiven) image.whiteLevel = request.whiteLevel;
    image.gamma = request.gamma;
    // Only three-channel images say which colour space their channels hold.
    const int kind = image.Kind();
    if (request.colourSpace && kind >= Int3chImage::kKind && kind <= kComplex3Kind)
        image.SetColorSpace(*request.colourSpace);
}
}  // namespace

// Opens the input in a fresh workspace. Only plain files are opened:
// reading a pipe or a device named like a picture could wait forever.
void OpenInput(Workspace& workspace, const std::string& input)
{
    struct stat status;
    if (stat(input.c_str(), &status) != 0) {
        // A name too long or a loop of links is no missing file: say what it is.
        if (errno == ENOENT) throw std::runtime_error("the file does not exist");
        throw std::runtime_error(std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode)) throw std::runtime_error("it is not a file");
    workspace.Open(input);
}

void OpenInput(const CliRequest& request, Workspace& workspace, const std::string& input)
{
    OpenInput(workspace, input);
    if (request.pixelSize)
        workspace.SlotImage(OpenedSlot(workspace))->pixelSize = *request.pixelSize;
}

std::string RunCommand(const CliRequest& request, const std::string& input,
                       const std::string& output, ProgressFunc progress)
{
    Workspace workspace(PlatformPictureDecoder(), kNoUndoHistory);
    if (request.command == Command::Inverse && request.original)
        OpenOriginal(*request.original, workspace);
    OpenInput(request, workspace, input);
    SlotId result = OpenedSlot(workspace);
    switch (request.command) {
    case Command::Forward:
        Forward(request, workspace, progress);
        result = SlotId::Frequency;
        break;
    case Command::Inverse:
        Inverse(request, workspace, progress);
        result = SlotId::Working;
        break;
    case Command::Convert:
        Convert(request, workspace);
        result = SlotId::Working;
        break;
    case Command::Render:
        ApplyDisplayOptions(request, *workspace.SlotImage(result));
        break;
    case Command::Mask:
        WriteFoundMask(request, workspace, output);
        return std::string();
    default:
        break;
    }
    WriteSlot(request, workspace, result, output);
    const auto& report = workspace.LastRoundTrip();
    return request.report && report ? RoundTripText(*report) : std::string();
}

namespace {
template <class T> ChannelStatistics StatisticsOf(const Array2D<T>& layer)
{
    HistogramData histogram;
    // The bins are not reported; any positive width lets the count run.
    histogram.binWidth = 1.0;
    histogram.ComputeHistogram(layer, 0, 0, layer.width, layer.height);
    return {histogram.minimum, histogram.maximum, histogram.mean};
}

template <class K> void AddChannelStatistics(const Image& image, ImageInfo& info)
{
    const K* typed = ImageCast<K>(&image);
    if (!typed) return;
    for (int c = 0; c < K::kChannels; ++c) {
        if constexpr (std::is_same_v<typename K::Element, ComplexFlt>) {
            // A spectrum's real and imaginary parts are different things:
            // each is told apart, and the channel by its magnitudes.
            Array2D<float> part, imaginary;
            AbsComplex(typed->layer[c], part);
            info.channels.push_back(StatisticsOf(part));
            SplitComplex(typed->layer[c], part, imaginary);
            info.realParts.push_back(StatisticsOf(part));
            info.imaginaryParts.push_back(StatisticsOf(imaginary));
        } else {
            info.channels.push_back(StatisticsOf(typed->layer[c]));
        }
    }
}
}  // namespace

ImageInfo InspectInput(const CliRequest& request, const std::string& input)
{
    Workspace workspace(PlatformPictureDecoder(), kNoUndoHistory);
    OpenInput(request, workspace, input);
    const Image& image = *workspace.SlotImage(OpenedSlot(workspace));
    ImageInfo info;
    info.file = input;
    const int kind = image.Kind();
    info.kind = ImageKindName[kind >= 0 && kind <= 6 ? kind : 0];
    info.width = image.Width();
    info.height = image.Height();
    info.bitsPerSample = workspace.OpenedBitsPerSample();
    info.whiteLevel = image.whiteLevel;
    info.pictureWhiteLevel = image.sourceWhiteLevel;
    info.note = workspace.OpenNote();
    info.pixelSize = image.pixelSize;
    AddChannelStatistics<IntImage>(image, info);
    AddChannelStatistics<Int3chImage>(image, info);
    AddChannelStatistics<FltImage>(image, info);
    AddChannelStatistics<Flt3chImage>(image, info);
    AddChannelStatistics<CmplxImage>(image, info);
    AddChannelStatistics<Cmplx3chImage>(image, info);
    return info;
}

std::vector<SpectrumPeak> PeaksOfInput(const CliRequest& request, const std::string& input)
{
    Workspace workspace(PlatformPictureDecoder(), kNoUndoHistory);
    OpenInput(workspace, input);
    return InputPeaks(request, workspace);
}

std::vector<Readout> ReadPositions(const CliRequest& request, const std::string& input)
{
    Workspace workspace(PlatformPictureDecoder(), kNoUndoHistory);
    OpenInput(request, workspace, input);
    const Image& image = *workspace.SlotImage(OpenedSlot(workspace));
    const std::string channels = request.channels.value_or("111");
    const bool on[3] = {ChannelOn(channels, 0), ChannelOn(channels, 1), ChannelOn(channels, 2)};
    std::vector<Readout> readouts;
    for (const PixelPosition& p : request.positions) {
        readouts.push_back(ReadPixel(image, p.x, p.y, on));
        if (!readouts.back().inside)
            throw std::runtime_error("the position " + std::to_string(p.x) + "," +
                                     std::to_string(p.y) + " lies outside the " +
                                     std::to_string(image.Width()) + " x " +
                                     std::to_string(image.Height()) + " image");
    }
    return readouts;
}
