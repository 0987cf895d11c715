// A small set of worker threads, made once and shared by all wide work
// (transform passes, per-pixel maps, histograms).
//
// Work is cut into chunks that are numbered in advance. The calling thread
// always takes chunks itself, and idle workers join in; so a call never waits
// for a worker that is busy elsewhere, several threads may call at once, and a
// chunk may itself call the pool without any risk of deadlock. How the chunks
// are shared out never changes what each one computes: results are the same
// for every number of threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ThreadPool {
public:
    // A pool that lets a call use up to `threads` threads, the caller among
    // them (so threads − 1 workers). threads < 1 counts as 1.
    explicit ThreadPool(int threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The program's pool, made on first use with one thread per core. The
    // environment variable ONDELLE_THREADS (a whole number from 1 to 256),
    // when set, gives the count instead.
    static ThreadPool& Shared();

    // Most threads one call can use.
    int Size() const { return int(workers.size()) + 1; }

    // The threads a call asking for `threads` gets: 0 asks for the calling
    // thread's limit (see ThreadLimit), at most Size().
    int ThreadsFor(int threads) const;

    // Runs body(c) once for every chunk c in [0, chunks) on up to `threads`
    // threads (as ThreadsFor), and returns when all are done. afterChunk, when
    // set, is called on the calling thread with c = 0, 1, … in order, each
    // time once chunks 0 … c are all complete. The first exception thrown by
    // body or afterChunk stops the chunks not yet started and is rethrown here
    // once no thread works for this call any more.
    void Run(int chunks, int threads, const std::function<void(int)>& body,
             const std::function<void(int)>& afterChunk = {});

    struct Job;

private:
    void Work();
    bool Join(Job& job);
    void Withdraw(Job& job);

    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job*> queue;      // calls that still want helpers, oldest first
    std::atomic<int> queued{0};  // queue's length, for idle workers watching it
    bool stopping = false;
};

// While one lives, calls made on this thread that ask for "all cores" (0)
// use at most `threads` threads. Lets a front end that already runs several
// jobs side by side keep each to fewer cores, and tests compare one thread
// with many.
class ThreadLimit {
public:
    explicit ThreadLimit(int threads);
    ~ThreadLimit();
    ThreadLimit(const ThreadLimit&) = delete;
    ThreadLimit& operator=(const ThreadLimit&) = delete;

private:
    int previous;
};

// Splits [0, count) into ranges of at least `grain` items and calls
// body(begin, end) for each on the shared pool (threads as in Run). Every
// item is visited exactly once; the ranges depend on the thread count, so a
// body must give the same result however its items are grouped.
void ParallelFor(int count, int grain, const std::function<void(int begin, int end)>& body,
                 int threads = 0);

// ParallelFor over the rows of a picture whose rows hold rowLength samples,
// in pieces large enough to be worth a thread.
void ParallelRows(int rows, int rowLength, const std::function<void(int begin, int end)>& body,
                  int threads = 0);
