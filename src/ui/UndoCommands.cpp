/*
 * Runs the workspace's undo and redo for the windows and phrases what they say about the history
 * and about unsaved results. UndoStep and RedoStep both go through RunStep, which refuses to start
 * while a command or another step is running and turns the two expected failures into messages.
 * The flag it holds meanwhile is what UndoOrRedoRunning reports. The text functions just read the
 * workspace.
 */
#include "ui/UndoCommands.h"

#include "ui/Application.h"
#include "ui/CommandProgress.h"
#include "workspace/Workspace.h"

#include <cstdio>
#include <new>

namespace {
bool trading = false;

bool RunStep(Workspace& workspace, bool (Workspace::*step)())
{
    if (CommandRunning() || trading) return false;
    // Declared outside the try block, so the flag is still set while a handler shows its message,
    // and is cleared on every way out.
    struct Trading {
        Trading() { trading = true; }
        ~Trading() { trading = false; }
    } during;
    try {
        return (workspace.*step)();
    } catch (const WorkspaceError& refused) {
        ShowException(refused.what());
    } catch (const std::bad_alloc&) {
        ShowException("Out of memory.");
    }
    return false;
}

std::string MegabyteText(std::uint64_t bytes)
{
    // Tenths matter only for the small amounts.
    const double megabytes = double(bytes) / double(kBytesPerMegabyte);
    char text[64];
    // 12.34 reads "12.3 MB", while 345.6 is rounded to "346 MB".
    std::snprintf(text, sizeof text, megabytes < 100 ? "%.1f MB" : "%.0f MB", megabytes);
    return text;
}

std::string SlotText(const Workspace& workspace, SlotId slot)
{
    const Image* image = workspace.SlotImage(slot);
    std::string text = slot == SlotId::Working ? "the working image" : "the spectrum";
    if (image && !image->description.empty()) text += " (" + image->description + ")";
    return text;
}
}  // namespace

bool UndoStep(Workspace& workspace) { return RunStep(workspace, &Workspace::Undo); }

bool RedoStep(Workspace& workspace) { return RunStep(workspace, &Workspace::Redo); }

bool UndoOrRedoRunning() { return trading; }

std::string UndoItemText(const Workspace& workspace)
{
    return workspace.CanUndo() ? "Undo " + workspace.UndoName() : "Undo";
}

std::string RedoItemText(const Workspace& workspace)
{
    return workspace.CanRedo() ? "Redo " + workspace.RedoName() : "Redo";
}

std::string HistoryUseText(const Workspace& workspace)
{
    if (workspace.HistoryLimit() == 0) return "No history is kept.";
    const std::size_t undo = workspace.HistorySteps();
    std::string kept =
        "Kept: " + (undo == 1 ? std::string("1 step") : std::to_string(undo) + " steps") +
        " to undo";
    if (workspace.RedoSteps() > 0)
        kept += ", " + std::to_string(workspace.RedoSteps()) + " to redo";
    return kept + ", taking " + MegabyteText(workspace.HistoryBytes()) + " of at most " +
           MegabyteText(workspace.HistoryLimit()) + ".";
}

std::string UnsavedResultsText(const Workspace& workspace, bool working, bool spectrum)
{
    std::string what;
    if (working) what = SlotText(workspace, SlotId::Working);
    if (spectrum) what += (what.empty() ? "" : " and ") + SlotText(workspace, SlotId::Frequency);
    if (what.empty()) return what;
    // Both texts of SlotText begin with "the", so raising the first letter is enough to start the
    // sentence.
    what[0] = 'T';
    return what + (working && spectrum ? " hold results that were never saved."
                                       : " holds a result that was never saved.");
}
