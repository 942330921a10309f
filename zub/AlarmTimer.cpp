// Periodic alarm timer: one thread per started timer, alarms on a fixed grid,
// handlers serialised by the process-wide alarm lock.
//
// Threads are never ended by force. A thread that is still inside a handler
// when stop() has waited 100 ms is abandoned: its timer forgets it (a later
// start builds a new thread), it keeps the private part alive through its own
// reference, and once the handler returns it ends without calling the timer
// again. It is detached and ends on its own.
#include "zub/AlarmTimer.h"

#include "zub/AlarmHandler.h"
#include "zub/AlarmTimerManager.h"
#include "zub/AlarmTimer_p.h"
#include "zub/ThreadName.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>

namespace Zub {

namespace {

using Clock = CAlarmTimerPrivate::Clock;

// The process-wide helpers below are never destroyed: timers that are
// static objects, or threads still running at exit, may use them late.
log4cplus::Logger& timerLogger()
{
    static auto* logger = new log4cplus::Logger(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("AlarmTimerLogger")));
    return *logger;
}

std::atomic<unsigned int> g_timerCounter{0};

// The timer thread running on this thread, if any, and its generation.
thread_local CAlarmTimerPrivate* t_timer = nullptr;
thread_local std::uint64_t t_generation = 0;
// This timer thread has called alarm() and not yet reached the handler.
thread_local bool t_entering = false;

bool onOwnThread(const CAlarmTimerPrivate& p)
{
    return t_timer == &p && t_generation == p.generation.load();
}

// On a thread of p's timer: the timer was stopped, or this thread abandoned.
// Direct calls of alarm() from other threads are never given up.
bool callAbandoned(const CAlarmTimerPrivate& p)
{
    return t_timer == &p &&
           (p.stopping.load() || p.closing.load() || t_generation != p.generation.load());
}

// Call with the state lock held.
void leaveEnteringLocked(CAlarmTimerPrivate& p)
{
    if (t_entering && t_timer == &p) {
        t_entering = false;
        --p.callsEntering;
        p.stateChanged.notify_all();
    }
}

// --- the process-wide alarm lock -------------------------------------------
// A flag under a mutex rather than a bare mutex, so that a timer thread
// waiting for it can give up when its timer is stopped: a handler may stop
// or destroy another timer whose thread is waiting here. A release wakes only
// the longest waiting thread, so timers due together take turns in arrival
// order instead of all waking on every release; a thread that finds the lock
// free takes it at once, so the lock never idles while the woken thread is
// still being scheduled.

struct AlarmLockWaiter
{
    std::condition_variable turn;
};

struct AlarmLockState
{
    std::mutex mutex;
    bool held = false;
    std::deque<AlarmLockWaiter*> waiters;   // on the waiters' stacks; arrival order
};

AlarmLockState& alarmLockState()
{
    // Never destroyed: a thread left running at exit may still release it.
    static AlarmLockState* state = new AlarmLockState;
    return *state;
}

thread_local bool t_holdsAlarmLock = false;

// Call with the state's mutex held. Notified under it, as each waiter's
// record lives on its stack.
void wakeFirstWaiter(AlarmLockState& state)
{
    if (!state.held && !state.waiters.empty())
        state.waiters.front()->turn.notify_one();
}

// Lets every waiter test whether its timer was stopped meanwhile.
void wakeAlarmLockWaiters()
{
    AlarmLockState& state = alarmLockState();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (AlarmLockWaiter* waiter : state.waiters)
        waiter->turn.notify_one();
}

// Takes the alarm lock; false (lock not taken) when giveUp() holds before
// the lock could be taken.
template <class GiveUp>
bool acquireAlarmLock(GiveUp giveUp)
{
    if (t_holdsAlarmLock)
        throw std::logic_error("alarm lock already held by this thread");
    AlarmLockState& state = alarmLockState();
    std::unique_lock<std::mutex> lock(state.mutex);
    if (!state.held) {
        state.held = true;
        t_holdsAlarmLock = true;
        return true;
    }
    if (giveUp())
        return false;
    AlarmLockWaiter me;
    state.waiters.push_back(&me);
    me.turn.wait(lock, [&] { return (!state.held && state.waiters.front() == &me) || giveUp(); });
    state.waiters.erase(std::find(state.waiters.begin(), state.waiters.end(), &me));
    if (state.held || giveUp()) {
        wakeFirstWaiter(state);   // the turn passes on
        return false;
    }
    state.held = true;
    t_holdsAlarmLock = true;
    return true;
}

struct AlarmLockRelease
{
    ~AlarmLockRelease() { CAlarmTimer::alarmLock().unlock(); }
};

std::string nameOf(const CAlarmTimerPrivate& p)
{
    std::lock_guard<std::mutex> lock(p.stateLock);
    return p.name;
}

// Ends the loop of p's thread. True when no thread runs any more; false when
// called from the timer's own thread (the loop ends after the handler) or
// when the thread was abandoned after the grace period.
bool stopTimerThread(CAlarmTimerPrivate& p)
{
    log4cplus::Logger& logger = timerLogger();
    LOG4CPLUS_INFO(logger, "Stopping Timer " << nameOf(p));
    std::unique_lock<std::mutex> lock(p.stateLock);
    if (!p.running)
        return true;
    p.nextExpiry = p.clock.load()->now() + p.intervalDuration();
    p.remainingCycles = 0;
    p.stopping = true;
    p.selfStopped = onOwnThread(p);
    p.wakeUp.wakeAll(*p.clock.load());
    wakeAlarmLockWaiters();
    if (p.selfStopped)
        return false;

    const auto grace = Clock::now() + std::chrono::milliseconds(100);
    p.stateChanged.wait_until(lock, grace, [&] { return !p.running; });
    if (!p.running) {
        // The loop is over; only the thread's last instructions are left.
        if (p.thread.joinable())
            p.thread.join();
        return true;
    }

    LOG4CPLUS_INFO(logger, "Timer thread terminated for timer " << p.name);
    ++p.generation;
    p.running = false;
    wakeAlarmLockWaiters();
    if (p.thread.joinable())
        p.thread.detach();   // ends on its own once its handler returns
    return false;
}

// Shuts p's timer for good and stops it; then waits until no alarm() call
// may touch the timer object any more, but for one on this thread (the
// timer destroyed from its own alarm). Returns what stopTimerThread did.
bool closeTimer(CAlarmTimerPrivate& p)
{
    {
        std::lock_guard<std::mutex> lock(p.stateLock);
        p.closing = true;
    }
    wakeAlarmLockWaiters();
    const bool ended = stopTimerThread(p);
    std::unique_lock<std::mutex> lock(p.stateLock);
    const int ownCall = (t_timer == &p && t_entering) ? 1 : 0;
    p.stateChanged.wait(lock, [&] { return p.callsEntering <= ownCall; });
    return ended;
}

// How a timer started from the calling thread is scheduled: a thread under a
// real-time policy (as under chrt) starts its timers under that policy at
// the highest priority the process may use; a thread of the normal class
// starts them in the normal class. A policy is never raised on our own.
CAlarmTimerThread::Scheduling schedulingForNewTimer()
{
    int policy = SCHED_OTHER;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0 ||
        (policy != SCHED_FIFO && policy != SCHED_RR))
        return {SCHED_OTHER, 0};
    int priority = sched_get_priority_max(policy);
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(priority) > limit.rlim_cur) {
        // Without the right to exceed it, the resource limit bounds the priority;
        // the starting thread's own priority is always allowed.
        priority = std::max(param.sched_priority, static_cast<int>(limit.rlim_cur));
    }
    return {policy, priority};
}

