// The bounded blocking queue: capacity, order, time-outs and many waiters.
#include "zub/BoundedQueue.h"

#include "tests/support/WaitFor.h"
#include "zub/SpinWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include <sched.h>

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds elapsedSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// Generous: long enough never to expire on a loaded machine when the other
// side is about to act.
constexpr std::uint32_t kLongWaitMs = 20000;

TEST(BoundedQueue, FullQueueRefusesAtOnceAndAcceptsAfterATake)
{
    Zub::CBoundedQueue<int> queue(64);
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(queue.store(i, 0)) << i;
    const auto start = Clock::now();
    EXPECT_FALSE(queue.store(64, 0));
    EXPECT_LT(elapsedSince(start).count(), 1000);
    EXPECT_EQ(queue.count(), 64u);

    int item = -1;
    ASSERT_TRUE(queue.take(item, 0));
    EXPECT_EQ(item, 0);
    EXPECT_TRUE(queue.store(64, 0));
    EXPECT_FALSE(queue.store(65, 0));
}

TEST(BoundedQueue, KeepsOrderAcrossTheWrapOfTheRing)
{
    Zub::CBoundedQueue<int> queue(5);
    int next = 0;
    int expected = 0;
    // Varying fill levels so the indices wrap several times at different places.
    for (int round = 0; round < 20; ++round) {
        const int toStore = 1 + round % 5;
        for (int i = 0; i < toStore && queue.count() < 5; ++i)
            ASSERT_TRUE(queue.store(next++, 0));
        const int toTake = 1 + (round * 3) % 4;
        for (int i = 0; i < toTake && queue.count() > 0; ++i) {
            int item = -1;
            ASSERT_TRUE(queue.take(item, 0));
            ASSERT_EQ(item, expected++);
        }
    }
    int item = -1;
    while (queue.take(item, 0))
        ASSERT_EQ(item, expected++);
    EXPECT_EQ(expected, next);
    EXPECT_GT(next, 10);
}

TEST(BoundedQueue, EmptyTakeLeavesTheVariableUnchanged)
{
    Zub::CBoundedQueue<int> queue(4);
    int item = 42;
    EXPECT_FALSE(queue.take(item, 0));
    EXPECT_EQ(item, 42);

    const auto start = Clock::now();
    EXPECT_FALSE(queue.take(item, 100));
    EXPECT_GE(elapsedSince(start).count(), 95);
    EXPECT_EQ(item, 42);
}

TEST(BoundedQueue, FullStoreTimesOutWithoutStoring)
{
    Zub::CBoundedQueue<int> queue(2);
    ASSERT_TRUE(queue.store(1, 0));
    ASSERT_TRUE(queue.store(2, 0));
    const auto start = Clock::now();
    EXPECT_FALSE(queue.store(3, 100));
    EXPECT_GE(elapsedSince(start).count(), 95);
    int item = 0;
    ASSERT_TRUE(queue.take(item, 0));
    EXPECT_EQ(item, 1);
    ASSERT_TRUE(queue.take(item, 0));
    EXPECT_EQ(item, 2);
    EXPECT_FALSE(queue.take(item, 0));
}

TEST(BoundedQueue, WaitingTakeReturnsAsSoonAsAnItemArrives)
{
    Zub::CBoundedQueue<int> queue(4);
    std::thread producer([&queue] { queue.store(7, 0); });
    int item = 0;
    EXPECT_TRUE(queue.take(item, kLongWaitMs));
    EXPECT_EQ(item, 7);
    producer.join();
}

TEST(BoundedQueue, WaitingStoreReturnsAsSoonAsAnEntryIsFreed)
{
    Zub::CBoundedQueue<int> queue(1);
    ASSERT_TRUE(queue.store(1, 0));
    std::thread consumer([&queue] {
        int item = 0;
        queue.take(item, kLongWaitMs);
    });
    EXPECT_TRUE(queue.store(2, kLongWaitMs));
    consumer.join();
    int item = 0;
    ASSERT_TRUE(queue.take(item, 0));
    EXPECT_EQ(item, 2);
}

