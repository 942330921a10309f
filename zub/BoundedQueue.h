// Fixed-capacity first-in-first-out ring through which threads hand entries to
// each other. Every operation takes a wait time in milliseconds, so one ring
// serves producers that must never block (wait 0) and consumers that sleep
// until work arrives.
#pragma once

#include "zub/SpinWait.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace Zub {

// T must be default-constructible and copy-assignable. The entries are
// allocated once by the constructor; store and take allocate nothing of
// their own and cost constant time.
template <typename T>
class CBoundedQueue
{
public:
    // A capacity of 0 gives a queue that never accepts an item. The reserve
    // is room beyond the capacity, allocated with it, that only
    // storeUsingReserve fills.
    explicit CBoundedQueue(std::uint32_t capacity, std::uint32_t reserve = 0)
        : m_capacity(capacity)
        , m_ringSize(capacity == 0 ? 1 : capacity + reserve)
        , m_entries(new T[m_ringSize]())
    {
    }

    // A thread that stored or took may still be waking the other side after
    // its call released the lock: the conditions stay until it has.
    ~CBoundedQueue()
    {
        while (m_waking.load(std::memory_order_acquire) != 0)
            std::this_thread::yield();
    }

    CBoundedQueue(const CBoundedQueue&) = delete;
    CBoundedQueue& operator=(const CBoundedQueue&) = delete;

