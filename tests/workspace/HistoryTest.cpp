// Undo and redo through the workspace: every step brings back the bits the
// slots held, the redo branch goes with a new command, the memory limit
// drops the oldest steps, and a drag is one step.
#include "workspace/Workspace.h"

#include "fileio/TempFolder.h"
#include "fileio/TiffIO.h"
#include "support/PatternPicture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {
// What a slot holds, to the bit.
struct SlotShot {
    int kind = 0;
    int width = 0, height = 0;
    // The samples of the layers, one layer after the other. Compared as bytes, so floats that are
    // equal in value but not in bits, such as 0.0 and -0.0, count as different.
    std::vector<unsigned char> bytes;
    Rect selection{};
    std::string description;
    double whiteLevel = 0.0;
    PixelSize pixelSize;
    bool operator==(const SlotShot& o) const
    {
        return kind == o.kind && width == o.width && height == o.height && bytes == o.bytes &&
               SameRect(selection, o.selection) && description == o.description &&
               whiteLevel == o.whiteLevel && pixelSize == o.pixelSize;
    }
};

// The state an undo has to restore: the working image in slot[0], the spectrum in slot[1], and the
// filter settings.
struct DocumentShot {
    SlotShot slot[2];
    SpectrumFilter filter;
    bool operator==(const DocumentShot& o) const
    {
        return slot[0] == o.slot[0] && slot[1] == o.slot[1] && SameFilter(filter, o.filter);
    }
};

SlotShot ShotOf(const Image* image)
{
    SlotShot shot;
    // An empty slot gives the default shot, so two empty slots compare equal.
    if (!image) return shot;
    shot.kind = image->Kind();
    shot.width = image->Width();
    shot.height = image->Height();
    shot.selection = image->selection;
    shot.description = image->description;
    shot.whiteLevel = image->whiteLevel;
    shot.pixelSize = image->pixelSize;
    VisitImage(image, [&](const auto& img) {
        for (const auto& layer : img.layer) {
            const auto* first = reinterpret_cast<const unsigned char*>(layer.data);
            shot.bytes.insert(shot.bytes.end(), first,
                              first + layer.ElementCount() * sizeof(layer.data[0]));
        }
    });
    return shot;
}

DocumentShot ShotOf(const Workspace& ws)
{
    DocumentShot shot;
    shot.slot[0] = ShotOf(ws.WorkImage());
    shot.slot[1] = ShotOf(ws.FrequencyImage());
    shot.filter = ws.Filter();
    return shot;
}

// Starts from the filter the workspace holds, so its window, trend and other bands stay as they
// are and the edit differs in one gain only.
SpectrumFilter WithGain(const Workspace& ws, int band, double gain)
{
    SpectrumFilter filter = ws.Filter();
    filter.equalizer.bandGain[band] = gain;
    return filter;
}

// The working slot must hold an image, since the pointer is used unchecked.
Rect Whole(const Workspace& ws)
{
    return Rect{0, 0, ws.WorkImage()->Width(), ws.WorkImage()->Height()};
}

using Command = std::function<void(Workspace&)>;

struct Sequence {
    const char* name;
    std::vector<Command> commands;
};

// Runs the commands, then undoes every step and redoes them all, checking
// the document against what it was after each command.
void CheckUndoAndRedo(const Sequence& sequence)
{
    SCOPED_TRACE(sequence.name);
    Workspace ws;
    // shots[0] is the empty workspace and shots[i] the document after step i, whose name is
    // names[i - 1]. There is thus one more shot than names: picture, select, part gives three
    // shots and two names.
    std::vector<DocumentShot> shots{ShotOf(ws)};
    std::vector<std::string> names;
    for (const Command& command : sequence.commands) {
        // A step is recognised by the count going up. This needs sequences small enough for the
        // history limit to drop nothing, and commands that add at most one step each; otherwise
        // shots and steps fall out of line.
        const std::size_t steps = ws.HistorySteps();
        command(ws);
        if (ws.HistorySteps() == steps) {
            // No step (a new selection): part of the document the step before left.
            shots.back() = ShotOf(ws);
            continue;
        }
        shots.push_back(ShotOf(ws));
        names.push_back(ws.UndoName());
    }
    // Undoing step i must lead to the shot before it, shots[i - 1]. The index is unsigned, so the
    // loop stops at 1 and subtracts inside.
    for (std::size_t i = names.size(); i > 0; --i) {
        EXPECT_EQ(ws.UndoName(), names[i - 1]);
        ASSERT_TRUE(ws.Undo()) << "undo " << i;
        EXPECT_TRUE(ShotOf(ws) == shots[i - 1]) << "after undoing step " << i;
    }
    EXPECT_FALSE(ws.CanUndo());
    // An undo with nothing left must fail and leave the redo branch alone, because the loop below
    // still has to redo all the steps.
    EXPECT_FALSE(ws.Undo());
    for (std::size_t i = 1; i <= names.size(); ++i) {
        EXPECT_EQ(ws.RedoName(), names[i - 1]);
        ASSERT_TRUE(ws.Redo()) << "redo " << i;
        EXPECT_TRUE(ShotOf(ws) == shots[i]) << "after redoing step " << i;
    }
    EXPECT_FALSE(ws.Redo());
}
}  // namespace