// Several consumers wait on an empty queue and a burst of items arrives: each
// of them must be woken, not only the one that saw the queue empty.
TEST(BoundedQueue, EveryWaitingConsumerIsServedByABurst)
{
    constexpr int kConsumers = 4;
    Zub::CBoundedQueue<int> queue(16);
    std::atomic<int> served{0};
    std::vector<std::thread> consumers;
    for (int i = 0; i < kConsumers; ++i) {
        consumers.emplace_back([&] {
            int item = 0;
            if (queue.take(item, kLongWaitMs))
                ++served;
        });
    }
    // Give them time to block; the outcome must be the same if they have not.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = Clock::now();
    for (int i = 0; i < kConsumers; ++i)
        ASSERT_TRUE(queue.store(i, 0));
    for (auto& t : consumers)
        t.join();
    EXPECT_EQ(served.load(), kConsumers);
    EXPECT_LT(elapsedSince(start).count(), static_cast<long>(kLongWaitMs) / 2);
}

TEST(BoundedQueue, EveryWaitingProducerIsServedByABurstOfTakes)
{
    constexpr int kProducers = 4;
    Zub::CBoundedQueue<int> queue(kProducers);
    for (int i = 0; i < kProducers; ++i)
        ASSERT_TRUE(queue.store(-1, 0));
    std::atomic<int> stored{0};
    std::vector<std::thread> producers;
    for (int i = 0; i < kProducers; ++i) {
        producers.emplace_back([&, i] {
            if (queue.store(i, kLongWaitMs))
                ++stored;
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = Clock::now();
    int item = 0;
    for (int i = 0; i < kProducers; ++i) {
        ASSERT_TRUE(queue.take(item, 0));
        EXPECT_EQ(item, -1);
    }
    for (auto& t : producers)
        t.join();
    EXPECT_EQ(stored.load(), kProducers);
    EXPECT_LT(elapsedSince(start).count(), static_cast<long>(kLongWaitMs) / 2);
    std::vector<int> items;
    while (queue.take(item, 0))
        items.push_back(item);
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<int>{0, 1, 2, 3}));
}

// A consumer woken for an item that another thread took first sleeps again
// and is woken by the next item, not by its deadline: a notification on
// its way is not counted twice.
TEST(BoundedQueue, AConsumerWhoseItemWasTakenFirstIsWokenByTheNext)
{
    for (int round = 0; round < 200; ++round) {
        Zub::CBoundedQueue<int> queue(4);
        std::atomic<bool> got{false};
        std::thread consumer([&] {
            int item = 0;
            got = queue.take(item, kLongWaitMs);
        });
        // Often the consumer is asleep by now; the outcome must be the same
        // if it is not.
        std::this_thread::yield();
        const auto start = Clock::now();
        int item = 0;
        ASSERT_TRUE(queue.store(1, 0));
        const bool tookBack = queue.take(item, 0);
        if (tookBack) {
            ASSERT_TRUE(queue.store(2, 0));
        }
        consumer.join();
        ASSERT_TRUE(got.load());
        ASSERT_LT(elapsedSince(start).count(), static_cast<long>(kLongWaitMs) / 2);
        EXPECT_EQ(0u, queue.count());
    }
}

// Also with consumers that look for the next item before they sleep, and
// producers that say an item is coming.
TEST(BoundedQueue, ManyProducersAndConsumersLoseAndDuplicateNothing)
{
    for (const std::uint32_t spinUs : {0u, Zub::SpinWait::HAND_OFF_SPIN_US}) {
        SCOPED_TRACE(spinUs);
        constexpr int kProducers = 4;
        constexpr int kConsumers = 4;
        constexpr int kPerProducer = 2000;
        Zub::CBoundedQueue<int> queue(8);
        queue.spinBeforeSleeping(spinUs);
        std::vector<std::vector<int>> received(kConsumers);
        std::vector<std::thread> threads;
        for (int p = 0; p < kProducers; ++p) {
            threads.emplace_back([&, p] {
                for (int i = 0; i < kPerProducer; ++i) {
                    if (i % 64 == 0)
                        queue.expectItem();
                    ASSERT_TRUE(queue.store(p * kPerProducer + i, kLongWaitMs));
                }
            });
        }
        for (int c = 0; c < kConsumers; ++c) {
            threads.emplace_back([&, c] {
                int taken = 0;
                while (taken < kPerProducer * kProducers / kConsumers) {
                    int items[3];
                    const std::uint32_t n =
                        c % 2 == 0 ? queue.takeSome(items, std::min(3, kPerProducer * kProducers / kConsumers - taken),
                                                    kLongWaitMs)
                                   : static_cast<std::uint32_t>(queue.take(items[0], kLongWaitMs));
                    ASSERT_GT(n, 0u);
                    received[c].insert(received[c].end(), items, items + n);
                    taken += static_cast<int>(n);
                }
            });
        }
        for (auto& t : threads)
            t.join();

        std::vector<int> all;
        for (const auto& r : received) {
            // Items of one producer leave in the order they were stored.
            std::vector<int> last(kProducers, -1);
            for (int item : r) {
                EXPECT_GT(item, last[item / kPerProducer]);
                last[item / kPerProducer] = item;
            }
            all.insert(all.end(), r.begin(), r.end());
        }
        std::sort(all.begin(), all.end());
        ASSERT_EQ(all.size(), static_cast<size_t>(kProducers * kPerProducer));
        for (int i = 0; i < kProducers * kPerProducer; ++i)
            ASSERT_EQ(all[i], i);
    }
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// A consumer that had items in quick succession, or was told one is coming,
// looks for the next one only briefly: waiting on for nothing, it sleeps
// (a look that lasted the whole wait would cost about the wait in CPU).
TEST(BoundedQueue, ASpinningConsumerWaitingForNothingSleeps)
{
    Zub::CBoundedQueue<int> queue(64);
    queue.spinBeforeSleeping(Zub::SpinWait::HAND_OFF_SPIN_US);
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(queue.store(i, 0));
    double cpuMs = 0;
    std::uint32_t late = 99;
    std::thread consumer([&] {
        int items[64];
        ASSERT_EQ(32u, queue.takeSome(items, 64, kLongWaitMs));
        queue.expectItem();
        const double before = threadCpuMs();
        late = queue.takeSome(items, 64, 400);
        cpuMs = threadCpuMs() - before;
    });
    consumer.join();
    EXPECT_EQ(0u, late);
    EXPECT_LT(cpuMs, 400.0 / 3);
}

// A stop request reaches a consumer that is still looking for the next item
// after a quick hand-off, as it reaches one that sleeps.
TEST(BoundedQueue, AStopEndsTheWaitThatFollowsAQuickHandOff)
{
    Zub::CBoundedQueue<int> queue(64);
    queue.spinBeforeSleeping(Zub::SpinWait::HAND_OFF_SPIN_US);
    std::atomic<bool> stop{false};
    std::atomic<bool> tookFirst{false};
    std::atomic<std::uint32_t> second{99};
    const auto start = Clock::now();
    std::thread consumer([&] {
        int items[4];
        queue.takeSome(items, 4, kLongWaitMs);
        tookFirst = true;
        second = queue.takeSomeUnless(items, 4, kLongWaitMs, [&] { return stop.load(); });
    });
    ASSERT_TRUE(queue.store(1, 0));
    ASSERT_TRUE(OrxTest::waitFor([&] { return tookFirst.load(); }));
    stop = true;
    queue.wakeWaitingConsumers();
    consumer.join();
    EXPECT_EQ(0u, second.load());
    EXPECT_LT(elapsedSince(start).count(), kLongWaitMs / 2);
}

// Spinning is for processes that may run on several processors: a thread
// bound to one never spins, whatever the queue allows.
TEST(SpinWait, AThreadBoundToOneProcessorDoesNotSpin)
{
    cpu_set_t inherited;
    CPU_ZERO(&inherited);
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(inherited), &inherited));
    bool bound = true;
    std::thread one([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(sched_getcpu(), &set);
        ASSERT_EQ(0, sched_setaffinity(0, sizeof(set), &set));
        bound = Zub::SpinWait::mayRunInParallel();
    });
    one.join();
    EXPECT_FALSE(bound);
    bool several = false;
    std::thread any([&] { several = Zub::SpinWait::mayRunInParallel(); });
    any.join();
    EXPECT_EQ(CPU_COUNT(&inherited) >= 2, several);
}