    // Copies item into the queue. Waits up to waitMs for a free entry (the
    // deadline is fixed when the call begins); false when the queue stayed
    // full, and then nothing is stored.
    bool store(const T& item, std::uint32_t waitMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!waitUntil(lock, m_notFull, m_producers, waitMs, [this] { return hasRoom(); }))
            return false;
        pushLocked(item);
        wakeUnlocked(lock, m_notEmpty, m_consumers, 1);
        return true;
    }

    // Stores item at once, never waiting: into the reserve beyond the
    // capacity when the queue is full, and beyond the reserve into a spill
    // list that grows as needed (the only case in which the queue allocates).
    // For a producer that must not wait for a full queue because its
    // consumer may be waiting for it; its items are bounded by what that
    // producer is given to answer. False only for a queue of capacity 0.
    bool storeUsingReserve(const T& item)
    {
        return storeUsingReserve(&item, 1);
    }

    // The same for count items in order, under one lock.
    bool storeUsingReserve(const T* items, std::uint32_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_capacity == 0)
            return false;
        for (std::uint32_t i = 0; i < count; ++i)
            pushLocked(items[i]);
        wakeUnlocked(lock, m_notEmpty, m_consumers, count);
        return true;
    }

    // Moves the oldest item into item. Waits up to waitMs for one; false when
    // the queue stayed empty, and then item keeps its value.
    bool take(T& item, std::uint32_t waitMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!waitForItemLocked(lock, waitMs, [this] { return m_count > 0; }))
            return false;
        popLocked(item);
        noteTaken();
        wakeUnlocked(lock, m_notFull, m_producers, 1);
        return true;
    }

    // Waits up to waitMs until an item is there, without taking it: for the
    // one consumer of a queue that takes its items under a lock of its own.
    bool waitForItem(std::uint32_t waitMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return waitForItemLocked(lock, waitMs, [this] { return m_count > 0; });
    }

    // Removes every item for which pred holds, keeping the order of the
    // rest; returns how many were removed.
    template <typename Pred>
    std::uint32_t removeIf(Pred pred)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const std::uint32_t before = m_count;
        const std::uint32_t inRing = m_count - static_cast<std::uint32_t>(m_spill.size());
        std::uint32_t kept = 0;
        for (std::uint32_t i = 0; i < inRing; ++i) {
            T& item = m_entries[(m_read + i) % m_ringSize];
            if (pred(static_cast<const T&>(item)))
                continue;
            if (kept != i)
                m_entries[(m_read + kept) % m_ringSize] = std::move(item);
            ++kept;
        }
        for (std::uint32_t i = kept; i < inRing; ++i)
            m_entries[(m_read + i) % m_ringSize] = T();
        m_write = (m_read + kept) % m_ringSize;
        // What the spill keeps fills the ring first, in order.
        std::deque<T> spilled;
        spilled.swap(m_spill);
        for (T& item : spilled) {
            if (pred(static_cast<const T&>(item)))
                continue;
            if (kept < m_ringSize) {
                m_entries[m_write] = std::move(item);
                m_write = (m_write + 1) % m_ringSize;
                ++kept;
            } else {
                m_spill.push_back(std::move(item));
            }
        }
        m_count = kept + static_cast<std::uint32_t>(m_spill.size());
        m_available.store(m_count, std::memory_order_release);
        const std::uint32_t removed = before - m_count;
        wakeUnlocked(lock, m_notFull, m_producers, removed);
        return removed;
    }

    // Copies up to count items in order, waiting up to waitMs (one deadline
    // for the whole call) for room; returns how many were stored. One lock
    // per run of free entries, so a batch costs one hand-off, not count.
    std::uint32_t storeSome(const T* items, std::uint32_t count, std::uint32_t waitMs)
    {
        return storeSomeUnless(items, count, waitMs, [] { return false; });
    }

    // The same, giving up the wait as soon as abandon() holds. abandon is
    // called under the queue's lock; whoever makes it hold calls
    // wakeWaitingProducers afterwards, so a waiting call sees it.
    template <typename Abandon>
    std::uint32_t storeSomeUnless(const T* items, std::uint32_t count, std::uint32_t waitMs, Abandon abandon)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Fixed at the first wait; a call that finds room reads no clock.
        std::chrono::steady_clock::time_point deadline;
        bool waited = false;
        std::uint32_t stored = 0;
        std::uint32_t unannounced = 0; // stored, and no consumer told yet
        while (stored < count) {
            if (!hasRoom()) {
                // The consumers free the room this call waits for: tell
                // them first, keeping the lock.
                wake(m_notEmpty, m_consumers, unannounced);
                unannounced = 0;
                if (waitMs == 0 || abandon())
                    break;
                if (!waited) {
                    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
                    waited = true;
                }
                if (!waitCounted(lock, m_notFull, m_producers, deadline,
                                 [&] { return hasRoom() || abandon(); }) ||
                    !hasRoom())
                    break;
            }
            while (stored < count && hasRoom()) {
                pushLocked(items[stored++]);
                ++unannounced;
            }
        }
        wakeUnlocked(lock, m_notEmpty, m_consumers, unannounced);
        return stored;
    }

    // Moves up to maxItems of the oldest items into items, in order. Waits up
    // to waitMs for the first one; returns how many were taken (0: none came).
    std::uint32_t takeSome(T* items, std::uint32_t maxItems, std::uint32_t waitMs)
    {
        return takeSomeUnless(items, maxItems, waitMs, [] { return false; });
    }

    // The same, giving up the wait as soon as abandon() holds (called under
    // the queue's lock; whoever makes it hold calls wakeWaitingConsumers).
    template <typename Abandon>
    std::uint32_t takeSomeUnless(T* items, std::uint32_t maxItems, std::uint32_t waitMs, Abandon abandon)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (maxItems == 0 || !waitForItemLocked(lock, waitMs, [&] { return m_count > 0 || abandon(); }) ||
            m_count == 0)
            return 0;
        std::uint32_t taken = 0;
        while (taken < maxItems && m_count > 0)
            popLocked(items[taken++]);
        noteTaken();
        wakeUnlocked(lock, m_notFull, m_producers, taken);
        return taken;
    }

    // Wakes every producer waiting for room, to look again at its reason to
    // give up (see storeSomeUnless).
    void wakeWaitingProducers()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_producers.signalled = m_producers.asleep;
        m_notFull.notify_all();
    }

    // The same for consumers (see takeSomeUnless).
    void wakeWaitingConsumers()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_consumers.signalled = m_consumers.asleep;
        m_notEmpty.notify_all();
    }

    // A consumer that finds the queue empty looks for an item for up to
    // microseconds after the last activity before it sleeps, where the
    // process may run on two or more processors: a hand-off that follows
    // closely then needs no wake-up. Activity is an item taken after a wait
    // no longer than that (items come close together), or expectItem. A
    // queue whose items come further apart, or not at all, costs nothing:
    // its consumers sleep at once. 0: never.
    // On one processor a consumer that has just taken items that came close
    // together gives way once before it sleeps instead: asleep, it would be
    // woken by the producer's next item and take the processor from it at
    // once, one item per trip through the scheduler; still runnable, it lets
    // the producer go on and takes a batch when its turn comes. One yield,
    // no loop: it returns at once when no other thread wants the processor.
    // Items further apart are not held up by it. Neither looks nor gives
    // way while the processors are crowded with other work (a yield would
    // hand it a whole time slice).
    void spinBeforeSleeping(std::uint32_t microseconds)
    {
        m_spinTime.store(std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(microseconds)).count(),
                         std::memory_order_relaxed);
    }

    // An item is about to come: a consumer about to wait for an answer
    // looks for it a little while before it sleeps, whatever its last wait.
    void expectItem()
    {
        if (spinningAllowed())
            m_spinUntil.store((Clock::now() + spinTime()).time_since_epoch().count(), std::memory_order_relaxed);
    }

    std::uint32_t capacity() const { return m_capacity; }

    std::uint32_t count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }

