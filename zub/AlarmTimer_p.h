// Private part of Zub::CAlarmTimer and its thread.
#pragma once

#include "zub/AlarmClock.h"
#include "zub/AlarmTimer.h"
#include "zub/Callback.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Zub {

class IAlarmHandler;

// Where a timer thread sleeps until its next alarm, outside the state lock.
// A condition variable would hand the state lock back marked contended, and
// its first release after every alarm would then cost a system call before
// the handler runs.
class CTimerWakeUp
{
public:
    // Taken under the state lock before the lock is released for sleeping;
    // the thread counts as asleep until doneSleeping(). Counted, not
    // flagged: an abandoned thread may still be waking while the timer's
    // new thread sleeps.
    std::uint32_t ticket()
    {
        ++m_sleepers;
        return m_count.load(std::memory_order_acquire);
    }
    // Returns at the deadline on clock, when wakeAll() was called after the
    // ticket was taken, or spuriously; the caller tests its state again.
    void sleepUntil(CAlarmClock& clock, std::uint32_t ticket, CAlarmClock::Clock::time_point deadline)
    {
        clock.sleepUntil(m_count, ticket, deadline);
    }
    // Under the state lock again.
    void doneSleeping() { --m_sleepers; }
    // Called under the state lock, after the state was changed. A thread
    // that is not asleep tests the state anyway: no system call for it (a
    // handler re-arming its own timer on every alarm).
    void wakeAll(CAlarmClock& clock)
    {
        if (m_sleepers == 0)
            return;
        m_count.fetch_add(1, std::memory_order_release);
        clock.wake(m_count);
    }

private:
    std::atomic<std::uint32_t> m_count{0};   // the word the clock waits on
    int m_sleepers = 0;   // under the state lock
};

// Lives as long as the timer or one of its threads, whichever is longer: a
// thread that outlives its grace period after stop() still finds its state.
class CAlarmTimerPrivate
{
public:
    using Clock = CAlarmClock::Clock;

    CAlarmTimer* owner;                         // null once the timer is destroyed
    std::atomic<std::uint32_t> interval;        // atomic: needs no lock of its own
    std::uint32_t remainingCycles;              // the loop runs while this is not 0
    std::uint32_t cycleCount;                   // 0: endless
    IAlarmHandler* handler;                     // not owned
    cb::Callback0<bool> callback;
    std::atomic<bool> debug{false};
    std::thread thread;                         // the current generation's thread, until joined
    CTimerWakeUp wakeUp;
    Clock::time_point nextExpiry;               // on the clock below
    // The time base, read without a lock; clockOwner keeps a clock that a
    // subclass set alive as long as this part and its threads.
    std::atomic<CAlarmClock*> clock{&CAlarmClock::system()};
    std::shared_ptr<CAlarmClock> clockOwner;    // under the state lock
    mutable std::mutex stateLock;               // guards everything here but the atomics
    std::string name;

    // Run bookkeeping, under the state lock.
    // A thread of the current generation is in its loop. Written under the
    // state lock; isStarted reads it without, as callers that ask once per
    // received frame do.
    std::atomic<bool> running{false};
    std::atomic<bool> stopping{false};
    bool selfStopped = false;         // the last stop came from the timer's own handler
    std::atomic<std::uint64_t> generation{0};   // a thread of an older one is abandoned
    // alarm() calls of the timer's threads that may still touch the timer
    // object: a base alarm() until it has read the handler, an overriding
    // one until it returns.
    int callsEntering = 0;
    std::condition_variable stateChanged;   // running cleared, callsEntering lowered
    std::atomic<bool> closing{false};       // being destroyed: no more alarm() calls or starts

    CAlarmTimerPrivate(CAlarmTimer* timer, unsigned int interval, unsigned int cycles,
                       IAlarmHandler* alarmHandler)
        : owner(timer), interval(interval), remainingCycles(cycles == 0 ? 1 : cycles),
          cycleCount(cycles), handler(alarmHandler)
    {
    }

    Clock::duration intervalDuration() const { return std::chrono::milliseconds(interval.load()); }
};

// The body of a timer's thread. The thread keeps the private part alive.
class CAlarmTimerThread
{
public:
    // Scheduling the thread takes on itself: a real-time policy of the
    // starting thread is kept, at the highest priority the process may use.
    struct Scheduling
    {
        int policy;
        int priority;
    };

    static void run(std::shared_ptr<CAlarmTimerPrivate> timer, std::uint64_t generation,
                    Scheduling scheduling);
};

} // namespace Zub
