#include "orlix/common/PWMTimer.h"

#include "orlix/common/LoggedThrow.h"
#include "zub/Guard.h"
#include "zub/Mutex.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace Orx {

namespace {

[[noreturn]] void throwRangeError(const std::string& text)
{
    throwLogged<std::range_error>("std::range_error", text);
}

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
}

CPWMTimer::CPWMTimer(IPWMAlarmHandler* handler, Zub::CAlarmTimerManager* manager)
    : Zub::CAlarmTimer(0, 0, nullptr, manager),
      d(std::make_unique<CPWMTimerPrivate>(this, handler, 0, 0))
{
}

CPWMTimer::~CPWMTimer()
{
    // alarm() uses the private part and hands this timer to the handler.
    stopAndWaitForAlarms();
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
    // Nothing of this object may be touched after the handler returns: the
    // handler may have destroyed the timer.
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