private:
    using Clock = SpinWait::Clock;
    using Deadline = Clock::time_point;

    Clock::duration spinTime() const { return Clock::duration(m_spinTime.load(std::memory_order_relaxed)); }
    bool spinningAllowed() const
    {
        return m_spinTime.load(std::memory_order_relaxed) != 0 && SpinWait::mayRunInParallel();
    }

    // While other work holds the processors, this queue's consumers sleep
    // at once for a while: every yield would hand that work a time slice.
    bool crowded(Deadline now) const
    {
        return now < Deadline(Clock::duration(m_calmAgain.load(std::memory_order_relaxed))) ||
               SpinWait::waitsForProcessor(now);
    }
    void noteCrowded()
    {
        m_calmAgain.store((Clock::now() + CROWDED_PAUSE).time_since_epoch().count(), std::memory_order_relaxed);
    }

    // Taking an item that came soon is activity: the consumer looks a
    // little while for the next one before it sleeps.
    void noteTaken()
    {
        m_tookItems = true;
        if (m_lastWaitShort && spinningAllowed())
            m_spinUntil.store((Clock::now() + spinTime()).time_since_epoch().count(), std::memory_order_relaxed);
    }

    // The consumers' wait: first a look without the lock while the last
    // activity is recent, then sleep until an item or the deadline. A look
    // that finds nothing costs at most the spin time; a stop request
    // (abandon) is seen once it ends.
    template <typename Ready>
    bool waitForItemLocked(std::unique_lock<std::mutex>& lock, std::uint32_t waitMs, Ready ready)
    {
        // The items taken last came close together (see noteTaken).
        const bool takenClose = m_lastWaitShort;
        m_lastWaitShort = true;
        if (ready())
            return true;
        if (waitMs == 0)
            return false;
        const Deadline start = Clock::now();
        const Deadline deadline = start + std::chrono::milliseconds(waitMs);
        // Whether the item came within a spin's time of the wait's start.
        const auto cameSoon = [&] { return Clock::now() - start <= spinTime(); };
        if (m_tookItems && takenClose && m_spinTime.load(std::memory_order_relaxed) != 0 &&
            !SpinWait::mayRunInParallel() && !crowded(start)) {
            lock.unlock();
            if (!SpinWait::yieldUncrowded())
                noteCrowded();
            lock.lock();
            if (ready())
                return true;
        }
        m_tookItems = false;
        for (;;) {
            if (spinningAllowed()) {
                const Deadline until =
                    std::min(deadline, Deadline(Clock::duration(m_spinUntil.load(std::memory_order_relaxed))));
                const Deadline now = Clock::now();
                if (now < until && !crowded(now)) {
                    lock.unlock();
                    if (SpinWait::spinUntil(until, [this] { return m_available.load(std::memory_order_acquire) != 0; }) ==
                        SpinWait::eSpin::Crowded)
                        noteCrowded();
                    lock.lock();
                    if (ready())
                        return true;
                }
            }
            m_consumers.fallAsleep();
            const std::cv_status status = m_notEmpty.wait_until(lock, deadline);
            m_consumers.wokeUp();
            if (ready()) {
                m_lastWaitShort = cameSoon();
                return true;
            }
            if (status == std::cv_status::timeout || Clock::now() >= deadline)
                return false;
        }
    }

    // The helpers below run under m_mutex.
    bool hasRoom() const { return m_count < m_capacity; }

    // m_count counts the ring's items and the spill's; the spill is used
    // only while the ring is full, and refills it as items are taken, so the
    // ring always holds the oldest items.
    void pushLocked(const T& item)
    {
        if (m_count >= m_ringSize) {
            m_spill.push_back(item);
        } else {
            m_entries[m_write] = item;
            m_write = (m_write + 1) % m_ringSize;
        }
        ++m_count;
        m_available.store(m_count, std::memory_order_release);
    }

    void popLocked(T& item)
    {
        item = std::move(m_entries[m_read]);
        // Reset the entry so the ring does not keep a taken item (or what a
        // shared pointer in it owns) alive until the entry is reused.
        m_entries[m_read] = T();
        m_read = (m_read + 1) % m_ringSize;
        --m_count;
        if (!m_spill.empty()) {
            m_entries[m_write] = std::move(m_spill.front());
            m_write = (m_write + 1) % m_ringSize;
            m_spill.pop_front();
        }
        m_available.store(m_count, std::memory_order_release);
    }

    // Threads asleep on one condition, and how many of them a notification
    // is already on its way to. A thread that stores or takes notifies only
    // when a sleeper is left without one: a burst of items into a queue
    // whose consumer has not run yet (on a busy or single processor) costs
    // one wake-up, not one per item. Under m_mutex.
    struct CSleepers
    {
        std::uint32_t asleep = 0;
        std::uint32_t signalled = 0;   // at most the notifications still on their way

        void fallAsleep() { ++asleep; }
        // A sleeper is back, notified or not: counting a notification as
        // received errs towards one notification too many, never too few.
        void wokeUp()
        {
            --asleep;
            if (signalled > 0)
                --signalled;
        }
        // One wake-up per item that changed hands, up to the sleepers left
        // without one: each item can release exactly one waiting thread, so
        // several waiters are all served even when items arrive faster than
        // they wake. Returns how many to notify: 0, 1, or more (all).
        std::uint32_t claim(std::uint32_t items)
        {
            const std::uint32_t wakes = std::min(items, asleep - signalled);
            signalled = wakes > 1 ? asleep : signalled + wakes;
            return wakes;
        }
    };

    static void notify(std::condition_variable& condition, std::uint32_t wakes)
    {
        if (wakes == 1)
            condition.notify_one();
        else if (wakes > 1)
            condition.notify_all();
    }

    // Notifies under the lock.
    static void wake(std::condition_variable& condition, CSleepers& sleepers, std::uint32_t items)
    {
        notify(condition, sleepers.claim(items));
    }

    // The same, after releasing the lock: a thread woken while the lock is
    // still held would only wake to block on it again, two scheduler trips
    // for one hand-off. Who is notified is settled while the lock is held.
    // The woken thread may return and let the queue be destroyed before the
    // notification is done: m_waking, raised under the lock, holds the
    // destructor until it is.
    void wakeUnlocked(std::unique_lock<std::mutex>& lock, std::condition_variable& condition, CSleepers& sleepers,
                      std::uint32_t items)
    {
        const std::uint32_t wakes = sleepers.claim(items);
        if (wakes == 0) {
            lock.unlock();
            return;
        }
        m_waking.fetch_add(1, std::memory_order_relaxed);
        lock.unlock();
        notify(condition, wakes);
        m_waking.fetch_sub(1, std::memory_order_release);
    }

    template <typename Ready>
    static bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                          CSleepers& sleepers, std::uint32_t waitMs, Ready ready)
    {
        if (ready())
            return true;
        if (waitMs == 0)
            return false;
        return waitCounted(lock, condition, sleepers,
                           std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs), ready);
    }

    // The predicate is tested after every wake-up: a second waiter woken for
    // the same entry sleeps again, counted afresh, or gives up at its
    // deadline.
    template <typename Ready>
    static bool waitCounted(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                            CSleepers& sleepers, Deadline deadline, Ready ready)
    {
        while (!ready()) {
            sleepers.fallAsleep();
            const std::cv_status status = condition.wait_until(lock, deadline);
            sleepers.wokeUp();
            if (status == std::cv_status::timeout)
                return ready();
        }
        return true;
    }

    const std::uint32_t m_capacity;
    const std::uint32_t m_ringSize;   // the capacity and the reserve
    std::uint32_t m_write = 0;
    std::uint32_t m_read = 0;
    std::uint32_t m_count = 0;
    CSleepers m_producers;
    CSleepers m_consumers;
    std::deque<T> m_spill;   // items beyond the reserve, newer than the ring's
    std::unique_ptr<T[]> m_entries;
    mutable std::mutex m_mutex;
    std::condition_variable m_notEmpty;
    std::condition_variable m_notFull;
    std::atomic<std::uint32_t> m_waking{0};
    // m_count as a spinning consumer reads it without the lock.
    std::atomic<std::uint32_t> m_available{0};
    bool m_lastWaitShort = false;   // under m_mutex
    // Items were taken since the last sleep (see spinBeforeSleeping); under m_mutex.
    bool m_tookItems = false;
    std::atomic<Clock::rep> m_spinTime{0};
    // Consumers look for an item until then before they sleep.
    std::atomic<Clock::rep> m_spinUntil{0};
    // Consumers neither look nor give way before then (see crowded).
    std::atomic<Clock::rep> m_calmAgain{0};
    static constexpr std::chrono::milliseconds CROWDED_PAUSE{100};
};

} // namespace Zub
