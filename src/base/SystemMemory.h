// How much memory the machine can still give: what every reader checks a
// file's claims against before it allocates for them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// Memory the system can give without swapping (MemAvailable of
// /proc/meminfo); half the physical memory where that is not known.
std::uint64_t AvailableMemoryBytes();
// The machine's physical memory, cheap to ask for (no file is read);
// UINT64_MAX where it is not known.
std::uint64_t PhysicalMemoryBytes();

// Memory that jobs running side by side draw from, so that N inputs opened
// at once cannot together take N times what one may. Each job reserves what
// its file claims before the file is decoded and gives it back when it
// ends.
class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t totalBytes) : total_(totalBytes) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    std::uint64_t Total() const { return total_; }

private:
    friend class JobMemory;
    friend bool ReserveJobMemory(std::uint64_t bytes);

    const std::uint64_t total_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::uint64_t used_ = 0;
    int running_ = 0;  // jobs holding memory that are not waiting for more
};

// While it lives, the calling thread runs one job of `budget`: what
// ReserveJobMemory grants on this thread comes from it and goes back to it
// when the scope ends.
class JobMemory {
public:
    explicit JobMemory(MemoryBudget& budget);
    ~JobMemory();
    JobMemory(const JobMemory&) = delete;
    JobMemory& operator=(const JobMemory&) = delete;
};

// Called by a reader once it knows what a file will take, before decoding.
// Outside a job: true (the reader's own check against the machine applies).
// In a job: the job's reservation grows to `bytes` (a job holds the most any
// of its files asked for, so checking one file twice costs nothing more),
// waiting while other jobs hold what is missing; false when that can never
// come: more than the whole budget, or every other job holding memory is
// waiting too.
bool ReserveJobMemory(std::uint64_t bytes);

// The budget the calling thread's job draws from, in bytes; 0 outside a job.
std::uint64_t JobMemoryTotal();
