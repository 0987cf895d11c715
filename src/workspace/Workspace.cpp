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

void MakeSlotWindow(Image& image, SlotId slot)
{
    image.MakeImageWin();
    if (image.imageWin) image.imageWin->SetCaption(SlotCaption(slot));
}

std::string Quoted(const std::string& fileName) { return "\"" + fileName + "\""; }

bool IsTiffName(const std::string& fileName)
{
    // The comparison is against lower case with the dot included, so "SCAN.TIF" gives ".tif" and
    // matches.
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
    // Told while both images still exist, so a listener can let go of its links to them before
    // they are destroyed below.
    ForEachListener([](WorkspaceListener& l) { l.WorkspaceClosing(); });
    // Images close their windows as they go.
    work_.reset();
    frequency_.reset();
}

// ---------------------------------------------------------------------------
// Listeners

void Workspace::AddListener(WorkspaceListener* listener)
{
    // A null or already registered listener is ignored, so nobody is told twice of one change.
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
    // The loop walks the copy but looks each entry up in the live list. A listener added during
    // the round is not in the copy and is first told in the next one.
    for (WorkspaceListener* listener : current)
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
            call(*listener);
}

void Workspace::Notify(SlotId slot, SlotChange change)
{
    state_.forwardSourceKept = false;
    state_.spectrumRecipe.reset();
    state_.workRecipe.reset();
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

// ---------------------------------------------------------------------------
// Steps and the history

class Workspace::StepScope {
public:
    StepScope(Workspace& workspace, const std::string& name) : workspace_(workspace)
    {
        workspace_.BeginStep(name);
    }
    ~StepScope() { workspace_.EndStep(); }
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

private:
    Workspace& workspace_;
};

void Workspace::BeginStep(const std::string& name)
{
    if (filterEditOpen_) EndFilterEdit();
    if (stepDepth_++ > 0 || history_.Limit() == 0) return;
    pending_.emplace();
    pending_->name = name;
    pending_->state = state_;
}

namespace {
bool ChangesAnything(const HistoryStep& step, const DocumentState& now)
{
    for (const SlotRecord& record : step.slot)
        if (record.replaced || record.pixelSize) return true;
    return !SameFilter(step.state.filter, now.filter);
}
}  // namespace

void Workspace::EndStep()
{
    if (--stepDepth_ > 0) return;
    resultAsHeld_[0] = resultAsHeld_[1] = false;
    if (!pending_) return;
    std::optional<HistoryStep> step;
    step.swap(pending_);
    if (!ChangesAnything(*step, state_)) return;
    try {
        Recycle(history_.Push(std::move(*step)));
    } catch (const std::bad_alloc&) {
        // The command is done; only the way back is lost, and with it every
        // step before, which could no longer lead back.
        DropHistory();
        return;
    }
    TellHistoryChanged();
}

void Workspace::EndFilterEdit()
{
    filterEditOpen_ = false;
    EndStep();
}

// What the slot holds moves into the step of the command now running, which
// is about to change it; the slot's image stays, empty.
void Workspace::KeepForUndo(SlotId slot)
{
    if (!pending_ || pending_->slot[int(slot)].replaced || resultAsHeld_[int(slot)]) return;
    SlotRecord& record = pending_->slot[int(slot)];
    if (Image* image = SlotImage(slot)) {
        record.image = image->EmptyOfKind();
        record.image->SwapContent(*image);
    }
    record.replaced = true;
}

// For a command that changes the slot's samples in place: a copy goes into
// the step. Without room for it the command still runs, but nothing before
// it can be undone any more.
void Workspace::KeepCopyForUndo(SlotId slot)
{
    const Image* image = SlotImage(slot);
    if (!pending_ || !image || pending_->slot[int(slot)].replaced) return;
    std::unique_ptr<Image> copy;
    if (image->SampleBytes() <= history_.Limit()) {
        try {
            copy = image->Copy();
        } catch (const std::bad_alloc&) {
        }
    }
    if (!copy) {
        pending_.reset();
        DropHistory();
        return;
    }
    pending_->slot[int(slot)].image = std::move(copy);
    pending_->slot[int(slot)].replaced = true;
}

std::string Workspace::UndoName() const
{
    if (filterEditOpen_ && pending_) return pending_->name;
    return history_.UndoName();
}

bool Workspace::Undo()
{
    if (filterEditOpen_) EndFilterEdit();
    if (!history_.CanUndo()) return false;
    HistoryStep step = history_.TakeUndo();
    try {
        Trade(step);
    } catch (const std::bad_alloc&) {
        const std::string name = step.name;
        history_.ReturnUndo(std::move(step));
        throw WorkspaceError("Cannot undo " + name + ": there is not enough memory.");
    }
    Recycle(history_.Undone(std::move(step)));
    TellHistoryChanged();
    return true;
}

bool Workspace::Redo()
{
    if (filterEditOpen_) EndFilterEdit();
    if (!history_.CanRedo()) return false;
    HistoryStep step = history_.TakeRedo();
    try {
        Trade(step);
    } catch (const std::bad_alloc&) {
        const std::string name = step.name;
        history_.ReturnRedo(std::move(step));
        throw WorkspaceError("Cannot redo " + name + ": there is not enough memory.");
    }
    Recycle(history_.Redone(std::move(step)));
    TellHistoryChanged();
    return true;
}

// The document and the step trade what the step holds, so that the step
// then holds the other side. Everything that may fail for memory comes
// first: a failure changes nothing.
void Workspace::Trade(HistoryStep& step)
{
    // What listeners do while they follow the trade belongs to no step of
    // its own (a filter they set again would otherwise drop the redo branch).
    ++stepDepth_;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{stepDepth_};
    std::unique_ptr<Image> emptied[2];
    for (SlotId slot : {SlotId::Working, SlotId::Frequency}) {
        const SlotRecord& record = step.slot[int(slot)];
        const Image* held = SlotImage(slot);
        const bool sameKind = held && record.image && held->Kind() == record.image->Kind();
        if (record.replaced && held && !sameKind) emptied[int(slot)] = held->EmptyOfKind();
    }
    DocumentState other = state_;
    for (SlotId slot : {SlotId::Working, SlotId::Frequency})
        TradeSlot(slot, step.slot[int(slot)], std::move(emptied[int(slot)]));
    // After the slots, whose changes cleared the spectrum's link to its source.
    state_ = std::move(step.state);
    step.state = std::move(other);
    ForEachListener([this](WorkspaceListener& l) {
        l.SpectrumWindowChanged(state_.spectrumWindow);
        l.FilterChanged(state_.filter);
    });
}

// `emptied` is an empty image of the kind the slot holds, where the slot's
// image has to go: the step keeps its content in it.
void Workspace::TradeSlot(SlotId slot, SlotRecord& record, std::unique_ptr<Image> emptied)
{
    std::unique_ptr<Image>& held = Slot(slot);
    if (!record.replaced) {
        if (!record.pixelSize || !held) return;
        std::swap(*record.pixelSize, held->pixelSize);
        TellPixelSize(slot);
        return PresentTraded(slot, SlotChange::Converted);
    }
    std::unique_ptr<Image> stored = std::move(record.image);
    if (held && stored && held->Kind() == stored->Kind()) {
        held->SwapContent(*stored);
        record.image = std::move(stored);
        return PresentTraded(slot, SlotChange::Presented);
    }
    if (held) emptied->SwapContent(*held);
    record.image = std::move(emptied);
    held = std::move(stored);  // the image that was there goes, with its window
    if (!held) return Notify(slot, SlotChange::Emptied);
    MakeSlotWindow(*held, slot);
    Notify(slot, SlotChange::Replaced);
    PresentTraded(slot, SlotChange::Presented);
}

// As Finish shows a command's result, keeping the display settings and the
// selection the image came back with.
void Workspace::PresentTraded(SlotId slot, SlotChange change)
{
    Image* image = SlotImage(slot);
    const bool inView = image->IsImageWinVisible();
    // The empty spectrum a program starts with stays out of view.
    if (!IsEmpty(*image)) image->ShowImageWin();
    if (inView) image->RefreshImageWin();
    Notify(slot, change);
}

void Workspace::Recycle(std::vector<HistoryStep> steps)
{
    for (HistoryStep& step : steps)
        for (SlotRecord& record : step.slot)
            VisitImage(record.image.get(), [this](auto& image) {
                using Element = typename std::decay_t<decltype(image)>::Element;
                for (auto& layer : image.layer) {
                    if constexpr (std::is_same_v<Element, int>) spareSamples_.Keep(layer);
                    if constexpr (std::is_same_v<Element, ComplexFlt>) spareSpectra_.Keep(layer);
                }
            });
}

void Workspace::DropHistory()
{
    if (!history_.CanUndo() && !history_.CanRedo()) return;
    Recycle(history_.Clear());
    TellHistoryChanged();
}

void Workspace::SetHistoryLimit(std::uint64_t bytes)
{
    Recycle(history_.SetLimit(bytes));
    TellHistoryChanged();
}

bool Workspace::CanUndoReplacing(SlotId slot) const
{
    const Image* image = SlotImage(slot);
    const std::uint64_t limit = history_.Limit();
    return limit > 0 && (!image || image->SampleBytes() <= limit);
}

bool Workspace::HoldsUnsavedResult(SlotId slot) const
{
    const Image* image = SlotImage(slot);
    return image && image->unsavedResult;
}

void Workspace::MarkSaved(SlotId slot)
{
    if (Image* image = SlotImage(slot)) image->unsavedResult = false;
}

void Workspace::TellPixelSize(SlotId slot)
{
    const Image& image = *SlotImage(slot);
    ForEachListener([&](WorkspaceListener& l) { l.SlotPixelSizeChanged(slot, image); });
}

void Workspace::TellHistoryChanged()
{
    ForEachListener([](WorkspaceListener& l) { l.HistoryChanged(); });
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
    state_.spectrumWindow = window;
    state_.spectrumTrend = trend;
    if (frequency_) frequency_->fileNote = SpectrumNoteOf(window, trend);
    ForEachListener([&window](WorkspaceListener& l) { l.SpectrumWindowChanged(window); });
    // The inverse divides out what the spectrum carries.
    SpectrumFilter filter = state_.filter;
    filter.window = window;
    filter.trend = trend;
    ApplyFilter(filter);
}

bool Workspace::SetPixelSize(SlotId slot, const PixelSize& size)
{
    Image* image = SlotImage(slot);
    if (!image) return false;
    if (image->pixelSize == size) return true;
    StepScope step(*this, "Pixel size");
    if (pending_) pending_->slot[int(slot)].pixelSize = image->pixelSize;
    image->pixelSize = size;
    TellPixelSize(slot);
    return true;
}

void Workspace::SetFilter(const SpectrumFilter& filter, const std::string& stepName,
                          FilterEdit edit)
{
    // Set by a listener while a command runs: part of that command's step.
    if (stepDepth_ > 0 && !filterEditOpen_) return ApplyFilter(filter);
    const bool opens = !filterEditOpen_;
    if (opens) {
        BeginStep(stepName);
        filterEditOpen_ = true;
    }
    ApplyFilter(filter);
    if (edit == FilterEdit::Done)
        EndFilterEdit();
    else if (opens)
        TellHistoryChanged();  // it can be undone from now on
}

void Workspace::ApplyFilter(const SpectrumFilter& filter)
{
    state_.filter = filter;
    ForEachListener([this](WorkspaceListener& l) { l.FilterChanged(state_.filter); });
}

// ---------------------------------------------------------------------------
// Slots

// Inside a command, what the slot held goes into the command's step first.
template <class K> K* Workspace::UseSlot(SlotId slot)
{
    KeepForUndo(slot);
    std::unique_ptr<Image>& held = Slot(slot);
    if (K* kept = ImageCast<K>(held.get())) return kept;
    held.reset();
    held = std::make_unique<K>();
    K* image = static_cast<K*>(held.get());
    MakeSlotWindow(*image, slot);
    Notify(slot, SlotChange::Replaced);
    return image;
}

// A caller filling a slot itself changes the document outside any step, so
// no step before can lead back any more.
IntImage* Workspace::UseIntImage()
{
    DropHistory();
    return UseSlot<IntImage>(SlotId::Working);
}

Int3chImage* Workspace::UseInt3chImage()
{
    DropHistory();
    return UseSlot<Int3chImage>(SlotId::Working);
}

CmplxImage* Workspace::UseCmplxFrequency()
{
    DropHistory();
    return UseSlot<CmplxImage>(SlotId::Frequency);
}

Cmplx3chImage* Workspace::UseCmplx3chFrequency()
{
    DropHistory();
    return UseSlot<Cmplx3chImage>(SlotId::Frequency);
}

// Resets the display state for new content and announces it. The fields are set before the window
// is shown, so its first drawing already uses them.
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
    state_.workSampleWhite = sampleWhite;
    Finish(SlotId::Working, description, sampleWhite);
}