TEST(BoundedQueue, SharedItemsAreReleasedWhenTakenOrWithTheQueue)
{
    auto object = std::make_shared<int>(5);
    {
        Zub::CBoundedQueue<std::shared_ptr<int>> queue(4);
        ASSERT_TRUE(queue.store(object, 0));
        EXPECT_EQ(object.use_count(), 2);
        std::shared_ptr<int> taken;
        ASSERT_TRUE(queue.take(taken, 0));
        EXPECT_EQ(taken, object);
        taken.reset();
        // The ring holds no copy of a taken item.
        EXPECT_EQ(object.use_count(), 1);

        ASSERT_TRUE(queue.store(object, 0));
        EXPECT_EQ(object.use_count(), 2);
    }
    EXPECT_EQ(object.use_count(), 1);
}

TEST(BoundedQueue, ZeroCapacityNeverAccepts)
{
    Zub::CBoundedQueue<int> queue(0);
    EXPECT_FALSE(queue.store(1, 0));
    EXPECT_FALSE(queue.store(1, 10));
    int item = 3;
    EXPECT_FALSE(queue.take(item, 0));
    EXPECT_EQ(item, 3);
}

TEST(BoundedQueue, BatchesKeepOrderAndStopAtTheCapacity)
{
    Zub::CBoundedQueue<int> queue(5);
    const int items[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(3u, queue.storeSome(items, 3, 0));
    // Two entries left: the rest stays out after the (zero) wait.
    EXPECT_EQ(2u, queue.storeSome(items + 3, 5, 0));
    int out[8] = {};
    EXPECT_EQ(4u, queue.takeSome(out, 4, 0));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), std::vector<int>(out, out + 4));
    // Wraps around the ring.
    EXPECT_EQ(3u, queue.storeSome(items + 5, 3, 0));
    EXPECT_EQ(4u, queue.takeSome(out, 8, 0));
    EXPECT_EQ((std::vector<int>{5, 6, 7, 8}), std::vector<int>(out, out + 4));
    EXPECT_EQ(0u, queue.takeSome(out, 8, 0));
    EXPECT_EQ(0u, queue.takeSome(out, 0, 0));
}

