// Private part of Zub::CAlarmTimer and its thread.
#pragma once

#include "zub/AlarmTimer.h"
#include "zub/Callback.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QRecursiveMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Zub {

class IAlarmHandler;

// Lives as long as the timer or one of its threads, whichever is longer: a
// thread that outlives its grace period after stop() still finds its state.
class CAlarmTimerPrivate
{
public:
    CAlarmTimer* owner;                         // null once the timer is destroyed
    std::atomic<std::uint32_t> interval;
    std::uint32_t remainingCycles;              // the loop runs while this is not 0
    std::uint32_t cycleCount;                   // 0: endless
    IAlarmHandler* handler;                     // not owned
    cb::Callback0<bool> callback;
    std::atomic<bool> debug{false};
    std::unique_ptr<CAlarmTimerThread> thread;  // null until the first start
    QWaitCondition wakeUp;
    QDeadlineTimer nextExpiry{Qt::PreciseTimer};
    mutable QMutex stateLock;                   // guards everything here but interval and debug
    mutable QRecursiveMutex intervalLock;
    std::string name;

    // Run bookkeeping, under the state lock.
    bool running = false;             // a thread of the current generation is in its loop
    std::atomic<bool> stopping{false};
    bool selfStopped = false;         // the last stop came from the timer's own handler
    std::atomic<std::uint64_t> generation{0};   // a thread of an older one is abandoned
    // alarm() calls of the timer's threads that may still touch the timer
    // object: a base alarm() until it has read the handler, an overriding
    // one until it returns.
    int callsEntering = 0;
    QWaitCondition stateChanged;      // running cleared, callsEntering lowered
    std::atomic<bool> closing{false}; // being destroyed: no more alarm() calls or starts

    CAlarmTimerPrivate(CAlarmTimer* timer, unsigned int interval, unsigned int cycles,
                       IAlarmHandler* alarmHandler)
        : owner(timer), interval(interval), remainingCycles(cycles == 0 ? 1 : cycles),
          cycleCount(cycles), handler(alarmHandler)
    {
    }
};

class CAlarmTimerThread : public QThread
{
public:
    CAlarmTimerThread(std::shared_ptr<CAlarmTimerPrivate> timer, std::uint64_t generation)
        : m_timer(std::move(timer)), m_generation(generation)
    {
    }

protected:
    void run() override;

private:
    std::shared_ptr<CAlarmTimerPrivate> m_timer;
    const std::uint64_t m_generation;
};

} // namespace Zub
