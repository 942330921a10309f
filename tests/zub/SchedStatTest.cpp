/*
 * Checks the verdict on scheduler waits with fixed figures, then the reading of real ones. The
 * verdict rests on the growth between two snapshots, wait divided by runs, so long totals alone
 * prove nothing.
 */
#include "zub/SchedStat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(SchedStat, AverageWaitPerRunDecidesTheVerdict)
{
    struct CCase
    {
        const char* what;
        Zub::CSchedStat before;
        Zub::CSchedStat after;
        bool waitedLong;
    };
    // Each snapshot is the wait in nanoseconds, then the runs. The first case waits 300000 ns over
    // 100 runs, 3000 each and under the limit; the second 100000 over 2, 50000 each.
    const CCase cases[] = {
        {"short waits between many runs", {1000, 10}, {1000 + 100 * 3000, 110}, false},
        {"long waits between runs", {0, 5}, {2 * 50000, 7}, true},
        {"exactly the limit is not long", {0, 0}, {4 * 10000, 4}, false},
        {"no run in between gives no verdict", {0, 9}, {1000000, 9}, false},
        {"figures that went back give no verdict", {500000, 3}, {100, 8}, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.waitedLong, Zub::waitedLongPerRun(c.before, c.after, 10000.0));
    }
}

// The figures are the calling thread's own: each sleep ends in a new run,
// and the time waited to run never goes back.
TEST(SchedStat, OwnFiguresCountTheRunsOfTheCallingThread)
{
    Zub::CSchedStat before;
    if (!Zub::readOwnSchedStat(before))
        GTEST_SKIP() << "this system keeps no scheduler statistics";
    for (int i = 0; i < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Zub::CSchedStat after;
    ASSERT_TRUE(Zub::readOwnSchedStat(after));
    EXPECT_GE(after.runs, before.runs + 5);
    EXPECT_GE(after.runDelayNs, before.runDelayNs);

    // A new thread has hardly run, so figures shared by the whole process would fail here.
    Zub::CSchedStat fresh;
    std::thread other([&] { ASSERT_TRUE(Zub::readOwnSchedStat(fresh)); });
    other.join();
    EXPECT_LT(fresh.runs, after.runs);
}

} // namespace
