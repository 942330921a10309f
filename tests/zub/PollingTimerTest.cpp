// Tests of the polling timer and the process's millisecond clock.
#include "zub/PollingTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

using Zub::CPollingTimer;
using namespace std::chrono_literals;

namespace {

// Polls until the timer expires, at most limitMs; returns the milliseconds waited.
std::uint64_t waitForExpiry(const CPollingTimer& timer, std::uint64_t limitMs = 5000)
{
    const std::uint64_t start = CPollingTimer::getMilliSec();
    while (!timer.isExpired() && CPollingTimer::getMilliSec() - start < limitMs)
        std::this_thread::sleep_for(1ms);
    return CPollingTimer::getMilliSec() - start;
}

} // namespace

TEST(PollingTimerTest, ExpiresAfterItsPeriod)
{
    const std::uint64_t before = CPollingTimer::getMilliSec();
    CPollingTimer timer(100);
    EXPECT_FALSE(timer.isExpired());
    EXPECT_LE(timer.msecsToExpiration(), 100u);
    EXPECT_GE(timer.getExpirationTime(), before + 100);
    EXPECT_EQ(timer.period(), 100u);

    waitForExpiry(timer);
    EXPECT_TRUE(timer.isExpired());
    EXPECT_EQ(timer.msecsToExpiration(), 0u);
    EXPECT_GE(CPollingTimer::getMilliSec() - before, 100u);
}

TEST(PollingTimerTest, DefaultTimerIsExpiredAtOnce)
{
    CPollingTimer timer;
    EXPECT_TRUE(timer.isExpired());
    EXPECT_EQ(timer.msecsToExpiration(), 0u);
    EXPECT_EQ(timer.period(), 0u);
}

TEST(PollingTimerTest, RestartGivesOneMorePeriod)
{
    CPollingTimer timer(20);
    waitForExpiry(timer);
    ASSERT_TRUE(timer.isExpired());
    const std::uint64_t before = CPollingTimer::getMilliSec();
    timer.restart();
    const std::uint64_t after = CPollingTimer::getMilliSec();
    EXPECT_GE(timer.getExpirationTime(), before + 20);
    EXPECT_LE(timer.getExpirationTime(), after + 20);
    // Read the elapsed time before the clock: the two sides of one check are
    // evaluated in no fixed order.
    const std::uint64_t elapsed = timer.elapsed();
    EXPECT_LE(elapsed, CPollingTimer::getMilliSec() - before);
    waitForExpiry(timer);
    EXPECT_TRUE(timer.isExpired());
    EXPECT_GE(CPollingTimer::getMilliSec(), before + 20);
    EXPECT_GE(timer.elapsed(), 20u);
}

TEST(PollingTimerTest, SetPeriodKeepsTheExpiration)
{
    CPollingTimer timer(1000);
    const std::uint64_t expiration = timer.getExpirationTime();
    timer.setPeriod(10);
    EXPECT_EQ(timer.getExpirationTime(), expiration);
    EXPECT_EQ(timer.period(), 10u);
    EXPECT_FALSE(timer.isExpired());

    const std::uint64_t before = CPollingTimer::getMilliSec();
    timer.setTimeStamp(50);
    EXPECT_GE(timer.getExpirationTime(), before + 50);
    EXPECT_LE(timer.getExpirationTime(), CPollingTimer::getMilliSec() + 50);
    EXPECT_EQ(timer.period(), 50u);
}

TEST(PollingTimerTest, DeadlinesFromExplicitTimeStamps)
{
    const std::uint64_t now = CPollingTimer::getMilliSec();
    CPollingTimer timer(30);

    timer.restartFrom(now + 5000);   // stamp in the future: not expired, nothing elapsed
    EXPECT_EQ(timer.getExpirationTime(), now + 5030);
    EXPECT_FALSE(timer.isExpired());
    EXPECT_GE(timer.msecsToExpiration(), 4000u);

    timer.setTimeStamp(now, 40);
    EXPECT_EQ(timer.period(), 40u);
    EXPECT_EQ(timer.getExpirationTime(), now + 40);

    timer.setTimeStamp(now, 0);   // a deadline that has come
    EXPECT_TRUE(timer.isExpired());
    EXPECT_EQ(timer.msecsToExpiration(), 0u);
}

TEST(PollingTimerTest, TimeStampsBeyond32BitsAreNotTruncated)
{
    const std::uint64_t now = CPollingTimer::getMilliSec();
    CPollingTimer timer(100);

    // A deadline beyond 2^32 ms from now is far away, not wrapped into the past.
    timer.setTimeStamp(now + (std::uint64_t(1) << 32), 5);
    EXPECT_FALSE(timer.isExpired());
    // Cut to 32 bits it would be a few ms; a loaded machine may take a
    // while between the two clock readings.
    EXPECT_GT(timer.msecsToExpiration(), (std::uint64_t(1) << 32) - 60000);
    EXPECT_EQ(timer.getExpirationTime(), now + (std::uint64_t(1) << 32) + 5);

    // The clock's 64-bit count is used as is.
    const std::uint64_t sinceStart = CPollingTimer::getExpiredTime(0);
    const std::uint64_t after = CPollingTimer::getMilliSec();
    EXPECT_LE(sinceStart, after);
    EXPECT_GE(sinceStart + 1000, after);
}

TEST(PollingTimerTest, ExpiredTimeOfAFutureStampIsZero)
{
    const std::uint64_t now = CPollingTimer::getMilliSec();
    EXPECT_EQ(CPollingTimer::getExpiredTime(now + 10000), 0u);
    EXPECT_GE(CPollingTimer::getExpiredTime(now), 0u);
    EXPECT_LT(CPollingTimer::getExpiredTime(now), 1000u);

    CPollingTimer timer(10);
    timer.restartFrom(now + 10000);   // restart point in the future
    EXPECT_EQ(timer.elapsed(), 0u);
}

TEST(PollingTimerTest, ClockIsMonotonicAcrossThreads)
{
    std::uint64_t last = CPollingTimer::getMilliSec();
    std::thread other([&] {
        for (int i = 0; i < 1000; ++i) {
            const std::uint64_t now = CPollingTimer::getMilliSec();
            EXPECT_GE(now, last);
            last = now;
        }
    });
    other.join();
    EXPECT_GE(CPollingTimer::getMilliSec(), last);
}
