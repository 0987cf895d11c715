// The document and its commands: the working image, the frequency image and
// the spectrum filter, and everything the program does with them (open, take
// a decoded picture, forward and inverse transform, colour conversions,
// saves). Windows and the command line are front ends over a Workspace; it
// shows nothing itself and tells its listeners what changed.
//
// A Workspace holds no global state, so several may work in parallel threads,
// one per thread. Images still make their windows through the factory hook of
// model/Image.h; without a factory (tests, command line) none is made.
#pragma once

#include "base/TextTools.h"
#include "fft/Correlation.h"
#include "fft/Equalizer.h"
#include "fft/Window.h"
#include "fft/transform2d.h"
#include "model/Array2D.h"
#include "model/DecodedPicture.h"
#include "model/Image.h"
#include "model/recttools.h"
#include "stats/PixelText.h"
#include "workspace/History.h"
#include "workspace/InversePipeline.h"
#include "workspace/RoundTrip.h"
#include "workspace/SecondPicture.h"
#include "workspace/SpareLayers.h"
#include "workspace/SpectrumFilter.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct TiffSampleLayout;

// A filter setting that ends its step, or one of a drag still going on.
enum class FilterEdit { Done, Ongoing };

// A command that could not be carried out: the message names the file (where
// there is one) and the reason, ready to be shown to the user.
class WorkspaceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class SlotId { Working, Frequency };

enum class SlotChange {
    Replaced,   // a new, empty image of another kind took the slot (its window is new)
    Presented,  // new content: display settings reset, all selected, window shown and redrawn
    Converted,  // samples and colour space changed in place; window shown and redrawn
    Emptied,    // the slot's image is gone
};

// What a listener learns about one change. `image` is the slot's image after
// the change (null once emptied); it stays valid until the slot changes again.
struct SlotEvent {
    SlotId slot = SlotId::Working;
    SlotChange change = SlotChange::Presented;
    Image* image = nullptr;
    ImageKind kind = ImageKind::Unknown;
    int width = 0;
    int height = 0;
    ColorSpaceId colorSpace = ColorSpaceId::OneChannel;
    std::string description;
};

class WorkspaceListener {
public:
    virtual ~WorkspaceListener() = default;
    virtual void SlotChanged(const SlotEvent& /*event*/) {}
    // The frequency image now carries this window weighting (the forward
    // transform's choice; a spectrum read from a file carries none): the
    // inverse should divide out the same.
    virtual void SpectrumWindowChanged(const WindowChoice& /*window*/) {}
    // The working image came from an inverse that divided out this window:
    // the next forward transform should apply the same.
    virtual void InverseWindowApplied(const WindowChoice& /*window*/) {}
    // The document's spectrum filter has been set: what the next Inverse
    // applies.
    virtual void FilterChanged(const SpectrumFilter& /*filter*/) {}
    // An inverse has just presented its result; this is what it measured.
    virtual void RoundTripMeasured(const RoundTripReport& /*report*/) {}
    // The slot's image has another pixel size (set, or taken back by an undo).
    virtual void SlotPixelSizeChanged(SlotId /*slot*/, const Image& /*image*/) {}
    // A step was added, undone or redone, or the history dropped steps.
    virtual void HistoryChanged() {}
    // The workspace is being destroyed; drop every link to it.
    virtual void WorkspaceClosing() {}
};

// Decodes a picture file (its channels, of equal extents, and its depth),
// or throws an exception whose message names the file and the reason.
using PictureDecoder = std::function<void(const std::string& fileName, DecodedPicture& picture)>;

class Workspace {
public:
    Workspace() = default;
    explicit Workspace(PictureDecoder decoder) : decoder_(std::move(decoder)) {}
    // With a history limit of its own from the start (0: no undo history,
    // for a front end that runs each command once).
    Workspace(PictureDecoder decoder, std::uint64_t historyLimit) : decoder_(std::move(decoder))
    {
        history_.SetLimit(historyLimit);
    }
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    void SetPictureDecoder(PictureDecoder decoder) { decoder_ = std::move(decoder); }
    // Listeners are not owned; remove one before it is destroyed.
    void AddListener(WorkspaceListener* listener);
    void RemoveListener(WorkspaceListener* listener);

    // The slots. The working image is null, an IntImage, an Int3chImage, or
    // (from a float TIFF file) an FltImage or a Flt3chImage; the frequency
    // image null, a CmplxImage or a Cmplx3chImage.
    Image* WorkImage() const { return work_.get(); }
    Image* FrequencyImage() const { return frequency_.get(); }
    Image* SlotImage(SlotId slot) const { return Slot(slot).get(); }
    const std::unique_ptr<Image>& WorkSlot() const { return work_; }
    const std::unique_ptr<Image>& FrequencySlot() const { return frequency_; }
    // The window weighting the frequency image carries (rectangular until a
    // forward transform with another window).
    const WindowChoice& SpectrumWindow() const { return state_.spectrumWindow; }
    // The mean or plane the forward took away (none for a spectrum whose file
    // names none).
    const SpectrumTrend& SpectrumTrendTaken() const { return state_.spectrumTrend; }

