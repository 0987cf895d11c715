// The commands of the working image and a second picture: correlation,
// alignment, convolution and deconvolution, their float results put into the
// working slot.
#include "base/ThreadPool.h"
#include "fft/Deconvolution.h"
#include "fft/RealTransforms.h"
#include "fileio/TiffIO.h"
#include "workspace/Workspace.h"

#include <exception>

namespace {
using Channels = std::vector<Array2D<float>>;  // one or three, of one size

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A file is named in quotes, a picture from elsewhere by what it is.
std::string NameOf(const SecondPicture& picture)
{
    return picture.picture ? picture.name : Quoted(picture.name);
}

// One channel as floats, each sample times `scale`, the rows shared out
// among the cores.
template <class T> Array2D<float> FloatsOfLayer(const Array2D<T>& layer, double scale)
{
    Array2D<float> out;
    // The new array's contents are undefined until the loop below has written each element.
    out.ResizeForOverwrite(layer.width, layer.height);
    ParallelRows(layer.height, layer.width, [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            for (int x = 0; x < layer.width; ++x) out[y][x] = float(double(layer[y][x]) * scale);
    });
    return out;
}

// The channels of an image as floats, each sample times `scale`.
template <class K> Channels FloatsOf(const K& image, double scale)
{
    Channels out(K::kChannels);
    for (int c = 0; c < K::kChannels; ++c) {
        const auto& layer = image.layer[c];
        out[c] = FloatsOfLayer(layer, scale);
    }
    return out;
}

// Decoded samples keep their own range (a 255 stays 255.0), unlike the working image's integers,
// which WorkChannels divides by white. A channel count other than 1 is read as three.
Channels DecodedChannels(const DecodedPicture& picture)
{
    Channels out(picture.channels == 1 ? 1 : 3);
    for (std::size_t c = 0; c < out.size(); ++c) {
        const Array2D<int>& layer = picture.channel[c];
        out[c] = FloatsOfLayer(layer, 1.0);
    }
    return out;
}

template <class K> Channels TiffChannels(const std::string& fileName)
{
    K loaded;
    if (LoadTiff(&loaded, fileName) != 0)
        throw WorkspaceError("Cannot read the TIFF file " + Quoted(fileName) +
                             ": its image data is damaged, cut short or too large.");
    return FloatsOf(loaded, 1.0);
}

// A TIFF file whose samples fit a real image kind is loaded directly, with its full sample values.
// Other files, and TIFF files that hold a picture in a layout without such a kind, go to the
// decoder.
Channels FileChannels(const std::string& fileName, const PictureDecoder& decoder)
{
    TiffSampleLayout layout;
    const std::string ext = LowerCaseExtension(fileName);
    // The layout is filled in only when this is true. A file named .tif whose layout cannot be
    // read is treated like any other picture and left to the decoder.
    const bool tiff =
        (ext == ".tif" || ext == ".tiff") && ReadTiffLayout(fileName.c_str(), layout) == 0;
    switch (tiff ? TiffKind(layout) : 0) {
    case IntImage::kKind:
        return TiffChannels<IntImage>(fileName);
    case Int3chImage::kKind:
        return TiffChannels<Int3chImage>(fileName);
    case FltImage::kKind:
        return TiffChannels<FltImage>(fileName);
    case Flt3chImage::kKind:
        return TiffChannels<Flt3chImage>(fileName);
    case CmplxImage::kKind:
    case Cmplx3chImage::kKind:
        throw WorkspaceError("Cannot use " + Quoted(fileName) +
                             ": it holds a spectrum, not a picture.");
    default:
        break;
    }
    if (tiff && !IsPictureLayout(layout))
        throw WorkspaceError("Cannot open " + Quoted(fileName) + ": " + TiffLayoutText(layout) +
                             " are not supported.");
    if (!decoder)
        throw WorkspaceError("Cannot open " + Quoted(fileName) +
                             ": no picture decoder is available for this kind of file.");
    DecodedPicture picture;
    try {
        decoder(fileName, picture);
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the next one: bad_alloc is a std::exception too, and
        // would otherwise reach the caller as a WorkspaceError instead of as a lack of memory.
        throw;
    } catch (const std::exception& error) {
        throw WorkspaceError(error.what());
    }
    return DecodedChannels(picture);
}

Channels ChannelsOf(const SecondPicture& other, const PictureDecoder& decoder)
{
    if (other.picture) return DecodedChannels(*other.picture);
    return FileChannels(other.fileName, decoder);
}

// The working image's channels, integer samples as fractions of `white`.
Channels WorkChannels(const Image* work, double white)
{
    // With a white of 255, a sample of 51 becomes 0.2. Float images are taken as they are, and an
    // image of another kind, such as a spectrum, gives the empty list that the commands below test
    // for.
    if (auto* one = ImageCast<IntImage>(work)) return FloatsOf(*one, 1.0 / white);
    if (auto* three = ImageCast<Int3chImage>(work)) return FloatsOf(*three, 1.0 / white);
    if (auto* one = ImageCast<FltImage>(work)) return FloatsOf(*one, 1.0);
    if (auto* three = ImageCast<Flt3chImage>(work)) return FloatsOf(*three, 1.0);
    return {};
}

// What a shift is found on and a PSF made of: the one channel, or the
// brightness of three (the lightness channel where the colour space has one).
Array2D<float> Luminance(Channels channels, ColorSpaceId colorSpace)
{
    // The channels come by value, so the chosen one can be moved out without a copy. A caller that
    // still needs its channels passes a copy, as AlignTo does.
    if (channels.size() == 1) return std::move(channels[0]);
    switch (colorSpace) {
    case ColorSpaceId::RGB:
        return Brightness(channels[0], channels[1], channels[2]);
    case ColorSpaceId::XYZ:
        return std::move(channels[1]);
    case ColorSpaceId::HSV:
        return std::move(channels[2]);
    default:
        return std::move(channels[0]);
    }
}

// The second picture's brightness; decoded pictures and files are RGB.
Array2D<float> OtherLuminance(const SecondPicture& other, const PictureDecoder& decoder)
{
    return Luminance(ChannelsOf(other, decoder), ColorSpaceId::RGB);
}

// Runs `work`; a picture it refuses gives a WorkspaceError that begins with
// `lead` (which names the picture).
template <class Work> auto Refused(const std::string& lead, Work work)
{
    // Only invalid_argument is reworded. Other exceptions, bad_alloc among them, pass through
    // unchanged.
    try {
        return work();
    } catch (const std::invalid_argument& error) {
        throw WorkspaceError(lead + ": " + error.what());
    }
}

CorrelationResult Correlate(const Array2D<float>& a, const Array2D<float>& b, bool phase,
                            const ProgressFunc& progress)
{
    CorrelationOptions options;
    options.progress = progress;
    return phase ? PhaseCorrelation(a, b, options) : CrossCorrelation(a, b, options);
}

// The part of `progress` that channel c of `count` takes between first and
// last.
ProgressFunc ChannelPart(const ProgressFunc& progress, int first, int last, std::size_t c,
                         std::size_t count)
{
    // Multiplying before dividing makes each part end where the next begins, whatever the
    // rounding. From 40 to 100 with three channels, the parts are 40 to 60, 60 to 80 and 80 to
    // 100.
    const int span = last - first, n = int(count), i = int(c);
    return ProgressPart(progress, first + span * i / n, first + span * (i + 1) / n);
}
}  // namespace

