// Homing of the simulated axis: a run is a fixed 2000 ms wait on an alarm
// timer, after which the axis stands at device position 0, whatever the
// method, offset or speeds. A second findHome during a run restarts the wait.
#pragma once

#include "orlix/device/axis/IHomingInterface.h"
#include "orlix/driver/sim/orlix_sim_export.h"
#include "zub/AlarmHandler.h"

#include <memory>

namespace Zub {
class CAlarmClock;
class CAlarmTimer;
}

namespace Orx {

class CSimAxis;
class CSimHomingInterfacePrivate;

class ORLIX_SIM_EXPORT CSimHomingInterface : public IHomingInterface, public Zub::IAlarmHandler
{
public:
    static constexpr unsigned int HomingDurationMs = 2000;

    explicit CSimHomingInterface(CSimAxis* axis);
    CSimHomingInterface(const CSimHomingInterface&) = delete;
    CSimHomingInterface& operator=(const CSimHomingInterface&) = delete;
    ~CSimHomingInterface() override;

    void setHomingSwitchSpeed(double speed) override;
    // 1000.0 until set.
    double getHomingSwitchSpeed() override;
    // Only logged.
    void setHomingIndexSpeed(double speed) override;
    void setHomingOffset(double offset) override;
    double getHomingOffset() override;
    // Bus check of the axis, then the wait starts (or starts again).
    void findHome(int method) override;
    void findHome() override;
    // Only logged.
    void setHomingMethod(int method) override;
    // No run is pending and the last run did zero the axis.
    bool isHomingAttained() override;
    // Puts the wait of a run on another time base than the system's
    // monotonic clock (a test's clock, which it steps to the due time the
    // run armed); null puts it back. Only while no run is pending, else
    // std::logic_error.
    void setAlarmClock(std::shared_ptr<Zub::CAlarmClock> clock);

    // Zeroes the axis at the end of the wait. A zeroing that fails (the bus
    // went down meanwhile) is logged, and the homing counts as not attained.
    bool processAlarm(Zub::CAlarmTimer* timer) override;

    // Stops a pending run and waits until its alarm cannot run any more.
    void stop();

private:
    std::unique_ptr<CSimHomingInterfacePrivate> d;
};

} // namespace Orx
