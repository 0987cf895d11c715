// Jobs side by side draw one budget: a job waits while others hold what it
// needs, and is refused when its need could never be met.
#include "base/SystemMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

TEST(MemoryBudget, OutsideAJobEveryReservationIsGranted)
{
    EXPECT_TRUE(ReserveJobMemory(UINT64_MAX));
    EXPECT_EQ(JobMemoryTotal(), 0u);
}

TEST(MemoryBudget, AJobHoldsTheMostItAskedForUntilItEnds)
{
    MemoryBudget budget(100);
    {
        const JobMemory job(budget);
        EXPECT_EQ(JobMemoryTotal(), 100u);
        EXPECT_FALSE(ReserveJobMemory(101));
        EXPECT_TRUE(ReserveJobMemory(60));
        // The same file checked again, or a smaller one, costs nothing more.
        EXPECT_TRUE(ReserveJobMemory(60));
        EXPECT_TRUE(ReserveJobMemory(20));
        EXPECT_TRUE(ReserveJobMemory(100));
    }
    // Given back: a new job may take all of it at once.
    const JobMemory next(budget);
    EXPECT_TRUE(ReserveJobMemory(100));
}

// Job A holds 60 of 100; job B, asking 60, may only go on once A has ended.
TEST(MemoryBudget, AJobWaitsWhileOthersHoldWhatItNeeds)
{
    MemoryBudget budget(100);
    std::atomic<bool> aEnded{false};
    std::promise<void> aHolds;
    std::thread a([&] {
        const JobMemory job(budget);
        ASSERT_TRUE(ReserveJobMemory(60));
        aHolds.set_value();
        // Long enough for B to be waiting, in the usual case; B's check
        // below holds however the two threads are scheduled.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        aEnded = true;
    });
    aHolds.get_future().wait();
    {
        const JobMemory job(budget);
        EXPECT_TRUE(ReserveJobMemory(60));
        EXPECT_TRUE(aEnded);
    }
    a.join();
}

// A holds 60 and waits for 20 more while B holds 30: B, asking 50 more,
// could only wait for A, which waits for B. B is refused, and A goes on
// once B's job has ended.
TEST(MemoryBudget, JobsThatWouldWaitForEachOtherAreRefusedInstead)
{
    MemoryBudget budget(100);
    std::promise<void> aHolds, bHolds;
    std::atomic<bool> bEnded{false};
    std::thread a([&] {
        const JobMemory job(budget);
        ASSERT_TRUE(ReserveJobMemory(60));
        aHolds.set_value();
        bHolds.get_future().wait();
        EXPECT_TRUE(ReserveJobMemory(80));
        EXPECT_TRUE(bEnded);
    });
    {
        const JobMemory job(budget);
        aHolds.get_future().wait();
        ASSERT_TRUE(ReserveJobMemory(30));
        bHolds.set_value();
        // Until A waits, B itself may wait for A to end: either way B is
        // refused, because A can only end after B.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(ReserveJobMemory(80));
        bEnded = true;
    }
    a.join();
}

}  // namespace
