// The fair recursive mutex: the holder may lock again, and a thread that
// unlocks and locks at once queues behind the threads already waiting.
#include "zub/FairMutex.h"

#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Zub::CFairMutex;

TEST(FairMutexTest, TheHolderLocksAgainAndOthersWaitForTheLastUnlock)
{
    CFairMutex mutex;
    std::atomic<bool> entered{false};
    mutex.lock();
    mutex.lock();
    std::thread other([&] {
        std::lock_guard<CFairMutex> guard(mutex);
        entered = true;
    });
    ASSERT_TRUE(OrxTest::waitFor([&] { return mutex.waiting() == 1; }));
    mutex.unlock();
    EXPECT_FALSE(entered);
    EXPECT_EQ(1u, mutex.waiting());
    mutex.unlock();
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(0u, mutex.waiting());
}

TEST(FairMutexTest, WaitingThreadsGetTheLockInTheOrderTheyAsked)
{
    CFairMutex mutex;
    std::mutex orderMutex;
    std::vector<int> order;
    const auto record = [&](int who) {
        std::lock_guard<std::mutex> lock(orderMutex);
        order.push_back(who);
    };
    mutex.lock();
    std::vector<std::thread> waiters;
    for (int who = 1; who <= 3; ++who) {
        waiters.emplace_back([&, who] {
            std::lock_guard<CFairMutex> guard(mutex);
            record(who);
        });
        // Each one queued before the next starts.
        ASSERT_TRUE(OrxTest::waitFor([&] { return mutex.waiting() == static_cast<unsigned long>(who); }));
    }
    // Unlocking and locking again at once goes behind the three.
    mutex.unlock();
    mutex.lock();
    record(0);
    mutex.unlock();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ((std::vector<int>{1, 2, 3, 0}), order);
}

} // namespace
