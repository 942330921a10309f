// Periodic timer that calls an alarm handler or a callback from a thread of
// its own, once per interval, for a number of cycles or without end.
//
// Alarms keep the grid start + k * interval (no drift); a late alarm is
// delivered at once, followed by the rest of the grid. Every base alarm() of
// the process runs its handler or callback under one process-wide lock, so
// no two of them overlap. A subclass that overrides alarm() (the PWM timer)
// does not take that lock.
#pragma once

#include "zub/Callback.h"
#include "zub/zub_export.h"

#include <memory>
#include <string>

namespace Zub {

class IAlarmHandler;
class CAlarmClock;
class CAlarmTimerManager;
class CAlarmTimerPrivate;
class CAlarmTimerThread;

class ZUB_EXPORT CAlarmTimer
{
public:
    // The two results of an alarm handler.
    static constexpr bool RUN_TIMER = true;
    static constexpr bool STOP_TIMER = false;

    // The process-wide lock of the base alarm(). Lockable, so code that must
    // not run at the same time as any alarm handler can hold it
    // (std::lock_guard<CAlarmTimer::CAlarmLock>). Not recursive: a handler
    // must not take it again.
    class ZUB_EXPORT CAlarmLock
    {
    public:
        void lock();
        bool try_lock();
        void unlock();
        bool isHeldByCurrentThread() const;
    };
    static CAlarmLock& alarmLock();

    // manager is accepted for compatibility and not used. The timer starts
    // idle; its default name is "AlarmTimer <n>" with a process-wide number.
    CAlarmTimer(unsigned int interval, unsigned int cycleCount, IAlarmHandler* handler = nullptr,
                CAlarmTimerManager* manager = nullptr);
    // Stops the timer. Safe from the timer's own handler.
    virtual ~CAlarmTimer();
    CAlarmTimer(const CAlarmTimer&) = delete;
    CAlarmTimer& operator=(const CAlarmTimer&) = delete;

    // Starts the timer (first alarm one interval from now), or restarts the
    // period of a running one from now without resetting its cycles. Called
    // from the timer's own handler after that handler stopped it, it undoes
    // the stop (fresh cycles); a stop from another thread always wins.
    virtual void start();
    // Ends the timer. From another thread it waits up to 100 ms for the
    // timer's thread; a handler still running then is left to finish on its
    // own and no further alarm follows. From the timer's own handler it
    // returns at once and the timer ends after that handler. Returns 0.
    virtual unsigned int stop();
    // Called on the timer's thread for each alarm: runs the handler, else the
    // callback, under the alarm lock. false ends the timer. A subclass that
    // overrides it calls stopAndWaitForAlarms() first thing in its own
    // destructor: the base destructor runs too late to keep the thread out of
    // a half-destroyed object.
    virtual bool alarm();

    // An empty callback clears the stored one. A handler given to the
    // constructor takes precedence.
    void setAlarmCallback(const cb::Callback0<bool>& callback);
    // 0 means endless; applies to a running timer at once.
    void setCycleCount(unsigned int cycleCount);
    // Used from the next expiry on.
    void setInterval(unsigned int milliseconds);
    unsigned int getInterval() const;
    bool isStarted() const;
    // Asked from inside one of this timer's alarms: false once the timer has
    // been stopped since that alarm began (from another thread, or from the
    // handler itself), also when it was started again meanwhile; the alarm
    // then belongs to a run that is over. A handler that had to wait, for
    // instance for a device lock that the stopping client held, asks this
    // before it acts. False on any thread that is not running an alarm of
    // this timer.
    bool isAlarmCurrent() const;
    void setName(const std::string& name);
    std::string name() const;
    void enableDebug(bool enable);
    bool isDebugEnabled() const;
    void printDebugState() const;

    // A new manager object, owned by the caller.
    static CAlarmTimerManager* createTimerManager();

protected:
    // Lets no further alarm() call of this timer begin, stops it as stop()
    // does, then waits without time limit until no alarm() call made by one
    // of its threads is under way, even one that stop() gave up waiting for;
    // a call on the current thread (the timer destroyed from its own alarm)
    // is not waited for. The timer cannot be started again afterwards.
    void stopAndWaitForAlarms();

    // Puts the timer on another time base than the system's monotonic clock
    // (a test's clock); null puts it back. Only while the timer is idle,
    // else std::logic_error. The timer and its threads keep the clock alive.
    void setClock(std::shared_ptr<CAlarmClock> clock);

private:
    friend class CAlarmTimerThread;
    // Shared with the timer's thread, which keeps it alive until it has ended.
    std::shared_ptr<CAlarmTimerPrivate> d;
};

} // namespace Zub
