#include "orlix/common/PWMTimer.h"

#include "orlix/common/LoggedThrow.h"
#include "zub/Guard.h"
#include "zub/Mutex.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace Orx {

namespace {

[[noreturn]] void throwRangeError(const std::string& text)
{
    throwLogged<std::range_error>("std::range_error", text);
}

// The alarm timer gives up waiting for its thread when a handler runs long,
// and the thread then finishes that alarm on its own. So a PWM timer must not
// free its private part while one of its alarm() calls is still under way.
// The books are kept outside the timers, keyed by address, so that an alarm()
// can find out that its timer is going away without touching it. A serial
// number per timer keeps a later timer at the same address apart.
class CAlarmGate
{
public:
    static CAlarmGate& instance()
    {
        // Never destroyed: an abandoned alarm thread may outlive main().
        static CAlarmGate* gate = new CAlarmGate;
        return *gate;
    }

    void open(const CPWMTimer* timer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_timers[timer] = Entry{++m_lastSerial, 0, false};
    }

    // 0 when the timer is closing or gone: the alarm must not touch it.
    std::uint64_t enter(const CPWMTimer* timer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_timers.find(timer);
        if (it == m_timers.end() || it->second.closing)
            return 0;
        ++it->second.calls;
        return it->second.serial;
    }

    void leave(const CPWMTimer* timer, std::uint64_t serial)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_timers.find(timer);
            if (it == m_timers.end() || it->second.serial != serial)
                return;
            --it->second.calls;
        }
        m_left.notify_all();
    }

    // From now on no new alarm() of the timer gets in.
    void beginClose(const CPWMTimer* timer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_timers.find(timer);
        if (it != m_timers.end())
            it->second.closing = true;
    }

    // Waits until at most ownCalls alarm() calls of the timer are under way
    // (1 when it is destroyed from its own handler), then forgets it.
    void finishClose(const CPWMTimer* timer, int ownCalls)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_left.wait(lock, [&] {
            const auto it = m_timers.find(timer);
            return it == m_timers.end() || it->second.calls <= ownCalls;
        });
        m_timers.erase(timer);
    }

private:
    struct Entry
    {
        std::uint64_t serial;
        int calls;
        bool closing;
    };

    std::mutex m_mutex;
    std::condition_variable m_left;
    std::unordered_map<const CPWMTimer*, Entry> m_timers;
    std::uint64_t m_lastSerial = 0;
};

// The PWM timer whose alarm() runs on this thread, if any.
thread_local const CPWMTimer* t_alarmOf = nullptr;

// Marks one alarm() call as under way for as long as it lives.
class CAlarmCall
{
public:
    explicit CAlarmCall(const CPWMTimer* timer)
        : m_timer(timer), m_serial(CAlarmGate::instance().enter(timer)), m_outer(t_alarmOf)
    {
        if (m_serial != 0)
            t_alarmOf = timer;
    }
    ~CAlarmCall()
    {
        if (m_serial == 0)
            return;
        t_alarmOf = m_outer;
        CAlarmGate::instance().leave(m_timer, m_serial);
    }
    CAlarmCall(const CAlarmCall&) = delete;
    CAlarmCall& operator=(const CAlarmCall&) = delete;

    bool admitted() const { return m_serial != 0; }

private:
    const CPWMTimer* m_timer;
    std::uint64_t m_serial;
    const CPWMTimer* m_outer;
};

} // namespace

class CPWMTimerPrivate
{
public:
    CPWMTimerPrivate(CPWMTimer* timer, IPWMAlarmHandler* handler, std::uint32_t cycle,
                     std::uint32_t on)
        : timer(timer), handler(handler), cycle(cycle), on(on)
    {
    }

    // Wider than the stored values so that a computed on-duration is checked
    // before it could wrap.
    static void throwErrorOnInvalidParams(std::uint64_t cycle, std::uint64_t on)
    {
        if (cycle == 0)
            throwRangeError("Cycle duration [0ms] not allowed");
        if (cycle < on) {
            throwRangeError("Cycle duration [" + std::to_string(cycle) + "] less than on-duration[" +
                            std::to_string(on) + "].");
        }
    }

    CPWMTimer* timer;
    std::atomic<bool> phaseOn{false};
    Zub::CMutex mutex;  // serialises the check and store of a duration
    IPWMAlarmHandler* handler;
    // Read without the mutex by the getters; atomic so such reads are sound.
    std::atomic<std::uint32_t> cycle;
    std::atomic<std::uint32_t> on;
};

CPWMTimer::CPWMTimer(unsigned int cycle_ms, unsigned int on_ms, IPWMAlarmHandler* handler,
                     Zub::CAlarmTimerManager* manager)
    : Zub::CAlarmTimer(cycle_ms - on_ms, 0, nullptr, manager),
      d(std::make_unique<CPWMTimerPrivate>(this, handler, cycle_ms, on_ms))
{
    setName("Orx::CPWMTimer");
    CAlarmGate::instance().open(this);
}