    // Slot accessors: an image of the asked kind already there is kept with
    // its data and window; otherwise the old image and its window go and a
    // new empty image (window captioned "Image" or "Frequency") takes the
    // slot, announced as Replaced.
    IntImage* UseIntImage();
    Int3chImage* UseInt3chImage();
    CmplxImage* UseCmplxFrequency();
    Cmplx3chImage* UseCmplx3chFrequency();
    // Present freshly filled slots (white level 255, gamma 2.2, the
    // description, everything selected, window shown and redrawn), announced
    // as Presented. Nothing happens to an empty slot.
    void FinishImage(const std::string& description);
    void FinishFrequency(const std::string& description);
    // Both slots go, with their windows.
    void Clear();

    // Opens a file: TIFF files (".tif"/".tiff", any case) of one or three
    // channels with signed integer (8 to 32 bits) or 32-bit unsigned samples
    // go to the working slot as an integer image, float ones (32 or 64 bits)
    // as a float image shown with the white level of its largest finite
    // sample (1 for data within 0 … 1), complex ones to the frequency slot;
    // other TIFF files of such samples are refused, naming their layout; every
    // other file goes through the picture decoder and becomes a working image
    // of its channels (see TakePicture). Throws (WorkspaceError, or the
    // decoder's exception) when the file cannot be read; both slots are then
    // exactly as they were.
    void Open(const std::string& fileName);
    // What opening the last file changed of its data (doubles rounded to
    // float), as a sentence; empty when it came in exactly.
    const std::string& OpenNote() const { return openNote_; }
    // The slot the file opened last went to.
    SlotId OpenedSlot() const { return openedSlot_; }
    // Takes a decoded picture as the working image: a grey one as a
    // one-channel image, a colour one as a three-channel RGB image, with the
    // white level of its depth (255 for 8 bits, 65535 for 16). Channels of
    // different extents (or a channel count other than 1 or 3) give
    // std::invalid_argument and change nothing. The arrays are taken over.
    // The step is named `stepName` ("Paste" for a picture from the
    // clipboard); the picture counts as an unsaved result.
    void TakePicture(DecodedPicture& picture, const std::string& description,
                     const std::string& stepName = "Take picture");
    // An 8-bit colour picture's red, green and blue.
    void TakePicture(Array2D<int>& red, Array2D<int>& green, Array2D<int>& blue,
                     const std::string& description, const std::string& stepName = "Take picture");
    // Bits per sample of the file opened last: 8 or 16 for pictures, the
    // file's for TIFF files of full-precision samples (64 for complex ones
    // of two floats); 0 before any file.
    int OpenedBitsPerSample() const { return openedBits_; }

    // Forward transform of `region` of the working image, weighted by the
    // window function, into the frequency slot as "FFT
    // result". False, changing nothing, without a working image or for an
    // empty region; std::invalid_argument for a region outside the image.
    //
    // Both transforms fill the slot only once the last progress report is
    // made: until then the slots, their windows and listeners see nothing of
    // it, so a report may throw (CommandCancelled, base/CommandCancelled.h)
    // to stop the command, and any exception leaves both slots as they were.
    bool Forward(const Rect& region, const WindowChoice& window, ProgressFunc progress = nullptr);
    // The same with each channel's mean or plane over the region taken away
    // first; the spectrum keeps it (SpectrumTrend) for the inverse.
    bool Forward(const Rect& region, const WindowChoice& window, Detrend detrend,
                 ProgressFunc progress = nullptr);
    // The spectrum filter the next Inverse applies. Setting it tells the
    // listeners (FilterChanged), even when nothing in it changed; a forward
    // transform or an opened spectrum sets its window to the spectrum's.
    const SpectrumFilter& Filter() const { return state_.filter; }
    //
    // Each setting that changes the filter is a step named `stepName`. A
    // drag sets the filter at every move as FilterEdit::Ongoing and once
    // more as Done when it ends: all of it is one step, which also ends when
    // any other command or an undo comes first.
    void SetFilter(const SpectrumFilter& filter, const std::string& stepName = "Filter change",
                   FilterEdit edit = FilterEdit::Done);
    // The size of one pixel of the slot's image, as the user gives it. Only
    // that slot's image takes it: a picture and its spectrum may have come
    // from different files. False, changing nothing, for an empty slot.
    bool SetPixelSize(SlotId slot, const PixelSize& size);
    // Inverse transform of the frequency image through the document's filter
    // into the working slot as "Image after inverse FFT". False, changing
    // nothing, without a frequency image or for an empty one.
    bool Inverse(ProgressFunc progress = nullptr);
    // The same through another filter, once; the document's stays as it is.
    bool Inverse(const SpectrumFilter& filter, ProgressFunc progress = nullptr);
    // What the last inverse measured (nothing before the first). The
    // difference from the original is measured when the working image is
    // unchanged since the forward transform that made the spectrum (no
    // slot has changed since) and no channel was filtered.
    const std::optional<RoundTripReport>& LastRoundTrip() const { return lastRoundTrip_; }
    // Declares that the frequency image is the forward transform of `region`
    // of the working image as they are now, as if Forward had made it: for a
    // spectrum read from a file next to the picture it came from.
    void AssumeSpectrumFrom(const Rect& region);