void Workspace::FinishFrequency(const std::string& description)
{
    state_.spectrumSampleWhite = 255.0;
    if (frequency_) frequency_->sourceWhiteLevel = 255.0;
    Finish(SlotId::Frequency, description);
}

void Workspace::Clear()
{
    StepScope step(*this, "Clear");
    for (SlotId slot : {SlotId::Working, SlotId::Frequency}) {
        if (!Slot(slot)) continue;
        KeepForUndo(slot);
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
    image->unsavedResult = false;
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
        state_.spectrumSampleWhite = loaded.sourceWhiteLevel;
        image->sourceWhiteLevel = loaded.sourceWhiteLevel;
    } else if constexpr (std::is_same_v<typename K::Element, float>) {
        FinishWork(fileName, FloatWhiteLevel(*image));
    } else {
        FinishImage(fileName);
    }
}

void Workspace::Open(const std::string& fileName)
{
    StepScope step(*this, "Open");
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
    work_->unsavedResult = false;
    openedBits_ = picture.bitsPerSample;
    openNote_.clear();
    openedSlot_ = SlotId::Working;
}

void Workspace::TakePicture(DecodedPicture& picture, const std::string& description,
                            const std::string& stepName)
{
    StepScope step(*this, stepName);
    Array2D<int>* channel = picture.channel;
    if (picture.channels == 1) {
        IntImage* image = UseSlot<IntImage>(SlotId::Working);
        image->layer[0].Swap(channel[0]);
        image->SetColorSpace(ColorSpaceId::OneChannel);
        image->pixelSize = picture.pixelSize;
    } else {
        if (picture.channels != 3 || !SameExtents(channel[0], channel[1]) ||
            !SameExtents(channel[0], channel[2]))
            throw std::invalid_argument("The picture's channels differ in size.");
        Int3chImage* image = UseSlot<Int3chImage>(SlotId::Working);
        for (int c = 0; c < 3; ++c) image->layer[c].Swap(channel[c]);
        image->SetColorSpace(ColorSpaceId::RGB);
        image->pixelSize = picture.pixelSize;
    }
    work_->unsavedResult = true;
    FinishWork(description, picture.WhiteLevel());
}

