/*
 * Keeps two stacks of steps, one to undo and one to redo, whose images share a single memory
 * limit. A command's step enters through Push; later a step is taken from the end of one stack,
 * traded by the caller and handed back to the end of the other. Each of those hand-overs weighs
 * both stacks again, because the trade can change a step's size. Steps that no longer fit are
 * moved out to the caller.
 */
#include "workspace/History.h"

#include "base/SystemMemory.h"

#include <algorithm>
#include <utility>

std::uint64_t HistoryStep::Bytes() const
{
    std::uint64_t bytes = 0;
    for (const SlotRecord& record : slot)
        if (record.image) bytes += record.image->SampleBytes();
    return bytes;
}

std::uint64_t History::DefaultLimit()
{
    constexpr std::uint64_t kMostBytes = std::uint64_t(2) << 30;
    // With 4 GiB available this gives 1 GiB; from 8 GiB on it stays at 2 GiB.
    return std::min(kMostBytes, AvailableMemoryBytes() / 4);
}

std::vector<HistoryStep> History::SetLimit(std::uint64_t bytes)
{
    limit_ = bytes;
    std::vector<HistoryStep> dropped;
    DropOldestBeyondLimit(dropped);
    return dropped;
}

std::uint64_t History::Limit() const
{
    // Asking the machine costs a few milliseconds, so only when first needed.
    if (!limit_) limit_ = DefaultLimit();
    return *limit_;
}

std::vector<HistoryStep> History::Push(HistoryStep step)
{
    std::vector<HistoryStep> dropped = std::move(redo_);
    redo_.clear();
    undo_.push_back(std::move(step));
    DropOldestBeyondLimit(dropped);
    return dropped;
}

void History::DropOldestBeyondLimit(std::vector<HistoryStep>& dropped)
{
    // Weighed once, then reduced per dropped step: with a limit of 100 and steps of 60, 30 and 40,
    // dropping the 60 leaves 70 and ends the loop. A limit of 0 is tested separately, since steps
    // without images weigh 0 and would never exceed it.
    std::uint64_t bytes = Bytes();
    const std::uint64_t limit = Limit();
    while ((bytes > limit || undo_.size() + redo_.size() > kMostSteps || limit == 0) &&
           !undo_.empty()) {
        bytes -= undo_.front().Bytes();
        dropped.push_back(std::move(undo_.front()));
        undo_.pop_front();
    }
    // Steps to redo only exist after undos, which bring their images back
    // into the slots; a lower limit may still leave them too large.
    while ((bytes > limit || limit == 0) && !redo_.empty()) {
        // The front is the redo furthest away, so the next one goes last.
        bytes -= redo_.front().Bytes();
        dropped.push_back(std::move(redo_.front()));
        redo_.erase(redo_.begin());
    }
}

HistoryStep History::TakeUndo()
{
    // Needs CanUndo() to be true: back() of an empty deque is undefined.
    HistoryStep step = std::move(undo_.back());
    undo_.pop_back();
    return step;
}

std::vector<HistoryStep> History::Undone(HistoryStep step)
{
    redo_.push_back(std::move(step));
    std::vector<HistoryStep> dropped;
    DropOldestBeyondLimit(dropped);
    return dropped;
}

void History::ReturnUndo(HistoryStep step) { undo_.push_back(std::move(step)); }

HistoryStep History::TakeRedo()
{
    HistoryStep step = std::move(redo_.back());
    redo_.pop_back();
    return step;
}

std::vector<HistoryStep> History::Redone(HistoryStep step)
{
    // Unlike Push, this leaves the remaining redo steps in place.
    undo_.push_back(std::move(step));
    std::vector<HistoryStep> dropped;
    DropOldestBeyondLimit(dropped);
    return dropped;
}

void History::ReturnRedo(HistoryStep step) { redo_.push_back(std::move(step)); }

std::vector<HistoryStep> History::Clear()
{
    std::vector<HistoryStep> dropped = std::move(redo_);
    redo_.clear();
    for (HistoryStep& step : undo_) dropped.push_back(std::move(step));
    undo_.clear();
    return dropped;
}

std::string History::UndoName() const { return undo_.empty() ? std::string() : undo_.back().name; }

std::string History::RedoName() const { return redo_.empty() ? std::string() : redo_.back().name; }

std::uint64_t History::Bytes() const
{
    std::uint64_t bytes = 0;
    for (const HistoryStep& step : undo_) bytes += step.Bytes();
    for (const HistoryStep& step : redo_) bytes += step.Bytes();
    return bytes;
}