TEST(History, EveryStepUndoesAndRedoesToTheBits)
{
    TempFolder folder;
    const std::string floats = folder.Path("floats.tif");
    {
        FltImage picture;
        picture.layer[0].Resize(6, 5);
        // Multiples of 0.25 from -2 (x 0, y 4) to 1.25 (x 5, y 0), which a float holds exactly.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) picture.layer[0][y][x] = 0.25f * float(x) - 0.5f * float(y);
        ASSERT_EQ(SaveTiff(&picture, floats), 0);
    }
    const Command picture = [](Workspace& ws) { PutPicture(ws, 12, 9); };
    const Command forward = [](Workspace& ws) { ws.Forward(Whole(ws), WindowChoice()); };
    // Left, top, right, bottom, with the last two exclusive: a 7 x 7 part of the 12 x 9 picture.
    const Command part = [](Workspace& ws) { ws.Forward(Rect{2, 1, 9, 8}, WindowChoice()); };
    const Command gain = [](Workspace& ws) { ws.SetFilter(WithGain(ws, 2, 0.25), "Equalizer"); };
    const Command inverse = [](Workspace& ws) { ws.Inverse(); };
    // Writes to the image directly and not through a workspace command, so no step is recorded.
    // This is the case CheckUndoAndRedo folds into the shot before.
    const Command select = [](Workspace& ws) { ws.WorkImage()->selection = Rect{1, 1, 4, 3}; };
    // The inverse that follows leaves a float image in the working slot, so undo has to bring back
    // an image of another kind.
    const Command fractions = [](Workspace& ws) {
        SpectrumFilter filter = ws.Filter();
        filter.keepFractions = true;
        ws.SetFilter(filter, "Keep fractions");
    };
    // Holds the path by reference; floats and the folder live until the test ends, after the
    // sequences have run.
    const Command open = [&floats](Workspace& ws) { ws.Open(floats); };
    const Command clear = [](Workspace& ws) { ws.Clear(); };
    const Command pixelSize = [](Workspace& ws) {
        ws.SetPixelSize(SlotId::Working, PixelSize{0.5, 0.5, LengthUnit::Micrometre});
    };
    const Command ycrcb = [](Workspace& ws) { ws.ToYCrCb(); };
    const Command rgb = [](Workspace& ws) { ws.ToRgb(); };
    const Command grey = [](Workspace& ws) { ws.ToGrey(); };
    const Command autocorrelate = [](Workspace& ws) { ws.AutoCorrelate(); };

    const Sequence sequences[] = {
        {"transform, filter, convert",
         {picture, forward, gain, inverse, ycrcb, rgb, grey, forward}},
        {"a part, its inverse with the selection kept", {picture, select, part, inverse, forward}},
        {"float results and kinds that change",
         {picture, forward, fractions, inverse, open, forward, clear}},
        {"pixel size, a second picture, a float result",
         {picture, pixelSize, forward, picture, inverse, autocorrelate}},
    };
    for (const Sequence& sequence : sequences) CheckUndoAndRedo(sequence);
}

TEST(History, ANewCommandAfterUndosDropsTheRedoBranch)
{
    Workspace ws;
    PutPicture(ws, 8, 8);
    ws.Forward(Whole(ws), WindowChoice());
    const DocumentShot transformed = ShotOf(ws);
    ws.Inverse(WithGain(ws, 1, 0.0));
    ASSERT_TRUE(ws.Undo());
    EXPECT_EQ(ws.RedoName(), "Inverse transform");
    // The undone inverse is waiting to be redone when this command arrives. Grey becomes the step
    // after the forward transform, and undoing it must lead to the transformed document.
    ws.ToGrey();
    EXPECT_FALSE(ws.CanRedo());
    EXPECT_EQ(ws.RedoName(), "");
    ASSERT_TRUE(ws.Undo());
    EXPECT_TRUE(ShotOf(ws) == transformed);
    EXPECT_EQ(ws.UndoName(), "Forward transform");
}