bool Workspace::AutoCorrelate(const ProgressFunc& progress)
{
    // These are float copies, so the slot keeps its picture until CommitFloats, which also opens
    // the undo step. A failure before that leaves both the document and its history as they were.
    Channels work = WorkChannels(work_.get(), state_.workSampleWhite);
    if (work.empty() || work[0].width < 1 || work[0].height < 1) return false;
    Channels surface(1);
    try {
        surface[0] = AutoCorrelation(Luminance(std::move(work), work_->ColorSpace()), 0, progress);
    } catch (const std::invalid_argument& error) {
        throw WorkspaceError(std::string("Cannot autocorrelate the image: ") + error.what());
    }
    CommitFloats(surface, ColorSpaceId::OneChannel, "Autocorrelation", "Autocorrelation");
    return true;
}

std::optional<CorrelationResult> Workspace::CorrelateWith(const SecondPicture& other, bool phase,
                                                          const ProgressFunc& progress)
{
    Channels work = WorkChannels(work_.get(), state_.workSampleWhite);
    // Tested before the second picture is read, so without a usable working image no file is
    // opened.
    if (work.empty()) return std::nullopt;
    // Outside Refused, because the errors of reading a file are already worded as WorkspaceErrors.
    const Array2D<float> reference = OtherLuminance(other, decoder_);
    const Array2D<float> moving = Luminance(std::move(work), work_->ColorSpace());
    CorrelationResult result = Refused("Cannot correlate with " + NameOf(other), [&] {
        return Correlate(reference, moving, phase, progress);
    });
    Channels surface(1);
    // The surface moves into the working image, so the returned result carries its other values
    // but an empty surface.
    surface[0].Swap(result.surface);
    CommitFloats(surface, ColorSpaceId::OneChannel,
                 std::string(phase ? "Phase correlation" : "Correlation") + " with " + other.name,
                 "Correlate");
    return result;
}

