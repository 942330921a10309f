// Waiting out the alarms of a stopped timer. Internal to orlix_sim.
#pragma once

namespace Zub {
class CAlarmTimer;
}

namespace Orx {
namespace SimDetail {

// Stops the timer and returns once no alarm of it runs or can begin. The
// timer's own stop waits 100 ms at most; an alarm still under way then holds
// the process-wide alarm lock, and none may begin once the timer is stopped,
// so taking that lock once waits it out. From inside an alarm (the lock held
// by this thread) only the stop is done.
void stopAndWaitForAlarms(Zub::CAlarmTimer& timer);

} // namespace SimDetail
} // namespace Orx
