// The alarm timer of an axis system's private part. Its handler (or callback)
// lives in the object that owns the timer, so destroying the timer waits
// until none of its alarms runs any more, also one that stop() stopped
// waiting for after its grace period (a tick blocked on the device lock).
#pragma once

#include "zub/AlarmTimer.h"

namespace Orx {

class CAxisSystemTimer : public Zub::CAlarmTimer
{
public:
    using Zub::CAlarmTimer::CAlarmTimer;
    ~CAxisSystemTimer() override { stopAndWaitForAlarms(); }

    // Stops the timer for good and waits as the destructor does. The owner
    // calls it first thing in its destructor, while everything its alarms
    // reach still exists.
    void close() { stopAndWaitForAlarms(); }

    // The base alarm with its alarm lock; overridden only so that the
    // destructor's wait covers the handler.
    bool alarm() override { return Zub::CAlarmTimer::alarm(); }
};

} // namespace Orx