void applyScheduling(const CAlarmTimerThread::Scheduling& scheduling)
{
    if (scheduling.policy != SCHED_FIFO && scheduling.policy != SCHED_RR)
        return;   // inherited from the starting thread as it is
    sched_param param{};
    param.sched_priority = scheduling.priority;
    // Refused (no right to this priority): the thread keeps the starting
    // thread's policy and priority, which it inherited.
    pthread_setschedparam(pthread_self(), scheduling.policy, &param);
}

} // namespace

// --- the thread ---------------------------------------------------------------

void CAlarmTimerThread::run(std::shared_ptr<CAlarmTimerPrivate> timer, std::uint64_t generation,
                            Scheduling scheduling)
{
    CAlarmTimerPrivate& p = *timer;
    t_timer = &p;
    t_generation = generation;
    applyScheduling(scheduling);
    log4cplus::Logger& logger = timerLogger();

    std::unique_lock<std::mutex> lock(p.stateLock);
    nameThread(pthread_self(), p.name);
    if (logger.isEnabledFor(log4cplus::INFO_LOG_LEVEL)) {
        const std::string name = p.name;
        lock.unlock();
        LOG4CPLUS_INFO(logger, "Timer thread started for timer " << name);
        lock.lock();
    }

    bool mine = true;
    for (;;) {
        mine = p.generation.load() == generation;
        if (!mine || p.remainingCycles == 0 || !p.owner || p.closing)
            break;
        CAlarmClock& clock = *p.clock.load();
        if (clock.now() < p.nextExpiry) {
            // Woken early by start or stop: test again with the expiry in force.
            const std::uint32_t ticket = p.wakeUp.ticket();
            const Clock::time_point expiry = p.nextExpiry;
            {
                // A stop that gives up waiting for this thread leaves the
                // timer idle, and a new clock may be set while it sleeps.
                const std::shared_ptr<CAlarmClock> kept = p.clockOwner;
                lock.unlock();
                p.wakeUp.sleepUntil(clock, ticket, expiry);
            }
            lock.lock();
            p.wakeUp.doneSleeping();
            continue;
        }
        // Next alarm one interval after this one's due time: no drift, and
        // late alarms follow at once until the grid is reached again.
        p.nextExpiry += p.intervalDuration();
        if (p.cycleCount != 0)
            --p.remainingCycles;
        CAlarmTimer* owner = p.owner;
        ++p.callsEntering;
        t_entering = true;
        // The name is copied only for a TRACE line that is switched on.
        if (logger.isEnabledFor(log4cplus::TRACE_LOG_LEVEL)) {
            const std::string name = p.name;
            lock.unlock();
            LOG4CPLUS_TRACE(logger, "Alarm for timer " << name);
        } else {
            lock.unlock();
        }

        bool keepRunning = CAlarmTimer::RUN_TIMER;
        try {
            keepRunning = owner->alarm();
        } catch (const std::exception& e) {
            LOG4CPLUS_ERROR(logger, "Exception in timer function for timer " << nameOf(p) << ": " << e.what());
        } catch (...) {
            LOG4CPLUS_ERROR(logger, "Unknown exception in timer function for timer " << nameOf(p));
        }

        lock.lock();
        leaveEnteringLocked(p);
        if (!keepRunning) {
            mine = p.generation.load() == generation;
            if (mine)
                LOG4CPLUS_INFO(logger, "Timer function for timer " << p.name << " returned STOP_TIMER");
            break;
        }
    }
    if (mine) {
        // Logged before running is cleared, so whoever sees the timer idle
        // also sees the line; a start in between would otherwise be lost.
        LOG4CPLUS_INFO(logger, "Timer thread finished for timer " << p.name);
        p.running = false;
        p.stateChanged.notify_all();
    }
    lock.unlock();
    t_timer = nullptr;
}