TEST(History, TheLimitDropsTheOldestStepsAndTheNewestStillUndo)
{
    Workspace ws;
    // One 16 x 16 colour picture takes 3 KiB of samples: room for two.
    ws.SetHistoryLimit(2 * 3 * 16 * 16 * sizeof(int));
    std::vector<DocumentShot> shots;
    // shots[i] is taken before picture i goes in, so it shows picture i - 1 with the selection set
    // after that picture was put. Of the five steps the last two remain: undoing them gives
    // shots[4], then shots[3], and the step before is gone.
    for (int i = 0; i < 5; ++i) {
        shots.push_back(ShotOf(ws));
        PutPicture(ws, 16, 16);
        ws.WorkImage()->selection = Rect{i, 0, i + 1, 1};  // tell them apart
        EXPECT_LE(ws.HistoryBytes(), ws.HistoryLimit());
    }
    EXPECT_EQ(ws.HistorySteps(), 2u);
    ASSERT_TRUE(ws.Undo());
    EXPECT_TRUE(ShotOf(ws) == shots[4]);
    ASSERT_TRUE(ws.Undo());
    EXPECT_TRUE(ShotOf(ws) == shots[3]);
    EXPECT_FALSE(ws.Undo());

    // A step larger than the whole limit is not kept; the command still runs.
    ws.SetHistoryLimit(100);
    EXPECT_EQ(ws.HistorySteps(), 0u);
    // After the two undos the slot holds picture 2. A step that replaces it would have to keep its
    // 3072 bytes, far over the limit of 100.
    PutPicture(ws, 16, 16);
    EXPECT_EQ(ws.WorkImage()->Width(), 16);
    EXPECT_FALSE(ws.CanUndo());
    EXPECT_FALSE(ws.CanUndoReplacing(SlotId::Working));

    // No limit at all: no history, and nothing is kept for it.
    ws.SetHistoryLimit(0);
    // A filter edit keeps no picture, yet with a limit of 0 even this makes no step.
    ws.SetFilter(WithGain(ws, 0, 0.5));
    EXPECT_FALSE(ws.CanUndo());
}

TEST(History, ADragIsOneStepEndedByItsLastMoveOrTheNextCommand)
{
    Workspace ws;
    PutPicture(ws, 8, 8);
    ws.Forward(Whole(ws), WindowChoice());
    const DocumentShot before = ShotOf(ws);
    // Four ongoing edits and the closing one at 0.2 make up a single step. It already shows under
    // its name while the drag is still open.
    for (double gain : {0.9, 0.7, 0.5, 0.3})
        ws.SetFilter(WithGain(ws, 3, gain), "Equalizer", FilterEdit::Ongoing);
    EXPECT_EQ(ws.UndoName(), "Equalizer");
    ws.SetFilter(WithGain(ws, 3, 0.2), "Equalizer", FilterEdit::Done);
    EXPECT_EQ(ws.HistorySteps(), 3u);  // picture, forward, the drag
    // One undo goes back to the gain before the first move, not to 0.3, the last one passed on the
    // way.
    ASSERT_TRUE(ws.Undo());
    EXPECT_TRUE(ShotOf(ws) == before);
    ASSERT_TRUE(ws.Redo());
    EXPECT_EQ(ws.Filter().equalizer.bandGain[3], 0.2);

    // A drag still going on when a command comes ends as a step of its own.
    ws.SetFilter(WithGain(ws, 4, 0.5), "Mask", FilterEdit::Ongoing);
    // The inverse first closes the open Mask drag and then adds its own step, so two undos are
    // needed: the first takes back the inverse, the second the drag.
    ws.Inverse();
    EXPECT_EQ(ws.UndoName(), "Inverse transform");
    ASSERT_TRUE(ws.Undo());
    EXPECT_EQ(ws.UndoName(), "Mask");
    ASSERT_TRUE(ws.Undo());
    // The earlier drag moved band 3 only, so band 4 must return to the gain it had in the shot
    // taken before both drags.
    EXPECT_EQ(ws.Filter().equalizer.bandGain[4], before.filter.equalizer.bandGain[4]);

    // Setting the filter it already has is no step.
    const std::size_t steps = ws.HistorySteps();
    ws.SetFilter(ws.Filter(), "Equalizer");
    EXPECT_EQ(ws.HistorySteps(), steps);
}

TEST(History, ResultsCountAsUnsavedUntilSavedAndUndoKeepsTheirMark)
{
    TempFolder folder;
    Workspace ws;
    PutPicture(ws, 8, 8);  // a picture from nowhere (the clipboard) is unsaved
    EXPECT_TRUE(ws.HoldsUnsavedResult(SlotId::Working));
    // Saving comes before the inverse, so the picture that the inverse replaces goes into the
    // history already marked as saved.
    ws.SaveTiff(SlotId::Working, folder.Path("picture.tif"));
    EXPECT_FALSE(ws.HoldsUnsavedResult(SlotId::Working));
    ws.Forward(Whole(ws), WindowChoice());
    EXPECT_TRUE(ws.HoldsUnsavedResult(SlotId::Frequency));
    ws.Inverse(WithGain(ws, 2, 0.0));
    EXPECT_TRUE(ws.HoldsUnsavedResult(SlotId::Working));
    // The mark belongs to the image and travels with it: undo brings back the saved picture with
    // its mark, and redo the result that was never saved.
    ASSERT_TRUE(ws.Undo());
    EXPECT_FALSE(ws.HoldsUnsavedResult(SlotId::Working));  // the saved picture again
    ASSERT_TRUE(ws.Redo());
    EXPECT_TRUE(ws.HoldsUnsavedResult(SlotId::Working));
    ws.Open(folder.Path("picture.tif"));
    EXPECT_FALSE(ws.HoldsUnsavedResult(SlotId::Working));
}

