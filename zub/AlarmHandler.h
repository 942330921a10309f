// Receiver of the alarms of a Zub::CAlarmTimer.
#pragma once

#include "zub/zub_export.h"

namespace Zub {

class CAlarmTimer;

class ZUB_EXPORT IAlarmHandler
{
public:
    IAlarmHandler() = default;
    IAlarmHandler(const IAlarmHandler&) = default;
    IAlarmHandler(IAlarmHandler&&) = default;
    IAlarmHandler& operator=(const IAlarmHandler&) = default;
    IAlarmHandler& operator=(IAlarmHandler&&) = default;

    // Called on the timer's thread, under the process-wide alarm lock, once
    // per alarm. Return CAlarmTimer::RUN_TIMER to keep the timer running,
    // CAlarmTimer::STOP_TIMER to end it. Must return promptly.
    virtual bool processAlarm(CAlarmTimer* timer) = 0;

protected:
    // Handlers are never deleted through this interface.
    ~IAlarmHandler() = default;
};

} // namespace Zub