// --- the alarm lock -----------------------------------------------------------

void CAlarmTimer::CAlarmLock::lock()
{
    acquireAlarmLock([] { return false; });
}

bool CAlarmTimer::CAlarmLock::try_lock()
{
    if (t_holdsAlarmLock)
        return false;
    AlarmLockState& state = alarmLockState();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (state.held)
        return false;
    state.held = true;
    t_holdsAlarmLock = true;
    return true;
}

void CAlarmTimer::CAlarmLock::unlock()
{
    if (!t_holdsAlarmLock)
        return;   // not ours to release
    AlarmLockState& state = alarmLockState();
    std::lock_guard<std::mutex> guard(state.mutex);
    t_holdsAlarmLock = false;
    state.held = false;
    wakeFirstWaiter(state);
}

bool CAlarmTimer::CAlarmLock::isHeldByCurrentThread() const
{
    return t_holdsAlarmLock;
}

CAlarmTimer::CAlarmLock& CAlarmTimer::alarmLock()
{
    static CAlarmLock lock;
    return lock;
}

// --- the timer ----------------------------------------------------------------

CAlarmTimer::CAlarmTimer(unsigned int interval, unsigned int cycleCount, IAlarmHandler* handler,
                         CAlarmTimerManager* /*manager*/)
    : d(std::make_shared<CAlarmTimerPrivate>(this, interval, cycleCount, handler))
{
    d->name = "AlarmTimer " + std::to_string(g_timerCounter.fetch_add(1));
}

CAlarmTimer::~CAlarmTimer()
{
    CAlarmTimerPrivate& p = *d;
    // A base alarm() between its wait and the handler still uses this
    // object; it passes that point quickly (or gives up, being stopped).
    const bool ended = closeTimer(p);
    const bool own = onOwnThread(p);
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(p.stateLock);
        p.owner = nullptr;
        thread = std::move(p.thread);
    }
    if (thread.joinable()) {
        if (ended && !own)
            thread.join();
        else
            thread.detach();   // ends on its own, after its handler
    }
}