    // Commands on the working image and a second picture. Each makes its
    // float result apart and then puts it into the working slot (white level
    // that of its samples), so a failure changes nothing; colour pictures are
    // correlated on their brightness and filtered channel by channel, the
    // second picture's brightness serving as the PSF. Integer samples count
    // as fractions of their depth's white. Without a working image they
    // return false / nothing and change nothing; a second picture that cannot
    // be read or used throws WorkspaceError naming it and the reason. Progress
    // runs 0 .. 100 over the transforms; a report that throws (a cancel)
    // leaves the working slot as it was.
    //
    // The autocorrelation, zero shift at the centre and there 1: "Autocorrelation".
    bool AutoCorrelate(const ProgressFunc& progress = {});
    // The correlation surface of the working image with `other` (phase
    // correlation when `phase`); the result's shift is that of the working
    // image from `other`. The surface itself is in the slot, not the result.
    std::optional<CorrelationResult> CorrelateWith(const SecondPicture& other, bool phase,
                                                   const ProgressFunc& progress = {});
    // The working image shifted onto `reference` (the shift phase correlation
    // finds), "Aligned to NAME"; the result's shift is the one taken away.
    std::optional<CorrelationResult> AlignTo(const SecondPicture& reference,
                                             const ProgressFunc& progress = {});
    // The working image blurred with, or Wiener-deconvolved (noise-to-signal
    // ratio k) from, the point-spread function `psf`.
    bool ConvolveWith(const SecondPicture& psf, const ProgressFunc& progress = {});
    bool DeconvolveWith(const SecondPicture& psf, double k, const ProgressFunc& progress = {});

    // Colour commands on the working image; false when it does not fit.
    bool ToYCrCb();
    bool ToRgb();
    bool ToGrey();

    // Undo and redo. Every command that changes a slot (open, take picture,
    // forward, inverse, colour conversions, the commands on two pictures,
    // clear, pixel size) and every change of the filter is a step with the
    // command's name; a new step after undos drops the steps to redo. An
    // undo brings the slots back as they were, with their selections and
    // display settings, and the filter. Undo and Redo return false when
    // there is nothing to undo or redo.
    bool CanUndo() const { return history_.CanUndo() || filterEditOpen_; }
    bool CanRedo() const { return history_.CanRedo() && !filterEditOpen_; }
    std::string UndoName() const;
    std::string RedoName() const { return CanRedo() ? history_.RedoName() : std::string(); }
    bool Undo();
    bool Redo();
    // The history keeps the newest steps whose images take at most this
    // many bytes (the smaller of 2 GiB and a quarter of the memory free
    // when first asked, until set); 0 keeps no history at all.
    std::uint64_t HistoryLimit() const { return history_.Limit(); }
    void SetHistoryLimit(std::uint64_t bytes);
    std::size_t HistorySteps() const { return history_.UndoSteps(); }
    std::size_t RedoSteps() const { return history_.RedoSteps(); }
    std::uint64_t HistoryBytes() const { return history_.Bytes(); }
    // Whether a command replacing the slot's image now could be undone: the
    // history keeps images of its size.
    bool CanUndoReplacing(SlotId slot) const;
    // The slot holds a command's result (a transform, a conversion, a
    // pasted picture, a result of two pictures) that no save has written.
    bool HoldsUnsavedResult(SlotId slot) const;
    // The slot's image has been written elsewhere (a picture the window
    // shows saved as BMP, say).
    void MarkSaved(SlotId slot);