void Workspace::TakePicture(Array2D<int>& red, Array2D<int>& green, Array2D<int>& blue,
                            const std::string& description, const std::string& stepName)
{
    DecodedPicture picture;
    picture.channel[0].Swap(red);
    picture.channel[1].Swap(green);
    picture.channel[2].Swap(blue);
    try {
        TakePicture(picture, description, stepName);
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

bool SameRecipe(const std::optional<ForwardRecipe>& held, const ForwardRecipe& next)
{
    return held && SameRect(held->region, next.region) && held->window == next.window &&
           held->detrend == next.detrend;
}

// Forward and Inverse both take their options from here, so they agree on the centred layout of
// the spectrum.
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
    StepScope step(*this, "Forward transform");
    const ForwardRecipe recipe{region, window, detrend};
    resultAsHeld_[int(SlotId::Frequency)] = SameRecipe(state_.spectrumRecipe, recipe);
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
    // All of it before the listeners hear of the new spectrum.
    state_.spectrumSampleWhite = state_.workSampleWhite;
    frequency_->sourceWhiteLevel = state_.workSampleWhite;
    // The same spectrum again is as saved as it was.
    if (!resultAsHeld_[int(SlotId::Frequency)]) frequency_->unsavedResult = true;
    // The spectrum's frequencies are those of the picture's pixels.
    frequency_->pixelSize = source->pixelSize;
    Finish(SlotId::Frequency, "FFT result");
    AssumeSpectrumFrom(region);
    state_.spectrumRecipe = recipe;
    return true;
}

void Workspace::AssumeSpectrumFrom(const Rect& region)
{
    state_.forwardRegion = region;
    state_.forwardSourceKept = true;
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
    const SpectrumFilter filter = state_.filter;
    return Inverse(filter, progress);
}

bool Workspace::Inverse(const SpectrumFilter& settings, ProgressFunc progress)
{
    const Image* spectrum = frequency_.get();
    if (!spectrum || spectrum->Width() == 0 || spectrum->Height() == 0) return false;
    StepScope step(*this, "Inverse transform");
    resultAsHeld_[int(SlotId::Working)] =
        state_.workRecipe && SameFilter(*state_.workRecipe, settings);
    const Transform2DOptions options = CentredWith(progress);
    RoundTripMeter meter;
    if (state_.forwardSourceKept) meter.CompareWith(state_.forwardRegion);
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
    if (!resultAsHeld_[int(SlotId::Working)]) work_->unsavedResult = true;
    FinishWork("Image after inverse FFT", state_.spectrumSampleWhite);
    state_.workRecipe = settings;
    ForEachListener([this](WorkspaceListener& l) { l.RoundTripMeasured(*lastRoundTrip_); });
    return true;
}

// ---------------------------------------------------------------------------
// Colour commands

void Workspace::PresentConverted()
{
    work_->unsavedResult = true;
    work_->ShowImageWin();
    work_->RefreshImageWin();
    Notify(SlotId::Working, SlotChange::Converted);
}

bool Workspace::ConvertInPlace(const std::string& stepName, bool (*convert)(Image*))
{
    StepScope step(*this, stepName);
    KeepCopyForUndo(SlotId::Working);
    if (!convert(work_.get())) {
        // Nothing changed, so the step has nothing to take back.
        if (pending_) pending_->slot[int(SlotId::Working)] = SlotRecord();
        return false;
    }
    PresentConverted();
    return true;
}

bool Workspace::ToYCrCb() { return ConvertInPlace("Convert to YCrCb", ConvertToYCrCb); }

bool Workspace::ToRgb() { return ConvertInPlace("Convert to RGB", ConvertToRgb); }

template <class K> bool Workspace::GreyInto()
{
    Array2D<typename K::Element> grey;
    if (!GreyChannel(work_.get(), grey)) return false;
    StepScope step(*this, "Convert to grey");
    const PixelSize pixelSize = work_->pixelSize;
    K* image = UseSlot<K>(SlotId::Working);
    image->layer[0].Swap(grey);
    image->pixelSize = pixelSize;
    image->SetColorSpace(ColorSpaceId::OneChannel);
    image->unsavedResult = true;
    FinishWork("Converted to Gray-scale", state_.workSampleWhite);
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
                             const std::string& description, const std::string& stepName)
{
    StepScope step(*this, stepName);
    // The result lies on the working image's pixels.
    const PixelSize pixelSize = work_ ? work_->pixelSize : PixelSize();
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
    work_->pixelSize = pixelSize;
    work_->unsavedResult = true;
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
    image.unsavedResult = false;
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
    image.unsavedResult = false;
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
