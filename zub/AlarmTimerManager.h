// Token that callers pass to alarm-timer constructors; the timers keep no
// reference to it. Created with Zub::CAlarmTimer::createTimerManager().
#pragma once

#include "zub/zub_export.h"

namespace Zub {

class ZUB_EXPORT CAlarmTimerManager
{
public:
    CAlarmTimerManager() = default;
    virtual ~CAlarmTimerManager();
    CAlarmTimerManager(const CAlarmTimerManager&) = delete;
    CAlarmTimerManager& operator=(const CAlarmTimerManager&) = delete;
};

} // namespace Zub
