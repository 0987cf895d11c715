#include "cli/Batch.h"

#include "base/SystemMemory.h"
#include "base/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

namespace {
std::mutex& OutputLock()
{
    static std::mutex lock;
    return lock;
}

// The progress line: how many inputs are done and how far the latest
// transform has come. Transforms report through a plain function, so each
// thread keeps the input it works on in a thread-local.
class ProgressLine {
public:
    ProgressLine(const std::vector<std::string>& inputs, bool enabled)
        : inputs_(inputs), enabled_(enabled)
    {
    }
    bool Enabled() const { return enabled_; }

    void Show(std::size_t index, int percent)
    {
        if (!enabled_) return;
        const std::lock_guard<std::mutex> hold(OutputLock());
        if (index == lastIndex_ && percent == lastPercent_) return;
        lastIndex_ = index;
        lastPercent_ = percent;
        std::fprintf(stderr, "\r\033[K[%zu/%zu] %s %d%%", done_.load(), inputs_.size(),
                     inputs_[index].c_str(), percent);
        std::fflush(stderr);
    }
    void Finished() { ++done_; }
    void Clear()
    {
        if (!enabled_) return;
        const std::lock_guard<std::mutex> hold(OutputLock());
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }

private:
    const std::vector<std::string>& inputs_;
    const bool enabled_;
    std::atomic<std::size_t> done_{0};
    std::size_t lastIndex_ = std::size_t(-1);
    int lastPercent_ = -1;
};

// Whether a progress line may be on the screen, which an error must clear.
std::atomic<bool> progressShown{false};

thread_local ProgressLine* currentLine = nullptr;
thread_local std::size_t currentInput = 0;

void ReportTransformProgress(int percent)
{
    if (currentLine) currentLine->Show(currentInput, percent);
}

bool RunOne(std::size_t index, const std::string& input, ProgressLine& line, MemoryBudget* budget,
            const std::function<void(std::size_t, ProgressFunc)>& work)
{
    std::optional<JobMemory> memory;
    if (budget) memory.emplace(*budget);
    currentLine = &line;
    currentInput = index;
    line.Show(index, 0);
    try {
        work(index, line.Enabled() ? &ReportTransformProgress : nullptr);
        line.Finished();
        return true;
    } catch (const std::bad_alloc&) {
        line.Finished();
        ReportError(input, "not enough memory for this image");
    } catch (const std::exception& error) {
        line.Finished();
        ReportError(input, error.what());
    }
    return false;
}
}  // namespace

void ReportError(const std::string& subject, const std::string& reason)
{
    const std::lock_guard<std::mutex> hold(OutputLock());
    if (progressShown) std::fputs("\r\033[K", stderr);
    std::fprintf(stderr, "ondelle-cli: %s: %s\n", subject.c_str(), reason.c_str());
    std::fflush(stderr);
}

int RunBatch(const std::vector<std::string>& inputs, const BatchOptions& options,
             const std::function<void(std::size_t index, ProgressFunc progress)>& work)
{
    ProgressLine line(inputs, options.showProgress);
    progressShown = options.showProgress;
    std::atomic<std::size_t> next{0};
    std::atomic<int> failed{0};
    const std::size_t threads =
        std::min<std::size_t>(std::max(1, options.jobs), std::max<std::size_t>(1, inputs.size()));
    // Inputs side by side share the cores: each input's transforms get its
    // part of them, so that N jobs do not start N times as many threads.
    const int coresPerInput = std::max(1, ThreadPool::Shared().Size() / int(threads));
    // Together the jobs may take what one input alone could: each reserves
    // its input's memory from this before decoding it. One job alone is
    // checked against the machine as it is at the time.
    MemoryBudget shared(AvailableMemoryBytes() / 2);
    MemoryBudget* budget = threads > 1 ? &shared : nullptr;
    auto worker = [&] {
        const ThreadLimit limit(coresPerInput);
        for (std::size_t i = next++; i < inputs.size(); i = next++)
            if (!RunOne(i, inputs[i], line, budget, work)) ++failed;
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& thread : pool) thread.join();
    line.Clear();
    progressShown = false;
    return failed.load();
}
