// The document's undo history: named steps, each holding what it takes to go
// back over one command, within a memory limit.
//
// A step trades places with the document. While it is done, it holds what
// the command replaced (a slot's old image, the old filter); undone, it holds
// what the command made, ready for a redo. Undo and redo therefore move
// images between the slots and the history and copy nothing, and an image
// the command left alone is in the slot only.
#pragma once

#include "fft/Window.h"
#include "model/Image.h"
#include "model/PixelSize.h"
#include "model/recttools.h"
#include "workspace/SpectrumFilter.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// How the frequency image was made from the working image as it is now.
struct ForwardRecipe {
    Rect region{};
    WindowChoice window;
    Detrend detrend = Detrend::None;
};

// What the document holds besides the slots' images.
struct DocumentState {
    SpectrumFilter filter;
    WindowChoice spectrumWindow;
    SpectrumTrend spectrumTrend;
    // The white level of the working image's sample depth, and that of the
    // picture the spectrum was made from.
    double workSampleWhite = 255.0;
    double spectrumSampleWhite = 255.0;
    // The region the spectrum was made from, while the working image is
    // still the one it was made from.
    Rect forwardRegion{};
    bool forwardSourceKept = false;
    // What the same command would make again to the bit, while both slots
    // are as it left them: the spectrum by Forward, the working image by
    // Inverse through this filter.
    std::optional<ForwardRecipe> spectrumRecipe;
    std::optional<SpectrumFilter> workRecipe;
};

// What one step changed of one slot.
struct SlotRecord {
    // The slot's image on the other side of the step, without a window; null
    // when the slot was (or, undone, is to be) empty. Only meaningful when
    // `replaced`.
    bool replaced = false;
    std::unique_ptr<Image> image;
    // A step that only set the pixel size keeps the other one here.
    std::optional<PixelSize> pixelSize;
};

struct HistoryStep {
    std::string name;
    SlotRecord slot[2];  // indexed by SlotId
    DocumentState state;

    std::uint64_t Bytes() const;
};

class History {
public:
    // The limit the history starts with: the smaller of 2 GiB and a quarter
    // of the memory the machine can give now.
    static std::uint64_t DefaultLimit();

    // Steps are kept while their images take at most `bytes`; 0 keeps none.
    // A lower limit drops the oldest steps at once.
    std::vector<HistoryStep> SetLimit(std::uint64_t bytes);
    std::uint64_t Limit() const;

    // A new step: the redo branch goes, then the oldest steps until the
    // kept ones fit the limit (the new one too, when it alone is larger).
    // The steps that went are returned, so their blocks may serve again.
    std::vector<HistoryStep> Push(HistoryStep step);
    // The step to undo or redo next, taken out; the caller trades it with
    // the document and hands it back with the matching Undone / Redone
    // (which may then drop the oldest steps, as Push does), or puts it back
    // untraded with Return.
    HistoryStep TakeUndo();
    std::vector<HistoryStep> Undone(HistoryStep step);
    void ReturnUndo(HistoryStep step);
    HistoryStep TakeRedo();
    std::vector<HistoryStep> Redone(HistoryStep step);
    void ReturnRedo(HistoryStep step);
    // Everything goes; returned as by Push.
    std::vector<HistoryStep> Clear();

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    // Empty when there is nothing to undo / redo.
    std::string UndoName() const;
    std::string RedoName() const;
    // Steps that can be undone, and what the history holds in images.
    std::size_t UndoSteps() const { return undo_.size(); }
    std::size_t RedoSteps() const { return redo_.size(); }
    std::uint64_t Bytes() const;

private:
    void DropOldestBeyondLimit(std::vector<HistoryStep>& dropped);

    // Steps that keep no images (filter changes) still take some memory.
    static constexpr std::size_t kMostSteps = 1000;

    std::deque<HistoryStep> undo_;                // oldest first
    std::vector<HistoryStep> redo_;               // next redo last
    mutable std::optional<std::uint64_t> limit_;  // the default until set
};
