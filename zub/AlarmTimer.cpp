// Periodic alarm timer: one thread per started timer, alarms on a fixed grid,
// handlers serialised by the process-wide alarm lock.
//
// Threads are never ended by force. A thread that is still inside a handler
// when stop() has waited 100 ms is abandoned: its timer forgets it (a later
// start builds a new thread), it keeps the private part alive through its own
// reference, and once the handler returns it ends without calling the timer
// again. Its thread object is kept in a graveyard until it has finished.
#include "zub/AlarmTimer.h"

#include "zub/AlarmHandler.h"
#include "zub/AlarmTimerManager.h"
#include "zub/AlarmTimer_p.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace Zub {

namespace {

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
        p.stateChanged.wakeAll();
    }
}

// --- the process-wide alarm lock -------------------------------------------
// A flag under a mutex rather than a bare mutex, so that a timer thread
// waiting for it can give up when its timer is stopped: a handler may stop
// or destroy another timer whose thread is waiting here.

struct AlarmLockState
{
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
};

AlarmLockState& alarmLockState()
{
    // Never destroyed: a thread left running at exit may still release it.
    static AlarmLockState* state = new AlarmLockState;
    return *state;
}

thread_local bool t_holdsAlarmLock = false;

void wakeAlarmLockWaiters()
{
    AlarmLockState& state = alarmLockState();
    { std::lock_guard<std::mutex> lock(state.mutex); }
    state.released.notify_all();
}

// Takes the alarm lock for p's alarm; false (lock not taken) when p was
// stopped before it got the lock.
bool acquireForAlarm(const CAlarmTimerPrivate& p)
{
    if (t_holdsAlarmLock)
        throw std::logic_error("alarm lock already held by this thread");
    AlarmLockState& state = alarmLockState();
    std::unique_lock<std::mutex> lock(state.mutex);
    state.released.wait(lock, [&] { return !state.held || callAbandoned(p); });
    if (callAbandoned(p))
        return false;
    state.held = true;
    t_holdsAlarmLock = true;
    return true;
}

struct AlarmLockRelease
{
    ~AlarmLockRelease() { CAlarmTimer::alarmLock().unlock(); }
};

// --- abandoned thread objects -----------------------------------------------

class ThreadGraveyard
{
public:
    void bury(std::unique_ptr<CAlarmTimerThread> thread)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.push_back(std::move(thread));
    }

    void reap()
    {
        std::vector<std::unique_ptr<CAlarmTimerThread>> finished;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = std::stable_partition(m_threads.begin(), m_threads.end(),
                                            [](const auto& thread) { return !thread->isFinished(); });
            std::move(it, m_threads.end(), std::back_inserter(finished));
            m_threads.erase(it, m_threads.end());
        }
        for (auto& thread : finished)
            thread->wait();
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CAlarmTimerThread>> m_threads;
};

ThreadGraveyard& graveyard()
{
    static auto* threads = new ThreadGraveyard;
    return *threads;
}

std::string nameOf(const CAlarmTimerPrivate& p)
{
    QMutexLocker lock(&p.stateLock);
    return p.name;
}

// Ends the loop of p's thread. True when no thread runs any more; false when
// called from the timer's own thread (the loop ends after the handler) or
// when the thread was abandoned after the grace period.
bool stopTimerThread(CAlarmTimerPrivate& p)
{
    LOG4CPLUS_INFO(timerLogger(), "Stopping Timer " << nameOf(p));
    QMutexLocker lock(&p.stateLock);
    if (!p.running)
        return true;
    p.nextExpiry = QDeadlineTimer(qint64(p.interval.load()), Qt::PreciseTimer);
    p.remainingCycles = 0;
    p.stopping = true;
    p.selfStopped = onOwnThread(p);
    p.wakeUp.wakeAll();
    wakeAlarmLockWaiters();
    if (p.selfStopped)
        return false;

    QDeadlineTimer grace(100, Qt::PreciseTimer);
    while (p.running && !grace.hasExpired())
        p.stateChanged.wait(&p.stateLock, grace);
    if (!p.running) {
        // The loop is over; only the thread's last instructions are left.
        if (p.thread)
            p.thread->wait();
        return true;
    }

    LOG4CPLUS_INFO(timerLogger(), "Timer thread terminated for timer " << p.name);
    ++p.generation;
    p.running = false;
    wakeAlarmLockWaiters();
    if (p.thread)
        graveyard().bury(std::move(p.thread));
    return false;
}

// Shuts p's timer for good and stops it; then waits until no alarm() call
// may touch the timer object any more, but for one on this thread (the
// timer destroyed from its own alarm). Returns what stopTimerThread did.
bool closeTimer(CAlarmTimerPrivate& p)
{
    {
        QMutexLocker lock(&p.stateLock);
        p.closing = true;
    }
    wakeAlarmLockWaiters();
    const bool ended = stopTimerThread(p);
    QMutexLocker lock(&p.stateLock);
    const int ownCall = (t_timer == &p && t_entering) ? 1 : 0;
    while (p.callsEntering > ownCall)
        p.stateChanged.wait(&p.stateLock);
    return ended;
}

} // namespace

// --- the thread ---------------------------------------------------------------