    // Saves of a slot's image, or of the image a window shows. When nothing
    // is saved they throw WorkspaceError with the one wording of every
    // save's failure: Cannot save "FILE": REASON.
    void SaveTiff(SlotId slot, const std::string& fileName) const;
    static void SaveTiff(Image& image, const std::string& fileName);
    // Integer and float images only: an HDR file holds no complex samples.
    void SaveHdr(SlotId slot, const std::string& fileName) const;
    static void SaveHdr(Image& image, const std::string& fileName);
    // The pixel texts of `region` (clipped to the image), one row per line,
    // as the pixel viewer writes them.
    void SavePixelText(SlotId slot, const std::string& fileName, const Rect& region,
                       const PixelTextOptions& options) const;
    static void SavePixelText(const Image& image, const std::string& fileName, const Rect& region,
                              const PixelTextOptions& options);

private:
    std::unique_ptr<Image>& Slot(SlotId slot)
    {
        return slot == SlotId::Working ? work_ : frequency_;
    }
    const std::unique_ptr<Image>& Slot(SlotId slot) const
    {
        return slot == SlotId::Working ? work_ : frequency_;
    }
    // Steps: a command opens one while it runs (StepScope); what its slots
    // held goes into it as they change, and it joins the history when the
    // command ends, if the command changed anything.
    class StepScope;
    void BeginStep(const std::string& name);
    void EndStep();
    void EndFilterEdit();
    void KeepForUndo(SlotId slot);
    void KeepCopyForUndo(SlotId slot);
    void Trade(HistoryStep& step);
    void TradeSlot(SlotId slot, SlotRecord& record, std::unique_ptr<Image> emptied);
    void Recycle(std::vector<HistoryStep> steps);
    void DropHistory();
    void TellHistoryChanged();
    void TellPixelSize(SlotId slot);
    void ApplyFilter(const SpectrumFilter& filter);
    template <class K> K* UseSlot(SlotId slot);
    template <class K> K* Commit(SlotId slot, K& made);
    template <class Source, class Spectrum>
    void ForwardInto(const Source& source, const Rect& region, const WindowChoice& window,
                     const Transform2DOptions& options, SpectrumTrend& trend);
    template <class Spectrum, class Result>
    void InverseInto(const Spectrum& spectrum, const SpectrumFilter& settings,
                     const Transform2DOptions& options, RoundTripMeter& meter);
    void Finish(SlotId slot, const std::string& description, double whiteLevel = 255.0);
    // Presents the working image with the white level of its samples' depth.
    void FinishWork(const std::string& description, double sampleWhite);
    // Puts float channels (one or three of one size) into the working slot.
    void CommitFloats(std::vector<Array2D<float>>& channels, ColorSpaceId colorSpace,
                      const std::string& description, const std::string& stepName);
    bool FilterWith(const SecondPicture& psf, bool deconvolve, double k,
                    const ProgressFunc& progress);
    template <class K> bool GreyInto();
    // Shows and redraws the working image after an in-place colour conversion.
    void PresentConverted();
    bool ConvertInPlace(const std::string& stepName, bool (*convert)(Image*));
    void PresentTraded(SlotId slot, SlotChange change);
    template <class K>
    void OpenTiff(SlotId slot, const std::string& fileName, ColorSpaceId colorSpace,
                  const TiffSampleLayout& layout);
    void OpenPicture(const std::string& fileName);
    void SetSpectrumWindow(const WindowChoice& window, const SpectrumTrend& trend);
    Image& SavedImage(SlotId slot, const std::string& fileName) const;
    void Notify(SlotId slot, SlotChange change);
    template <class F> void ForEachListener(F&& call);

    std::unique_ptr<Image> work_;
    std::unique_ptr<Image> frequency_;
    // The filter, the spectrum's window and trend, the sample depths and the
    // region the spectrum came from: what a step takes back besides images.
    DocumentState state_;
    int openedBits_ = 0;
    std::string openNote_;
    SlotId openedSlot_ = SlotId::Working;
    PictureDecoder decoder_;
    // The inverse command's stages, kept between runs so that a repeated
    // inverse of one size reuses its blocks and gains instead of faulting in
    // fresh picture-sized arrays every time.
    InversePipeline inverse_;
    // Blocks pushed out of the slots and the history, for the next result.
    SpareLayers<ComplexFlt> spareSpectra_;
    SpareLayers<int> spareSamples_;
    std::optional<RoundTripReport> lastRoundTrip_;
    History history_;
    // The step of the command running now (commands may run others: the
    // outermost names it), or of the filter edit still going on.
    std::optional<HistoryStep> pending_;
    int stepDepth_ = 0;
    // The command running now makes what the slot holds already, to the
    // bit: its old blocks need not be kept for an undo.
    bool resultAsHeld_[2] = {false, false};
    bool filterEditOpen_ = false;
    std::vector<WorkspaceListener*> listeners_;
};
