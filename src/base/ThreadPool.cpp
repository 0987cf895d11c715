#include "base/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>

namespace {

constexpr int kMostThreads = 256;

thread_local int threadLimit = 0;  // 0: no limit set on this thread

// A transform hands out two rounds of work in quick succession (rows, then
// columns). Waking a sleeping thread takes tens of microseconds, as long as a
// small picture's share, so a thread that has just finished watches for the
// next round a little while before it goes to sleep.
template <class Ready> bool SpinUntil(const Ready& ready)
{
    constexpr auto kSpin = std::chrono::microseconds(50);
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
#if defined(__x86_64__)
            __builtin_ia32_pause();
#else
            std::this_thread::yield();
#endif
        }
        if (std::chrono::steady_clock::now() >= until) return ready();
    }
}

int SharedSize()
{
    if (const char* text = std::getenv("ONDELLE_THREADS")) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && value >= 1 && value <= kMostThreads) return int(value);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : int(std::min<unsigned>(cores, kMostThreads));
}

}  // namespace

// One call's chunks. The pool's mutex guards the helper counts that decide who
// may join; the job's own mutex guards what the caller waits for.
struct ThreadPool::Job {
    const std::function<void(int)>* body = nullptr;
    int chunks = 0;
    int helpersWanted = 0;
    int helpersJoined = 0;
    int threads = 1;  // the caller's share, passed on to calls made from chunks
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> done;
    int helpersInside = 0;
    std::exception_ptr error;
    // Counts chunks done and helpers leaving; changed under the mutex, and
    // read without it by a caller watching for news.
    std::atomic<int> events{0};

    void Fail(std::exception_ptr e)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!error) error = e;
        stop = true;
    }

    // Takes and runs one chunk; false when none is left to take.
    bool RunOne()
    {
        if (stop) return false;
        const int c = next.fetch_add(1);
        if (c >= chunks) return false;
        try {
            (*body)(c);
        } catch (...) {
            Fail(std::current_exception());
        }
        std::lock_guard<std::mutex> lock(mutex);
        done[std::size_t(c)] = 1;
        ++events;
        changed.notify_all();
        return true;
    }
};

ThreadPool::ThreadPool(int threads)
{
    const int count = std::clamp(threads, 1, kMostThreads) - 1;
    workers.reserve(std::size_t(count));
    try {
        for (int i = 0; i < count; ++i) workers.emplace_back([this] { Work(); });
    } catch (...) {
        // Fewer workers than asked for is still a working pool.
    }
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& worker : workers) worker.join();
}

ThreadPool& ThreadPool::Shared()
{
    static ThreadPool pool(SharedSize());
    return pool;
}

int ThreadPool::ThreadsFor(int threads) const
{
    const int wanted = threads > 0 ? threads : threadLimit > 0 ? threadLimit : Size();
    return std::min(wanted, Size());
}

bool ThreadPool::Join(Job& job)
{
    // Called with the pool's mutex held, so the caller cannot withdraw the
    // job between our finding it and counting ourselves in.
    if (++job.helpersJoined >= job.helpersWanted) queue.pop_front();
    queued = int(queue.size());
    std::lock_guard<std::mutex> lock(job.mutex);
    ++job.helpersInside;
    return true;
}

void ThreadPool::Withdraw(Job& job)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = std::find(queue.begin(), queue.end(), &job);
    if (it != queue.end()) queue.erase(it);
    queued = int(queue.size());
}

void ThreadPool::Work()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (queue.empty() && !stopping) {
            lock.unlock();
            SpinUntil([this] { return queued.load() > 0; });
            lock.lock();
        }
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (stopping) return;
        Job& job = *queue.front();
        Join(job);
        lock.unlock();
        const int outerLimit = threadLimit;
        threadLimit = job.threads;
        while (job.RunOne()) {
        }
        threadLimit = outerLimit;
        {
            // Notify while holding the job's mutex: once it is released the
            // caller may return and the job is gone.
            std::lock_guard<std::mutex> jobLock(job.mutex);
            --job.helpersInside;
            ++job.events;
            job.changed.notify_all();
        }
        lock.lock();
    }
}

void ThreadPool::Run(int chunks, int threads, const std::function<void(int)>& body,
                     const std::function<void(int)>& afterChunk)
{
    if (chunks <= 0) return;
    const int use = std::min(ThreadsFor(threads), chunks);
    if (use <= 1) {
        for (int c = 0; c < chunks; ++c) {
            body(c);
            if (afterChunk) afterChunk(c);
        }
        return;
    }

    Job job;
    job.body = &body;
    job.chunks = chunks;
    job.helpersWanted = use - 1;
    job.threads = use;
    job.done.assign(std::size_t(chunks), 0);
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(&job);
        queued = int(queue.size());
    }
    wake.notify_all();

    int reported = 0;
    // Reports every chunk that completes the finished prefix; the job's mutex
    // is held on entry and on return, but not while afterChunk runs.
    auto reportReady = [&](std::unique_lock<std::mutex>& lock) {
        while (!job.stop && reported < chunks && job.done[std::size_t(reported)]) {
            const int c = reported++;
            if (!afterChunk) continue;
            lock.unlock();
            try {
                afterChunk(c);
            } catch (...) {
                job.Fail(std::current_exception());
            }
            lock.lock();
        }
    };

    while (job.RunOne()) {
        std::unique_lock<std::mutex> lock(job.mutex);
        reportReady(lock);
    }
    Withdraw(job);
    std::unique_lock<std::mutex> lock(job.mutex);
    for (;;) {
        reportReady(lock);
        if (job.helpersInside == 0) break;
        const int seen = job.events;
        lock.unlock();
        SpinUntil([&] { return job.events.load() != seen; });
        lock.lock();
        job.changed.wait(lock, [&] { return job.events.load() != seen; });
    }
    reportReady(lock);
    if (job.error) std::rethrow_exception(job.error);
}

ThreadLimit::ThreadLimit(int threads) : previous(threadLimit)
{
    threadLimit = std::max(threads, 1);
}

ThreadLimit::~ThreadLimit() { threadLimit = previous; }

void ParallelRows(int rows, int rowLength, const std::function<void(int, int)>& body, int threads)
{
    // About this many samples make a piece worth handing to another thread.
    constexpr int kSamplesPerPiece = 1 << 15;
    ParallelFor(rows, std::max(1, kSamplesPerPiece / std::max(rowLength, 1)), body, threads);
}

void ParallelFor(int count, int grain, const std::function<void(int, int)>& body, int threads)
{
    if (count <= 0) return;
    ThreadPool& pool = ThreadPool::Shared();
    const std::int64_t pieces = (std::int64_t(count) + std::max(grain, 1) - 1) / std::max(grain, 1);
    // A few chunks per thread even out uneven rows and a busy core.
    const int chunks = int(std::min<std::int64_t>(pieces, 4 * pool.ThreadsFor(threads)));
    pool.Run(chunks, threads, [&](int c) {
        const int begin = int(std::int64_t(count) * c / chunks);
        const int end = int(std::int64_t(count) * (c + 1) / chunks);
        body(begin, end);
    });
}