std::optional<CorrelationResult> Workspace::AlignTo(const SecondPicture& reference,
                                                    const ProgressFunc& progress)
{
    Channels work = WorkChannels(work_.get(), state_.workSampleWhite);
    if (work.empty()) return std::nullopt;
    const ColorSpaceId colorSpace = work_->ColorSpace();
    const Array2D<float> fixed = OtherLuminance(reference, decoder_);
    // The shift is found on brightness alone and then applied alike to each channel, which keeps
    // the colours in register. The channels are copied into Luminance here because they are still
    // to be shifted.
    const CorrelationResult result = Refused("Cannot align to " + NameOf(reference), [&] {
        CorrelationOptions options;
        options.keepSurface = false;
        options.progress = ProgressPart(progress, 0, 40);
        return PhaseCorrelation(fixed, Luminance(work, colorSpace), options);
    });
    // The measured offset is taken back: a dx of 3 shifts the channel by -3.
    for (std::size_t c = 0; c < work.size(); ++c)
        work[c] = Shift(work[c], -result.dx, -result.dy, 0,
                        ChannelPart(progress, 40, 100, c, work.size()));
    CommitFloats(work, colorSpace, "Aligned to " + reference.name, "Align");
    return result;
}

bool Workspace::FilterWith(const SecondPicture& psf, bool deconvolve, double k,
                           const ProgressFunc& progress)
{
    Channels work = WorkChannels(work_.get(), state_.workSampleWhite);
    if (work.empty()) return false;
    const ColorSpaceId colorSpace = work_->ColorSpace();
    const Array2D<float> kernel = OtherLuminance(psf, decoder_);
    // The transfer is made once, for the size of the first channel, and serves all channels, which
    // share that size. It takes the first 25 of the progress, and the channels divide the rest.
    const PsfTransfer transfer =
        Refused("Cannot use " + NameOf(psf) + " as a point-spread function", [&] {
            return PsfTransfer(kernel, work[0].width, work[0].height, 0,
                               ProgressPart(progress, 0, 25));
        });
    for (std::size_t c = 0; c < work.size(); ++c) {
        const ProgressFunc part = ChannelPart(progress, 25, 100, c, work.size());
        // Each result replaces only the local float copy, so stopping between channels leaves no
        // half-filtered picture in the slot. k matters to the deconvolution alone.
        work[c] = deconvolve ? WienerDeconvolve(work[c], transfer, k, 0, part)
                             : Convolve(work[c], transfer, 0, part);
    }
    CommitFloats(work, colorSpace,
                 (deconvolve ? "Deconvolved with " : "Convolved with ") + psf.name,
                 deconvolve ? "Deconvolve" : "Convolve");
    return true;
}

bool Workspace::ConvolveWith(const SecondPicture& psf, const ProgressFunc& progress)
{
    return FilterWith(psf, false, 0.0, progress);
}

bool Workspace::DeconvolveWith(const SecondPicture& psf, double k, const ProgressFunc& progress)
{
    // NaN compares false with 0.0, so the sign test alone would let it through; isfinite stops it,
    // and infinity too. A k of exactly 0 is accepted. The check comes first, so a bad k throws
    // even when there is no working image.
    if (!std::isfinite(k) || k < 0.0)
        throw WorkspaceError("The noise-to-signal ratio k must be a number of at least 0.");
    return FilterWith(psf, true, k, progress);
}
