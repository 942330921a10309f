/*
 * Stops a timer, then passes once through the shared alarm lock; stopping first keeps new alarms
 * from following the wait.
 */
#include "orlix/driver/sim/SimAlarmBarrier_p.h"

#include "zub/AlarmTimer.h"

namespace Orx {
namespace SimDetail {

void stopAndWaitForAlarms(Zub::CAlarmTimer& timer)
{
    timer.stop();
    Zub::CAlarmTimer::CAlarmLock& alarmLock = Zub::CAlarmTimer::alarmLock();
    if (!alarmLock.isHeldByCurrentThread()) {
        alarmLock.lock();
        alarmLock.unlock();
    }
}

} // namespace SimDetail
} // namespace Orx