TEST(BoundedQueue, BatchTakeWaitsForTheFirstItemOnly)
{
    Zub::CBoundedQueue<int> queue(4);
    int out[4] = {};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0u, queue.takeSome(out, 4, 30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

    std::thread producer([&] {
        const int two[2] = {10, 11};
        queue.storeSome(two, 2, 5000);
    });
    std::uint32_t taken = 0;
    while (taken < 2) {
        const std::uint32_t n = queue.takeSome(out + taken, 4 - taken, 5000);
        ASSERT_GT(n, 0u);
        taken += n;
    }
    producer.join();
    EXPECT_EQ(10, out[0]);
    EXPECT_EQ(11, out[1]);
}

TEST(BoundedQueue, BatchStoreWaitsForRoomUntilItsDeadline)
{
    Zub::CBoundedQueue<int> queue(2);
    const int items[4] = {1, 2, 3, 4};
    ASSERT_EQ(2u, queue.storeSome(items, 2, 0));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0u, queue.storeSome(items + 2, 2, 30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

    std::thread consumer([&] {
        int out[4];
        std::uint32_t taken = 0;
        while (taken < 4)
            taken += queue.takeSome(out, 4, 5000);
    });
    // Both stored once the consumer frees entries, well within the wait.
    EXPECT_EQ(2u, queue.storeSome(items + 2, 2, 5000));
    consumer.join();
    EXPECT_EQ(0u, queue.count());
}

TEST(BoundedQueue, ZeroCapacityRefusesBatches)
{
    Zub::CBoundedQueue<int> queue(0);
    const int item = 1;
    EXPECT_EQ(0u, queue.storeSome(&item, 1, 10));
    EXPECT_FALSE(queue.storeUsingReserve(item));
}

// Items stored beyond the capacity, without waiting: first into the reserve,
// then into the spill list. Plain producers still see the queue full; the
// order of all items is kept, also through takes, removals and the wrap of
// the ring.
TEST(BoundedQueue, ItemsBeyondTheCapacityKeepTheirOrder)
{
    Zub::CBoundedQueue<int> queue(3, 2);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(queue.store(i, 0));
    EXPECT_FALSE(queue.store(99, 0));
    const int batch[2] = {98, 99};
    EXPECT_EQ(0u, queue.storeSome(batch, 2, 0));
    for (int i = 3; i < 9; ++i)
        ASSERT_TRUE(queue.storeUsingReserve(i));
    EXPECT_EQ(9u, queue.count());

    // One taken: still above the capacity, plain stores stay refused.
    int item = -1;
    ASSERT_TRUE(queue.take(item, 0));
    EXPECT_EQ(0, item);
    EXPECT_FALSE(queue.store(99, 0));
    ASSERT_TRUE(queue.storeUsingReserve(9));

    // Odd items removed from ring and spill alike.
    EXPECT_EQ(5u, queue.removeIf([](const int& i) { return i % 2 == 1; }));
    ASSERT_TRUE(queue.storeUsingReserve(10));
    int out[16] = {};
    ASSERT_EQ(5u, queue.takeSome(out, 16, 0));
    EXPECT_EQ((std::vector<int>{2, 4, 6, 8, 10}), std::vector<int>(out, out + 5));

    // Below the capacity again, plain stores go on after the rest.
    ASSERT_TRUE(queue.store(11, 0));
    ASSERT_TRUE(queue.storeUsingReserve(12));
    ASSERT_EQ(2u, queue.takeSome(out, 16, 0));
    EXPECT_EQ((std::vector<int>{11, 12}), std::vector<int>(out, out + 2));
    EXPECT_EQ(0u, queue.count());
}

// A consumer waiting on an empty queue is woken by an item stored beyond
// the capacity's accounting like any other, and a producer waiting for the
// capacity gets in once the items beyond it are taken.
TEST(BoundedQueue, ProducersAtTheCapacityWaitForTheItemsBeyondIt)
{
    Zub::CBoundedQueue<int> queue(1, 1);
    ASSERT_TRUE(queue.store(0, 0));
    ASSERT_TRUE(queue.storeUsingReserve(1));
    ASSERT_TRUE(queue.storeUsingReserve(2));
    std::atomic<bool> stored{false};
    std::thread plain([&] { stored = queue.store(3, kLongWaitMs); });
    std::vector<int> taken;
    int item = -1;
    while (taken.size() < 4) {
        ASSERT_TRUE(queue.take(item, kLongWaitMs));
        taken.push_back(item);
    }
    plain.join();
    EXPECT_TRUE(stored);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), taken);
}