void CAlarmTimer::start()
{
    // The period is measured from the call, before any lock is taken.
    CAlarmTimerPrivate& p = *d;
    const Clock::time_point now = p.clock.load()->now();
    std::unique_lock<std::mutex> lock(p.stateLock);
    // A thread that stop() gave up waiting for was stopped from outside, and
    // a stop from outside wins: its handler does not start the timer again.
    if (p.closing || (t_timer == &p && t_generation != p.generation.load()))
        return;
    p.nextExpiry = now + p.intervalDuration();
    if (p.running) {
        // A handler that stopped its own timer and starts it again (to re-arm
        // it) keeps it running with fresh cycles. A stop from another thread
        // is never undone this way, and the cycles of a running timer are
        // otherwise kept (a pulse train re-arms itself on every alarm and
        // still ends after its count).
        if (p.selfStopped && onOwnThread(p)) {
            p.remainingCycles = p.cycleCount == 0 ? 1 : p.cycleCount;
            p.stopping = false;
            p.selfStopped = false;
        }
        p.wakeUp.wakeAll(*p.clock.load());   // the period restarts from now
        return;
    }
    p.remainingCycles = p.cycleCount == 0 ? 1 : p.cycleCount;
    p.stopping = false;
    p.selfStopped = false;
    if (p.thread.joinable())
        p.thread.join();   // left its loop already
    const std::uint64_t generation = ++p.generation;
    p.running = true;
    p.thread = std::thread(&CAlarmTimerThread::run, d, generation, schedulingForNewTimer());
}

unsigned int CAlarmTimer::stop()
{
    stopTimerThread(*d);
    return 0;
}

void CAlarmTimer::stopAndWaitForAlarms()
{
    closeTimer(*d);
}

bool CAlarmTimer::alarm()
{
    CAlarmTimerPrivate& p = *d;
    if (!acquireAlarmLock([&p] { return callAbandoned(p); })) {
        std::lock_guard<std::mutex> lock(p.stateLock);
        leaveEnteringLocked(p);
        return RUN_TIMER;   // stopped meanwhile: the loop ends anyway
    }
    AlarmLockRelease release;
    IAlarmHandler* handler;
    cb::Callback0<bool> callback;
    {
        std::lock_guard<std::mutex> lock(p.stateLock);
        handler = p.handler;
        if (!handler)
            callback = p.callback;
        leaveEnteringLocked(p);
    }
    // From here on nothing of this object is touched: a destructor running
    // on another thread only waits for the steps above.
    if (handler)
        return handler->processAlarm(this);
    if (callback)
        return callback();
    return RUN_TIMER;
}

void CAlarmTimer::setClock(std::shared_ptr<CAlarmClock> clock)
{
    std::lock_guard<std::mutex> lock(d->stateLock);
    // The running thread may be sleeping on the clock in force. A thread
    // that a stop gave up waiting for may still be; it keeps that clock
    // alive until it wakes, and reads none after.
    if (d->running)
        throw std::logic_error("the clock of a started alarm timer cannot change");
    d->clock = clock ? clock.get() : &CAlarmClock::system();
    d->clockOwner = std::move(clock);
}

void CAlarmTimer::setAlarmCallback(const cb::Callback0<bool>& callback)
{
    std::lock_guard<std::mutex> lock(d->stateLock);
    d->callback = callback;
}

void CAlarmTimer::setCycleCount(unsigned int cycleCount)
{
    std::lock_guard<std::mutex> lock(d->stateLock);
    d->cycleCount = cycleCount;
    // A stop in progress is not undone; the next start uses the new count.
    if (!d->stopping)
        d->remainingCycles = cycleCount == 0 ? 1 : cycleCount;
}

void CAlarmTimer::setInterval(unsigned int milliseconds)
{
    d->interval = milliseconds;
}

unsigned int CAlarmTimer::getInterval() const
{
    return d->interval;
}

bool CAlarmTimer::isStarted() const
{
    return d->running.load(std::memory_order_acquire);
}

void CAlarmTimer::setName(const std::string& name)
{
    LOG4CPLUS_INFO(timerLogger(), "Set name of " << nameOf(*d) << " to " << name);
    std::lock_guard<std::mutex> lock(d->stateLock);
    d->name = name;
    // A thread that has not been joined yet is renamed too; a new one takes
    // the name in force when it starts.
    if (d->thread.joinable())
        nameThread(d->thread.native_handle(), name);
}

bool CAlarmTimer::isAlarmCurrent() const
{
    const CAlarmTimerPrivate& p = *d;
    return t_timer == &p && !callAbandoned(p);
}

std::string CAlarmTimer::name() const
{
    return nameOf(*d);
}

void CAlarmTimer::enableDebug(bool enable)
{
    d->debug = enable;
}

bool CAlarmTimer::isDebugEnabled() const
{
    return d->debug;
}

void CAlarmTimer::printDebugState() const
{
}

CAlarmTimerManager* CAlarmTimer::createTimerManager()
{
    return new CAlarmTimerManager;
}

} // namespace Zub