void CAlarmTimerThread::run()
{
    CAlarmTimerPrivate& p = *m_timer;
    t_timer = &p;
    t_generation = m_generation;
    log4cplus::Logger& logger = timerLogger();

    LOG4CPLUS_INFO(logger, "Timer thread started for timer " << nameOf(p));

    QMutexLocker lock(&p.stateLock);
    bool mine = true;
    for (;;) {
        mine = p.generation.load() == m_generation;
        if (!mine || p.remainingCycles == 0 || !p.owner || p.closing)
            break;
        if (!p.nextExpiry.hasExpired()) {
            // Woken early by start or stop: test again with the expiry in force.
            p.wakeUp.wait(&p.stateLock, p.nextExpiry);
            continue;
        }
        // Next alarm one interval after this one's due time: no drift, and
        // late alarms follow at once until the grid is reached again.
        p.nextExpiry += qint64(p.interval.load());
        if (p.cycleCount != 0)
            --p.remainingCycles;
        const std::string name = p.name;
        CAlarmTimer* owner = p.owner;
        ++p.callsEntering;
        t_entering = true;
        lock.unlock();

        LOG4CPLUS_TRACE(logger, "Alarm for timer " << name);
        bool keepRunning = CAlarmTimer::RUN_TIMER;
        try {
            keepRunning = owner->alarm();
        } catch (const std::exception& e) {
            LOG4CPLUS_ERROR(logger, "Exception in timer function for timer " << name << ": " << e.what());
        } catch (...) {
            LOG4CPLUS_ERROR(logger, "Unknown exception in timer function for timer " << name);
        }

        lock.relock();
        leaveEnteringLocked(p);
        if (!keepRunning) {
            mine = p.generation.load() == m_generation;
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
        p.stateChanged.wakeAll();
    }
    lock.unlock();
    t_timer = nullptr;
}

// --- the alarm lock -----------------------------------------------------------

void CAlarmTimer::CAlarmLock::lock()
{
    if (t_holdsAlarmLock)
        throw std::logic_error("alarm lock already held by this thread");
    AlarmLockState& state = alarmLockState();
    std::unique_lock<std::mutex> guard(state.mutex);
    state.released.wait(guard, [&] { return !state.held; });
    state.held = true;
    t_holdsAlarmLock = true;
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
    {
        std::lock_guard<std::mutex> guard(state.mutex);
        state.held = false;
        t_holdsAlarmLock = false;
    }
    state.released.notify_all();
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
    std::unique_ptr<CAlarmTimerThread> thread;
    {
        QMutexLocker lock(&p.stateLock);
        p.owner = nullptr;
        thread = std::move(p.thread);
    }
    if (thread) {
        if (ended && !own)
            thread->wait();
        else
            graveyard().bury(std::move(thread));   // ends on its own, after its handler
    }
    graveyard().reap();
}

void CAlarmTimer::start()
{
    graveyard().reap();
    CAlarmTimerPrivate& p = *d;
    QMutexLocker lock(&p.stateLock);
    // A thread that stop() gave up waiting for was stopped from outside, and
    // a stop from outside wins: its handler does not start the timer again.
    if (p.closing || (t_timer == &p && t_generation != p.generation.load()))
        return;
    p.nextExpiry = QDeadlineTimer(qint64(p.interval.load()), Qt::PreciseTimer);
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
        p.wakeUp.wakeAll();   // the period restarts from now
        return;
    }
    p.remainingCycles = p.cycleCount == 0 ? 1 : p.cycleCount;
    p.stopping = false;
    p.selfStopped = false;
    if (p.thread) {
        p.thread->wait();   // left its loop already
        p.thread.reset();
    }
    const std::uint64_t generation = ++p.generation;
    p.thread = std::make_unique<CAlarmTimerThread>(d, generation);
    p.thread->setObjectName(QString::fromStdString(p.name));
    p.running = true;
    p.thread->start(QThread::TimeCriticalPriority);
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
    if (!acquireForAlarm(p)) {
        QMutexLocker lock(&p.stateLock);
        leaveEnteringLocked(p);
        return RUN_TIMER;   // stopped meanwhile: the loop ends anyway
    }
    AlarmLockRelease release;
    IAlarmHandler* handler;
    cb::Callback0<bool> callback;
    {
        QMutexLocker lock(&p.stateLock);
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

void CAlarmTimer::setAlarmCallback(const cb::Callback0<bool>& callback)
{
    QMutexLocker lock(&d->stateLock);
    d->callback = callback;
}

void CAlarmTimer::setCycleCount(unsigned int cycleCount)
{
    QMutexLocker lock(&d->stateLock);
    d->cycleCount = cycleCount;
    // A stop in progress is not undone; the next start uses the new count.
    if (!d->stopping)
        d->remainingCycles = cycleCount == 0 ? 1 : cycleCount;
}

void CAlarmTimer::setInterval(unsigned int milliseconds)
{
    QMutexLocker lock(&d->intervalLock);
    d->interval = milliseconds;
}

unsigned int CAlarmTimer::getInterval() const
{
    QMutexLocker lock(&d->intervalLock);
    return d->interval;
}

bool CAlarmTimer::isStarted() const
{
    QMutexLocker lock(&d->stateLock);
    return d->running;
}

void CAlarmTimer::setName(const std::string& name)
{
    LOG4CPLUS_INFO(timerLogger(), "Set name of " << nameOf(*d) << " to " << name);
    QMutexLocker lock(&d->stateLock);
    d->name = name;
    // A starting thread reads its object name unlocked to name itself, so a
    // running thread keeps its old one; start() names every new thread.
    if (d->thread && !d->running)
        d->thread->setObjectName(QString::fromStdString(name));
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