// A batch store waiting for room gives up once its reason to wait is gone,
// long before its deadline, keeping what it stored.
TEST(BoundedQueue, AWaitingBatchStoreGivesUpWhenAbandoned)
{
    Zub::CBoundedQueue<int> queue(2);
    const int items[4] = {1, 2, 3, 4};
    std::atomic<bool> abandoned{false};
    std::atomic<std::uint32_t> stored{99};
    const auto start = Clock::now();
    std::thread producer([&] { stored = queue.storeSomeUnless(items, 4, kLongWaitMs, [&] { return abandoned.load(); }); });
    ASSERT_TRUE(OrxTest::waitFor([&] { return queue.count() == 2; }));
    abandoned = true;
    queue.wakeWaitingProducers();
    producer.join();
    EXPECT_LT(elapsedSince(start).count(), kLongWaitMs / 2);
    EXPECT_EQ(2u, stored.load());
    EXPECT_EQ(2u, queue.count());
}

// The consumer may destroy the queue as soon as it has taken the item, while
// the producer that stored it is still waking it (ASan and TSan watch).
TEST(BoundedQueue, DestroyedByItsConsumerRightAfterTheTake)
{
    for (int round = 0; round < 300; ++round) {
        auto* queue = new Zub::CBoundedQueue<int>(4);
        std::thread producer([queue] { queue->store(1, kLongWaitMs); });
        int item = 0;
        ASSERT_TRUE(queue->take(item, kLongWaitMs));
        delete queue;
        producer.join();
    }
}

} // namespace
