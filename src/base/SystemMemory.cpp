/*
 * Answers how much memory the machine has or can spare, and lets jobs that run side by side draw
 * on one budget. A thread-local record ties the calling thread to its job: JobMemory's constructor
 * sets it, ReserveJobMemory raises what it holds, and the destructor hands that back and wakes the
 * waiters. The budget's counters change only under its lock; the record needs none, as each thread
 * has its own.
 */
#include "base/SystemMemory.h"

#include <unistd.h>

#include <cstdio>

namespace {
std::uint64_t HalfOfPhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
    return std::uint64_t(pages) * std::uint64_t(pageSize) / 2;
}
}  // namespace

std::uint64_t PhysicalMemoryBytes()
{
    const std::uint64_t half = HalfOfPhysicalMemory();
    return half == UINT64_MAX ? half : half * 2;
}

std::uint64_t AvailableMemoryBytes()
{
    std::FILE* meminfo = std::fopen("/proc/meminfo", "r");
    if (!meminfo) return HalfOfPhysicalMemory();
    char line[256];
    unsigned long long kib = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, meminfo))
        found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
    std::fclose(meminfo);
    return found ? std::uint64_t(kib) * 1024 : HalfOfPhysicalMemory();
}

namespace {
struct JobState {
    MemoryBudget* budget = nullptr;
    std::uint64_t held = 0;
};
thread_local JobState job;
}  // namespace

// Replaces the thread's record outright, so these scopes must not nest on one thread, and each
// must end on the thread that began it.
JobMemory::JobMemory(MemoryBudget& budget) { job = JobState{&budget, 0}; }

JobMemory::~JobMemory()
{
    MemoryBudget& budget = *job.budget;
    {
        const std::lock_guard<std::mutex> hold(budget.lock_);
        budget.used_ -= job.held;
        if (job.held > 0) --budget.running_;
    }
    budget.changed_.notify_all();
    job = JobState{};
}

bool ReserveJobMemory(std::uint64_t bytes)
{
    if (!job.budget || bytes <= job.held) return true;
    MemoryBudget& budget = *job.budget;
    if (bytes > budget.total_) return false;
    // Only the growth is drawn: with a total of 1000, a job holding 300 that asks for 500 takes
    // 200 more, and waits only while over 800 are in use.
    const std::uint64_t more = bytes - job.held;
    std::unique_lock<std::mutex> hold(budget.lock_);
    if (budget.used_ + more > budget.total_) {
        // A job that waits holding memory frees none: the others must know,
        // or two such jobs would wait for each other for ever.
        if (job.held > 0) {
            --budget.running_;
            budget.changed_.notify_all();
        }
        budget.changed_.wait(
            hold, [&] { return budget.used_ + more <= budget.total_ || budget.running_ == 0; });
        if (job.held > 0) ++budget.running_;
        if (budget.used_ + more > budget.total_) return false;
    }
    if (job.held == 0) ++budget.running_;
    budget.used_ += more;
    job.held = bytes;
    return true;
}

std::uint64_t JobMemoryTotal() { return job.budget ? job.budget->Total() : 0; }
