#include "base/ThreadPool.h"

#include "base/CommandCancelled.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The tests run with ONDELLE_THREADS=4 (set by CTest), so the shared pool has
// helpers even on a machine with fewer cores.

TEST(ThreadPool, RunsEveryChunkOnceAndReportsThemInOrderOnTheCaller)
{
    ThreadPool& pool = ThreadPool::Shared();
    const std::thread::id caller = std::this_thread::get_id();
    for (int threads : {1, 2, 3, 0, 99}) {
        for (int chunks : {0, 1, 2, 7, 200}) {
            std::vector<std::atomic<int>> runs(std::size_t(chunks > 0 ? chunks : 1));
            std::vector<int> reported;
            bool reportedElsewhere = false;
            pool.Run(
                chunks, threads, [&](int c) { ++runs[std::size_t(c)]; },
                [&](int c) {
                    // Every chunk up to c is done when c is reported.
                    for (int d = 0; d <= c; ++d) EXPECT_EQ(runs[std::size_t(d)].load(), 1);
                    reported.push_back(c);
                    reportedElsewhere |= std::this_thread::get_id() != caller;
                });
            for (int c = 0; c < chunks; ++c)
                EXPECT_EQ(runs[std::size_t(c)].load(), 1) << threads << " threads, chunk " << c;
            ASSERT_EQ(int(reported.size()), chunks) << threads << " threads";
            for (int c = 0; c < chunks; ++c) EXPECT_EQ(reported[std::size_t(c)], c);
            EXPECT_FALSE(reportedElsewhere);
        }
    }
}

TEST(ThreadPool, LimitsAndCountsOfThreads)
{
    ThreadPool& pool = ThreadPool::Shared();
    const int all = pool.Size();
    if (const char* set = std::getenv("ONDELLE_THREADS")) {
        EXPECT_EQ(all, std::atoi(set));
    }
    EXPECT_EQ(pool.ThreadsFor(0), all);
    EXPECT_EQ(pool.ThreadsFor(2), std::min(2, all));
    EXPECT_EQ(pool.ThreadsFor(50), all);
    {
        const ThreadLimit limit(1);
        EXPECT_EQ(pool.ThreadsFor(0), 1);
        EXPECT_EQ(pool.ThreadsFor(3), std::min(3, all));  // an explicit count is taken as asked
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> elsewhere{0};
        pool.Run(64, 0, [&](int) { elsewhere += std::this_thread::get_id() != caller; });
        EXPECT_EQ(elsewhere.load(), 0);
    }
    EXPECT_EQ(pool.ThreadsFor(0), all);

    ThreadPool single(1), odd(-5);
    EXPECT_EQ(single.Size(), 1);
    EXPECT_EQ(odd.Size(), 1);
}

TEST(ThreadPool, AnExceptionStopsTheCallAndReachesTheCaller)
{
    ThreadPool& pool = ThreadPool::Shared();
    for (int threads : {1, 4}) {
        std::atomic<int> started{0};
        EXPECT_THROW(pool.Run(1000, threads,
                              [&](int c) {
                                  ++started;
                                  if (c == 3) throw std::runtime_error("chunk failed");
                              }),
                     std::runtime_error);
        if (threads == 1) {
            EXPECT_EQ(started.load(), 4);
        }

        // A report that throws (a cancelled progress display) stops it too.
        int reports = 0;
        EXPECT_THROW(pool.Run(
                         1000, threads, [](int) {},
                         [&](int c) {
                             ++reports;
                             if (c == 5) throw std::logic_error("cancelled");
                         }),
                     std::logic_error);
        EXPECT_EQ(reports, 6) << threads;
    }
    // The pool still works afterwards.
    std::atomic<int> sum{0};
    pool.Run(10, 0, [&](int c) { sum += c; });
    EXPECT_EQ(sum.load(), 45);
}

// A cancelled command's progress report throws on the calling thread while
// helpers are busy with other chunks: for every thread count and wherever it
// stops, no chunk is still running when the exception arrives and none starts
// later (their work lives on the caller's stack), nested calls inside the
// chunks unwind too, and the pool serves the next call.
TEST(ThreadPool, AReportThatThrowsLeavesNothingRunning)
{
    ThreadPool& pool = ThreadPool::Shared();
    constexpr int kChunks = 64;
    for (int threads : {1, 2, 3, 0, 99})
        for (int stopAt : {0, kChunks / 2, kChunks - 1})
            for (bool nested : {false, true}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, stop at " +
                             std::to_string(stopAt) + (nested ? ", nested" : ""));
                std::atomic<int> started{0}, inside{0};
                int reports = 0;
                const auto body = [&](int) {
                    ++started;
                    ++inside;
                    if (nested) ParallelFor(200, 1, [](int, int) {});
                    --inside;
                };
                EXPECT_THROW(pool.Run(kChunks, threads, body,
                                      [&](int c) {
                                          ++reports;
                                          if (c == stopAt) throw CommandCancelled();
                                      }),
                             CommandCancelled);
                EXPECT_EQ(inside.load(), 0);
                EXPECT_EQ(reports, stopAt + 1);
                if (pool.ThreadsFor(threads) == 1) {
                    EXPECT_EQ(started.load(), stopAt + 1);
                }
                const int startedThen = started;
                std::atomic<int> sum{0};
                pool.Run(100, threads, [&](int c) { sum += c; });
                EXPECT_EQ(sum.load(), 4950);
                EXPECT_EQ(started.load(), startedThen);
            }
}

// Several front-end threads at once, each of whose chunks calls the pool
// again: every call must finish, with every item counted once.
TEST(ThreadPool, ConcurrentAndNestedCallsFinish)
{
    constexpr int kCallers = 6, kOuter = 20, kInner = 50;
    std::vector<std::atomic<long>> totals(kCallers);
    std::vector<std::thread> callers;
    for (int t = 0; t < kCallers; ++t)
        callers.emplace_back([&, t] {
            ThreadPool::Shared().Run(kOuter, 0, [&](int) {
                ParallelFor(kInner, 1, [&](int begin, int end) {
                    for (int i = begin; i < end; ++i) totals[std::size_t(t)] += i;
                });
            });
        });
    for (std::thread& c : callers) c.join();
    for (int t = 0; t < kCallers; ++t)
        EXPECT_EQ(totals[std::size_t(t)].load(), long(kOuter) * kInner * (kInner - 1) / 2);
}

TEST(ThreadPool, ParallelForCoversTheRangeExactlyOnce)
{
    for (int threads : {1, 2, 0}) {
        for (auto [count, grain] : {std::pair{0, 1}, std::pair{1, 16}, std::pair{1000, 1},
                                    std::pair{1000, 333}, std::pair{5, 0}}) {
            std::vector<std::atomic<int>> seen(std::size_t(count > 0 ? count : 1));
            ParallelFor(
                count, grain,
                [&](int begin, int end) {
                    EXPECT_LT(begin, end);
                    for (int i = begin; i < end; ++i) ++seen[std::size_t(i)];
                },
                threads);
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(seen[std::size_t(i)].load(), 1) << count << "/" << grain << " at " << i;
        }
    }
}
