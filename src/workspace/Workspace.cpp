#include "workspace/Workspace.h"

#include "base/ThreadPool.h"
#include "color/ColorCommands.h"
#include "fft/Window.h"
#include "fileio/AtomicFile.h"
#include "fileio/HdrWriter.h"
#include "fileio/TiffIO.h"
#include "workspace/FloatWhite.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <type_traits>

namespace {
const char* SlotCaption(SlotId slot) { return slot == SlotId::Working ? "Image" : "Frequency"; }

std::string Quoted(const std::string& fileName) { return "\"" + fileName + "\""; }

bool IsTiffName(const std::string& fileName)
{
    const std::string ext = LowerCaseExtension(fileName);
    return ext == ".tif" || ext == ".tiff";
}

bool IsEmpty(const Image& image) { return image.Width() < 1 || image.Height() < 1; }

bool SameExtents(const Array2D<int>& a, const Array2D<int>& b)
{
    return a.width == b.width && a.height == b.height;
}
}  // namespace

Workspace::~Workspace()
{
    ForEachListener([](WorkspaceListener& l) { l.WorkspaceClosing(); });
    // Images close their windows as they go.
    work_.reset();
    frequency_.reset();
}

// ---------------------------------------------------------------------------
// Listeners

void Workspace::AddListener(WorkspaceListener* listener)
{
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void Workspace::RemoveListener(WorkspaceListener* listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

template <class F> void Workspace::ForEachListener(F&& call)
{
    // A listener may add or remove listeners while it is told; those removed
    // meanwhile are not told any more.
    const std::vector<WorkspaceListener*> current = listeners_;
    for (WorkspaceListener* listener : current)
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
            call(*listener);
}

void Workspace::Notify(SlotId slot, SlotChange change)
{
    forwardSourceKept_ = false;
    SlotEvent event;
    event.slot = slot;
    event.change = change;
    event.image = SlotImage(slot);
    if (const Image* image = event.image) {
        event.kind = image->KindId();
        event.width = image->Width();
        event.height = image->Height();
        event.colorSpace = image->ColorSpace();
        event.description = image->description;
    }
    ForEachListener([&event](WorkspaceListener& l) { l.SlotChanged(event); });
}

namespace {
// A spectrum's TIFF file names the window it was weighted with in its image
// description. Rectangular and Hamming spectra write none, so their files
// stay as they always were (and read back as rectangular).
// The same for a trend taken away: "Ondelle spectrum; window=hann; detrend=plane
// M,SX,SY M,SX,SY M,SX,SY", each plane's numbers in the digits that read back
// as the same doubles.
const char kSpectrumNotePrefix[] = "Ondelle spectrum; window=";
const char kDetrendField[] = "; detrend=";

std::string SpectrumNoteOf(const WindowChoice& window, const SpectrumTrend& trend)
{
    const bool plainWindow =
        window.kind == WindowFunction::Rectangular || window.kind == WindowFunction::Hamming;
    if (plainWindow && trend.kind == Detrend::None) return std::string();
    std::string note = kSpectrumNotePrefix + WindowChoiceText(window);
    if (trend.kind == Detrend::None) return note;
    note += kDetrendField + std::string(DetrendName(trend.kind));
    for (const PlaneTrend& p : trend.plane)
        note += " " + ExactNumberText(p.mean) + "," + ExactNumberText(p.slopeX) + "," +
                ExactNumberText(p.slopeY);
    return note;
}

bool ReadTrend(const std::string& text, SpectrumTrend& trend)
{
    std::istringstream in(text);
    std::string word;
    in >> word;
    if (word == "mean")
        trend.kind = Detrend::Mean;
    else if (word == "plane")
        trend.kind = Detrend::Plane;
    else
        return false;
    for (PlaneTrend& p : trend.plane) {
        if (!(in >> word)) return false;
        const std::size_t a = word.find(','), b = word.find(',', a + 1);
        if (b == std::string::npos || !ParseFloatText(word.substr(0, a), p.mean) ||
            !ParseFloatText(word.substr(a + 1, b - a - 1), p.slopeX) ||
            !ParseFloatText(word.substr(b + 1), p.slopeY))
            return false;
    }
    return !(in >> word);
}

// The window and trend a spectrum's file names; rectangular and none when it
// names neither or something this program does not read.
void ReadSpectrumNote(const std::string& note, WindowChoice& window, SpectrumTrend& trend)
{
    const std::size_t prefix = sizeof kSpectrumNotePrefix - 1;
    window = WindowChoice();
    trend = SpectrumTrend();
    if (note.compare(0, prefix, kSpectrumNotePrefix) != 0) return;
    const std::size_t detrend = note.find(kDetrendField, prefix);
    WindowChoice named;
    SpectrumTrend taken;
    if (!ParseWindowChoice(note.substr(prefix, detrend - prefix), named).empty()) return;
    if (detrend != std::string::npos &&
        !ReadTrend(note.substr(detrend + sizeof kDetrendField - 1), taken))
        return;
    window = named;
    trend = taken;
}
}  // namespace

void Workspace::SetSpectrumWindow(const WindowChoice& window, const SpectrumTrend& trend)
{
    spectrumWindow_ = window;
    spectrumTrend_ = trend;
    if (frequency_) frequency_->fileNote = SpectrumNoteOf(window, trend);
    ForEachListener([&window](WorkspaceListener& l) { l.SpectrumWindowChanged(window); });
    // The inverse divides out what the spectrum carries.
    SpectrumFilter filter = filter_;
    filter.window = window;
    filter.trend = trend;
    SetFilter(filter);
}

bool Workspace::SetPixelSize(SlotId slot, const PixelSize& size)
{
    Image* image = SlotImage(slot);
    if (!image) return false;
    image->pixelSize = size;
    return true;
}

void Workspace::SetFilter(const SpectrumFilter& filter)
{
    filter_ = filter;
    ForEachListener([this](WorkspaceListener& l) { l.FilterChanged(filter_); });
}

// ---------------------------------------------------------------------------
// Slots

template <class K> K* Workspace::UseSlot(SlotId slot)
{
    std::unique_ptr<Image>& held = Slot(slot);
    if (K* kept = ImageCast<K>(held.get())) return kept;
    held.reset();
    held = std::make_unique<K>();
    K* image = static_cast<K*>(held.get());
    image->MakeImageWin();
    if (image->imageWin) image->imageWin->SetCaption(SlotCaption(slot));
    Notify(slot, SlotChange::Replaced);
    return image;
}

IntImage* Workspace::UseIntImage() { return UseSlot<IntImage>(SlotId::Working); }

Int3chImage* Workspace::UseInt3chImage() { return UseSlot<Int3chImage>(SlotId::Working); }

CmplxImage* Workspace::UseCmplxFrequency() { return UseSlot<CmplxImage>(SlotId::Frequency); }

Cmplx3chImage* Workspace::UseCmplx3chFrequency()
{
    return UseSlot<Cmplx3chImage>(SlotId::Frequency);
}

void Workspace::Finish(SlotId slot, const std::string& description, double whiteLevel)
{
    Image* image = SlotImage(slot);
    if (!image) return;
    image->whiteLevel = whiteLevel;
    image->gamma = 2.2;
    image->description = description;
    image->SelectAll();
    // A window that comes into view draws its image as it appears; only one
    // already in view needs telling that its image changed.
    const bool inView = image->IsImageWinVisible();
    // A spectrum's window makes the magnitudes it shows as they come into
    // view, and the equalizer those its preview samples: none are made here.
    image->ShowImageWin();
    if (inView) image->RefreshImageWin();
    Notify(slot, SlotChange::Presented);
}

void Workspace::FinishImage(const std::string& description) { FinishWork(description, 255.0); }

void Workspace::FinishWork(const std::string& description, double sampleWhite)
{
    workSampleWhite_ = sampleWhite;
    Finish(SlotId::Working, description, sampleWhite);
}

void Workspace::FinishFrequency(const std::string& description)
{
    spectrumSampleWhite_ = 255.0;
    if (frequency_) frequency_->sourceWhiteLevel = 255.0;
    Finish(SlotId::Frequency, description);
}

void Workspace::Clear()
{
    for (SlotId slot : {SlotId::Working, SlotId::Frequency}) {
        if (!Slot(slot)) continue;
        Slot(slot).reset();
        Notify(slot, SlotChange::Emptied);
    }
    spareSpectra_.Clear();
    spareSamples_.Clear();
}

// ---------------------------------------------------------------------------
// Opening

namespace {
std::string FitNote(TiffSampleFit fit, const TiffSampleLayout& layout)
{
    if (fit != TiffSampleFit::Rounded) return std::string();
    return "The " + TiffLayoutText(layout) +
           " were rounded to single precision: some values changed.";
}
}  // namespace

template <class K>
void Workspace::OpenTiff(SlotId slot, const std::string& fileName, ColorSpaceId colorSpace,
                         const TiffSampleLayout& layout)
{
    // Read into an image of our own first, so a file that fails part way
    // leaves the slot as it was.
    K loaded;
    TiffSampleFit fit = TiffSampleFit::Exact;
    if (LoadTiff(&loaded, fileName.c_str(), &fit) != 0) {
        if (fit == TiffSampleFit::OutOfRange)
            throw WorkspaceError("Cannot read the TIFF file " + Quoted(fileName) + ": its " +
                                 TiffLayoutText(layout) +
                                 " hold values beyond 2147483647, the largest integer sample.");
        throw WorkspaceError("Cannot read the TIFF file " + Quoted(fileName) +
                             ": its image data is damaged, cut short or too large.");
    }
    K* image = UseSlot<K>(slot);
    for (int c = 0; c < K::kChannels; ++c) image->layer[c].Swap(loaded.layer[c]);
    image->SetColorSpace(colorSpace);
    image->pixelSize = loaded.pixelSize;
    openNote_ = FitNote(fit, layout);
    openedBits_ = layout.bitsPerSample;
    openedSlot_ = slot;
    if (slot == SlotId::Frequency) {
        // A spectrum from a file carries the window its file names, if any.
        WindowChoice window;
        SpectrumTrend trend;
        ReadSpectrumNote(loaded.fileNote, window, trend);
        SetSpectrumWindow(window, trend);
        FinishFrequency(fileName);
        spectrumSampleWhite_ = loaded.sourceWhiteLevel;
        image->sourceWhiteLevel = loaded.sourceWhiteLevel;
    } else if constexpr (std::is_same_v<typename K::Element, float>) {
        FinishWork(fileName, FloatWhiteLevel(*image));
    } else {
        FinishImage(fileName);
    }
}

void Workspace::Open(const std::string& fileName)
{
    TiffSampleLayout layout;
    const bool tiff = IsTiffName(fileName) && ReadTiffLayout(fileName.c_str(), layout) == 0;
    switch (tiff ? TiffKind(layout) : 0) {
    case Int3chImage::kKind:
        return OpenTiff<Int3chImage>(SlotId::Working, fileName, ColorSpaceId::RGB, layout);
    case IntImage::kKind:
        return OpenTiff<IntImage>(SlotId::Working, fileName, ColorSpaceId::OneChannel, layout);
    case Flt3chImage::kKind:
        return OpenTiff<Flt3chImage>(SlotId::Working, fileName, ColorSpaceId::RGB, layout);
    case FltImage::kKind:
        return OpenTiff<FltImage>(SlotId::Working, fileName, ColorSpaceId::OneChannel, layout);
    case Cmplx3chImage::kKind:
        return OpenTiff<Cmplx3chImage>(SlotId::Frequency, fileName, ColorSpaceId::RGB, layout);
    case CmplxImage::kKind:
        return OpenTiff<CmplxImage>(SlotId::Frequency, fileName, ColorSpaceId::OneChannel, layout);
    default:
        break;
    }
    // Samples of no picture in a layout no image kind takes: say which.
    if (tiff && !IsPictureLayout(layout))
        throw WorkspaceError("Cannot open " + Quoted(fileName) + ": " + TiffLayoutText(layout) +
                             " are not supported.");
    OpenPicture(fileName);
}

void Workspace::OpenPicture(const std::string& fileName)
{
    // Float TIFF files and every other picture go through the picture decoder.
    if (!decoder_)
        throw WorkspaceError("Cannot open " + Quoted(fileName) +
                             ": no picture decoder is available for this kind of file.");
    DecodedPicture picture;
    decoder_(fileName, picture);
    TakePicture(picture, fileName);
    openedBits_ = picture.bitsPerSample;
    openNote_.clear();
    openedSlot_ = SlotId::Working;
}

void Workspace::TakePicture(DecodedPicture& picture, const std::string& description)
{
    Array2D<int>* channel = picture.channel;
    if (picture.channels == 1) {
        IntImage* image = UseIntImage();
        image->layer[0].Swap(channel[0]);
        image->SetColorSpace(ColorSpaceId::OneChannel);
        image->pixelSize = picture.pixelSize;
    } else {
        if (picture.channels != 3 || !SameExtents(channel[0], channel[1]) ||
            !SameExtents(channel[0], channel[2]))
            throw std::invalid_argument("The picture's channels differ in size.");
        Int3chImage* image = UseInt3chImage();
        for (int c = 0; c < 3; ++c) image->layer[c].Swap(channel[c]);
        image->SetColorSpace(ColorSpaceId::RGB);
        image->pixelSize = picture.pixelSize;
    }
    FinishWork(description, picture.WhiteLevel());
}

void Workspace::TakePicture(Array2D<int>& red, Array2D<int>& green, Array2D<int>& blue,
                            const std::string& description)
{
    DecodedPicture picture;
    picture.channel[0].Swap(red);
    picture.channel[1].Swap(green);
    picture.channel[2].Swap(blue);
    try {
        TakePicture(picture, description);
    } catch (const std::invalid_argument&) {
        // Refused: the caller keeps its arrays.
        red.Swap(picture.channel[0]);
        green.Swap(picture.channel[1]);
        blue.Swap(picture.channel[2]);
        throw;
    }
}

// ---------------------------------------------------------------------------
// Transforms

namespace {
// The forward transform of every channel of `source` over `region` into
// `spectrum`. Each channel is windowed straight into its spectrum array and
// transformed there, so no picture-sized copy is made.
template <class Source, class Spectrum>
void ForwardChannels(const Source& source, const Rect& region, const WindowChoice& window,
                     const Transform2DOptions& options, SpectrumTrend& trend, Spectrum& spectrum)
{
    for (int c = 0; c < Source::kChannels; ++c) {
        trend.plane[c] = FitTrend(source.layer[c], region, trend.kind);
        ForwardTransformRegion(options, source.layer[c], region, window, spectrum.layer[c],
                               trend.kind == Detrend::None ? nullptr : &trend.plane[c]);
    }
}

Transform2DOptions CentredWith(ProgressFunc progress)
{
    Transform2DOptions options{};
    options.progress = progress;
    options.centred = true;
    return options;
}
}  // namespace

// The slot's image takes the arrays of `made`, which was filled while the
// slot still showed what it held: a command stopped or failed part way (a
// cancelled progress report, memory running out) leaves the slot, its window
// and every listener untouched.
template <class K> K* Workspace::Commit(SlotId slot, K& made)
{
    K* image = UseSlot<K>(slot);
    for (int c = 0; c < K::kChannels; ++c) image->layer[c].Swap(made.layer[c]);
    return image;
}

template <class Source, class Spectrum>
void Workspace::ForwardInto(const Source& source, const Rect& region, const WindowChoice& window,
                            const Transform2DOptions& options, SpectrumTrend& trend)
{
    Spectrum spectrum;
    for (auto& layer : spectrum.layer) spareSpectra_.Lend(layer, region.Width(), region.Height());
    ForwardChannels(source, region, window, options, trend, spectrum);
    Commit(SlotId::Frequency, spectrum)->colorSpace = source.colorSpace;
    for (auto& layer : spectrum.layer) spareSpectra_.Keep(layer);
}

bool Workspace::Forward(const Rect& region, const WindowChoice& window, ProgressFunc progress)
{
    return Forward(region, window, Detrend::None, progress);
}

bool Workspace::Forward(const Rect& region, const WindowChoice& window, Detrend detrend,
                        ProgressFunc progress)
{
    const Image* source = work_.get();
    if (!source || region.Width() < 1 || region.Height() < 1) return false;
    if (!RectWithin(region, Rect{0, 0, source->Width(), source->Height()}))
        throw std::invalid_argument("The transform region lies outside the image.");
    const Transform2DOptions options = CentredWith(progress);
    SpectrumTrend trend;
    trend.kind = detrend;
    if (auto* three = ImageCast<Int3chImage>(source))
        ForwardInto<Int3chImage, Cmplx3chImage>(*three, region, window, options, trend);
    else if (auto* one = ImageCast<IntImage>(source))
        ForwardInto<IntImage, CmplxImage>(*one, region, window, options, trend);
    else if (auto* floats3 = ImageCast<Flt3chImage>(source))
        ForwardInto<Flt3chImage, Cmplx3chImage>(*floats3, region, window, options, trend);
    else if (auto* floats = ImageCast<FltImage>(source))
        ForwardInto<FltImage, CmplxImage>(*floats, region, window, options, trend);
    else
        return false;
    SetSpectrumWindow(window, trend);
    FinishFrequency("FFT result");
    spectrumSampleWhite_ = workSampleWhite_;
    frequency_->sourceWhiteLevel = workSampleWhite_;
    // The spectrum's frequencies are those of the picture's pixels.
    frequency_->pixelSize = source->pixelSize;
    AssumeSpectrumFrom(region);
    return true;
}

void Workspace::AssumeSpectrumFrom(const Rect& region)
{
    forwardRegion_ = region;
    forwardSourceKept_ = true;
}

template <class Spectrum, class Result>
void Workspace::InverseInto(const Spectrum& spectrum, const SpectrumFilter& settings,
                            const Transform2DOptions& options, RoundTripMeter& meter)
{
    constexpr bool integers = std::is_same_v<typename Result::Element, int>;
    Result image;
    if constexpr (integers)
        for (auto& layer : image.layer)
            spareSamples_.Lend(layer, spectrum.Width(), spectrum.Height());
    const PlaneTrend* trends =
        settings.trend.kind == Detrend::None ? nullptr : settings.trend.plane;
    inverse_.Run(spectrum, settings.equalizer, settings.mask, settings.channelOn, settings.window,
                 trends, options, ImageCast<Result>(work_.get()), image, meter);
    Image* result = Commit(SlotId::Working, image);
    result->colorSpace = spectrum.colorSpace;
    result->pixelSize = spectrum.pixelSize;
    if constexpr (integers)
        for (auto& layer : image.layer) spareSamples_.Keep(layer);
}

bool Workspace::Inverse(ProgressFunc progress)
{
    // A listener told of the result may set the filter again.
    const SpectrumFilter filter = filter_;
    return Inverse(filter, progress);
}

bool Workspace::Inverse(const SpectrumFilter& settings, ProgressFunc progress)
{
    const Image* spectrum = frequency_.get();
    if (!spectrum || spectrum->Width() == 0 || spectrum->Height() == 0) return false;
    const Transform2DOptions options = CentredWith(progress);
    RoundTripMeter meter;
    if (forwardSourceKept_) meter.CompareWith(forwardRegion_);
    auto* three = ImageCast<Cmplx3chImage>(spectrum);
    auto* one = ImageCast<CmplxImage>(spectrum);
    if (three && settings.keepFractions)
        InverseInto<Cmplx3chImage, Flt3chImage>(*three, settings, options, meter);
    else if (three)
        InverseInto<Cmplx3chImage, Int3chImage>(*three, settings, options, meter);
    else if (one && settings.keepFractions)
        InverseInto<CmplxImage, FltImage>(*one, settings, options, meter);
    else if (one)
        InverseInto<CmplxImage, IntImage>(*one, settings, options, meter);
    else
        return false;
    ForEachListener([&settings](WorkspaceListener& l) { l.InverseWindowApplied(settings.window); });
    lastRoundTrip_ = meter.Report();
    FinishWork("Image after inverse FFT", spectrumSampleWhite_);
    ForEachListener([this](WorkspaceListener& l) { l.RoundTripMeasured(*lastRoundTrip_); });
    return true;
}

// ---------------------------------------------------------------------------
// Colour commands

void Workspace::PresentConverted()
{
    work_->ShowImageWin();
    work_->RefreshImageWin();
    Notify(SlotId::Working, SlotChange::Converted);
}

bool Workspace::ToYCrCb()
{
    if (!ConvertToYCrCb(work_.get())) return false;
    PresentConverted();
    return true;
}

bool Workspace::ToRgb()
{
    if (!ConvertToRgb(work_.get())) return false;
    PresentConverted();
    return true;
}

template <class K> bool Workspace::GreyInto()
{
    Array2D<typename K::Element> grey;
    if (!GreyChannel(work_.get(), grey)) return false;
    const PixelSize pixelSize = work_->pixelSize;
    K* image = UseSlot<K>(SlotId::Working);
    image->layer[0].Swap(grey);
    image->pixelSize = pixelSize;
    image->SetColorSpace(ColorSpaceId::OneChannel);
    FinishWork("Converted to Gray-scale", workSampleWhite_);
    return true;
}

bool Workspace::ToGrey()
{
    // A float picture's grey stays in float.
    if (ImageCast<Flt3chImage>(work_.get())) return GreyInto<FltImage>();
    return GreyInto<IntImage>();
}

// Float results of the commands on two pictures: built apart, so the slot
// changes only here.
void Workspace::CommitFloats(std::vector<Array2D<float>>& channels, ColorSpaceId colorSpace,
                             const std::string& description)
{
    double white = 1.0;
    if (channels.size() == 3) {
        Flt3chImage made;
        for (int c = 0; c < 3; ++c) made.layer[c].Swap(channels[std::size_t(c)]);
        white = FloatWhiteLevel(made);
        Commit(SlotId::Working, made)->SetColorSpace(colorSpace);
    } else {
        FltImage made;
        made.layer[0].Swap(channels[0]);
        white = FloatWhiteLevel(made);
        Commit(SlotId::Working, made)->SetColorSpace(ColorSpaceId::OneChannel);
    }
    FinishWork(description, white);
}

// ---------------------------------------------------------------------------
// Saves

namespace {
WorkspaceError SaveFailure(const std::string& fileName, const std::string& reason)
{
    return WorkspaceError("Cannot save " + Quoted(fileName) + ": " + reason + ".");
}

void RefuseEmpty(const Image& image, const std::string& fileName, const char* what)
{
    if (IsEmpty(image)) throw SaveFailure(fileName, std::string("the ") + what + " is empty");
}
}  // namespace

Image& Workspace::SavedImage(SlotId slot, const std::string& fileName) const
{
    Image* image = SlotImage(slot);
    const char* what = slot == SlotId::Working ? "working image" : "frequency image";
    if (!image) throw SaveFailure(fileName, std::string("the ") + what + " is empty");
    RefuseEmpty(*image, fileName, what);
    return *image;
}

void Workspace::SaveTiff(SlotId slot, const std::string& fileName) const
{
    SaveTiff(SavedImage(slot, fileName), fileName);
}

void Workspace::SaveTiff(Image& image, const std::string& fileName)
{
    RefuseEmpty(image, fileName, "image");
    if (::SaveTiff(&image, fileName) != 0) throw SaveFailure(fileName, LastFileError());
}

void Workspace::SaveHdr(SlotId slot, const std::string& fileName) const
{
    SaveHdr(SavedImage(slot, fileName), fileName);
}

void Workspace::SaveHdr(Image& image, const std::string& fileName)
{
    RefuseEmpty(image, fileName, "image");
    if (image.Kind() == CmplxImage::kKind || image.Kind() == Cmplx3chImage::kKind)
        throw SaveFailure(fileName, "a complex image cannot be saved as HDR");
    if (::SaveHdr(&image, fileName) != 0) throw SaveFailure(fileName, LastFileError());
}

void Workspace::SavePixelText(SlotId slot, const std::string& fileName, const Rect& region,
                              const PixelTextOptions& options) const
{
    SavePixelText(SavedImage(slot, fileName), fileName, region, options);
}

void Workspace::SavePixelText(const Image& image, const std::string& fileName, const Rect& region,
                              const PixelTextOptions& options)
{
    RefuseEmpty(image, fileName, "image");
    // Only pixels of the image have texts; a region reaching beyond it
    // would only add empty ones.
    Rect clipped = region;
    ClampRectTo(clipped, Rect{0, 0, image.Width(), image.Height()});
    if (SavePixelValueText(fileName, &image, clipped, options) != 0)
        throw SaveFailure(fileName, LastFileError());
}