TEST(History, ListenersFollowAnUndo)
{
    struct Listener : WorkspaceListener {
        std::vector<std::string> heard;
        void SlotChanged(const SlotEvent& e) override
        {
            // Events are noted as text in one list, so a single comparison checks which ones came,
            // in what order, and that there were no others.
            heard.push_back(std::string(e.slot == SlotId::Working ? "work " : "freq ") +
                            std::to_string(int(e.change)));
        }
        void FilterChanged(const SpectrumFilter&) override { heard.push_back("filter"); }
        void HistoryChanged() override { heard.push_back("history"); }
    } listener;
    Workspace ws;
    PutPicture(ws, 8, 8);
    ws.Forward(Whole(ws), WindowChoice());
    // Added only after the setup, so the list holds nothing but what the undo causes. No "work"
    // entry is expected, since the forward transform left the working image as it was.
    ws.AddListener(&listener);
    ASSERT_TRUE(ws.Undo());  // the frequency slot was empty before
    EXPECT_EQ(listener.heard,
              (std::vector<std::string>{"freq " + std::to_string(int(SlotChange::Emptied)),
                                        "filter", "history"}));
    EXPECT_EQ(ws.FrequencyImage(), nullptr);
    ws.RemoveListener(&listener);
}

TEST(History, TheSameCommandOnTheSameDataAgainKeepsNothing)
{
    Workspace ws;
    PutPicture(ws, 10, 8);
    ws.Forward(Whole(ws), WindowChoice());
    const SpectrumFilter damped = WithGain(ws, 2, 0.5);
    ws.Inverse(damped);
    const DocumentShot filtered = ShotOf(ws);
    const std::size_t steps = ws.HistorySteps();
    const std::uint64_t bytes = ws.HistoryBytes();
    ws.Inverse(damped);                             // the same bits again
    ws.Forward(Rect{0, 0, 10, 8}, WindowChoice());  // a new working image: a new spectrum
    // One step for the two commands above: the repeated inverse gives the same bits and adds none,
    // while the forward transform starts from an image that has changed since the last spectrum.
    EXPECT_EQ(ws.HistorySteps(), steps + 1);
    // Now the spectrum already comes from this working image and region, so the count stays at
    // steps + 1.
    ws.Forward(Rect{0, 0, 10, 8}, WindowChoice());
    EXPECT_EQ(ws.HistorySteps(), steps + 1);
    ws.Inverse(WithGain(ws, 2, 0.25));
    EXPECT_EQ(ws.HistorySteps(), steps + 2);
    EXPECT_GT(ws.HistoryBytes(), bytes);
    // The two undos take back the inverse with gain 0.25 and then the one counted forward
    // transform. Had a repeated command left a step, they would stop short of the filtered
    // document.
    ASSERT_TRUE(ws.Undo());
    ASSERT_TRUE(ws.Undo());
    EXPECT_TRUE(ShotOf(ws) == filtered);
}

TEST(History, AFilterSetByAListenerFollowingAnUndoIsNoStepOfItsOwn)
{
    // Answers a slot change by setting the filter, which happens while Undo is still telling its
    // listeners. Taken as a new command, that edit would drop the redo branch.
    struct Resetter : WorkspaceListener {
        Workspace* ws = nullptr;
        void SlotChanged(const SlotEvent&) override { ws->SetFilter(SpectrumFilter(), "Reset"); }
    } resetter;
    Workspace ws;
    PutPicture(ws, 8, 8);
    ws.Forward(Whole(ws), WindowChoice());
    ws.Inverse(WithGain(ws, 1, 0.5));
    // The pointer must be set before the listener is added, because SlotChanged uses it unchecked.
    resetter.ws = &ws;
    ws.AddListener(&resetter);
    ASSERT_TRUE(ws.Undo());
    ws.RemoveListener(&resetter);
    // The undone inverse can still be redone and the forward transform is next to undo, so "Reset"
    // appears on neither side.
    EXPECT_EQ(ws.RedoName(), "Inverse transform");
    EXPECT_EQ(ws.UndoName(), "Forward transform");
}