CPWMTimer::CPWMTimer(IPWMAlarmHandler* handler, Zub::CAlarmTimerManager* manager)
    : Zub::CAlarmTimer(0, 0, nullptr, manager),
      d(std::make_unique<CPWMTimerPrivate>(this, handler, 0, 0))
{
    CAlarmGate::instance().open(this);
}

CPWMTimer::~CPWMTimer()
{
    // The alarm thread uses the private part and hands this timer to the
    // handler: end the timer, then wait for an alarm that stop() left running.
    CAlarmGate& gate = CAlarmGate::instance();
    gate.beginClose(this);
    stop();
    gate.finishClose(this, t_alarmOf == this ? 1 : 0);
}

void CPWMTimer::start()
{
    {
        Zub::CGuard guard(d->mutex);
        CPWMTimerPrivate::throwErrorOnInvalidParams(d->cycle, d->on);
    }
    Zub::CAlarmTimer::start();
}

bool CPWMTimer::alarm()
{
    // Nothing of this object may be touched once the call is refused, nor
    // after the handler returns: the handler may have destroyed the timer.
    const CAlarmCall call(this);
    if (!call.admitted())
        return true;  // being destroyed; the alarm timer ends anyway

    std::uint32_t cycle;
    std::uint32_t on;
    {
        // One consistent pair, so the off phase never wraps.
        Zub::CGuard guard(d->mutex);
        cycle = d->cycle;
        on = d->on;
    }
    const bool endsOnPhase = d->phaseOn.load();
    const std::uint32_t phaseLength = endsOnPhase ? (cycle > on ? cycle - on : 0) : on;
    d->phaseOn.store(!endsOnPhase);

    // The base timer has already fixed its next expiry from the old interval;
    // restarting a running timer re-arms it to now + the new phase length.
    // Not started any more means stop() gave up waiting for this thread: a
    // start now would build a new thread and undo that stop.
    setInterval(phaseLength);
    if (isStarted())
        Zub::CAlarmTimer::start();

    if (endsOnPhase)
        onOnDurationExpired();
    else
        onCycleDurationExpired();
    return true;
}

void CPWMTimer::setCycleDuration(unsigned int ms)
{
    Zub::CGuard guard(d->mutex);
    CPWMTimerPrivate::throwErrorOnInvalidParams(ms, d->on);
    d->cycle = ms;
}

void CPWMTimer::setOnDuration(unsigned int ms)
{
    Zub::CGuard guard(d->mutex);
    CPWMTimerPrivate::throwErrorOnInvalidParams(d->cycle, ms);
    d->on = ms;
}

unsigned int CPWMTimer::cycleDuration_ms() const
{
    return d->cycle;
}

unsigned int CPWMTimer::onDuration_ms() const
{
    return d->on;
}

void CPWMTimer::setPWMDutyCycle(unsigned int percent)
{
    const std::uint64_t cycle = d->cycle;
    // 64-bit product: a huge percentage must fail, not wrap into a small
    // on-duration.
    const std::uint64_t on = std::uint64_t{percent} * cycle / 100;
    if (on > cycle)
        CPWMTimerPrivate::throwErrorOnInvalidParams(cycle, on);
    setOnDuration(static_cast<unsigned int>(on));
}

void CPWMTimer::safeSetPWMDutyCycle(unsigned int percent)
{
    setPWMDutyCycle(std::min(percent, 100u));
}

void CPWMTimer::triggerPulse(unsigned int on_ms, unsigned int count, unsigned int off_ms)
{
    const std::uint64_t cycle = std::uint64_t{on_ms} + off_ms;
    if (cycle > std::numeric_limits<std::uint32_t>::max()) {
        throwRangeError("Cycle duration [" + std::to_string(cycle) +
                        "] exceeds the longest cycle duration [" +
                        std::to_string(std::numeric_limits<std::uint32_t>::max()) + "].");
    }
    // Check before anything changes, so a refused pulse train leaves the timer
    // as it was.
    CPWMTimerPrivate::throwErrorOnInvalidParams(cycle, on_ms);

    // Two alarms per pulse; keep the count even so the train ends switched off.
    const std::uint64_t alarms = std::uint64_t{count} * 2;
    setCycleCount(static_cast<unsigned int>(
        std::min<std::uint64_t>(alarms, std::numeric_limits<std::uint32_t>::max() - 1u)));
    {
        // Directly, so the new cycle cannot fail against the old on-duration.
        Zub::CGuard guard(d->mutex);
        d->on = 0;
    }
    setCycleDuration(static_cast<unsigned int>(cycle));
    setOnDuration(on_ms);
    start();
}

void CPWMTimer::onCycleDurationExpired()
{
    if (d->handler)
        d->handler->onCycleDurationExpired(this);
}

void CPWMTimer::onOnDurationExpired()
{
    if (d->handler)
        d->handler->onOnDurationExpired(this);
}

} // namespace Orx
