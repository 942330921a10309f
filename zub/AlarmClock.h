// The time base of an alarm timer: the monotonic time on which it arms its
// alarms, and the wait of its thread until the next one is due. Every timer
// runs on the system's monotonic clock unless a subclass puts another in
// place; a test does, to read the due times a timer arms and to step to
// them instead of sleeping.
#pragma once

#include "zub/zub_export.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace Zub {

class ZUB_EXPORT CAlarmClock
{
public:
    using Clock = std::chrono::steady_clock;

    CAlarmClock() = default;
    virtual ~CAlarmClock();
    CAlarmClock(const CAlarmClock&) = delete;
    CAlarmClock& operator=(const CAlarmClock&) = delete;

    // The system's monotonic clock; never destroyed.
    static CAlarmClock& system();

    virtual Clock::time_point now() const;
    // Returns once due has come on this clock, once wake() was called for
    // wakeCount after it last held ticket, or spuriously: the caller tests
    // its state again. The timer raises wakeCount before it calls wake().
    virtual void sleepUntil(const std::atomic<std::uint32_t>& wakeCount, std::uint32_t ticket,
                            Clock::time_point due);
    // Wakes the threads sleeping on wakeCount.
    virtual void wake(std::atomic<std::uint32_t>& wakeCount);
};

} // namespace Zub
