// The private part of CGyrel, extended by the 360-degree system's.
#pragma once

#include "orlix/driver/canopen/AxisSystem/AxisSystemTimer_p.h"
#include "orlix/driver/canopen/AxisSystem/Gyrel.h"
#include "zub/AlarmHandler.h"
#include "zub/AlarmTimerManager.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Zub {
class CRemoteDevice;
}

namespace Orx {

class CDigitalInChannel;
class IAxisInterface;

class CGyrelPrivate : public Zub::IAlarmHandler
{
public:
    enum eState
    {
        STATE_IDLE = 0,
        STATE_LIFT_HOMING = 1,
        STATE_ROTATION_HOMING = 2,
        STATE_RADIUS_HOMING = 3,
    };

    explicit CGyrelPrivate(CGyrel* system);
    virtual ~CGyrelPrivate();
    CGyrelPrivate(const CGyrelPrivate&) = delete;
    CGyrelPrivate& operator=(const CGyrelPrivate&) = delete;

    bool processAlarm(Zub::CAlarmTimer* timer) override;
    void activateState(eState next);
    // The axis by id; CDeviceAccessException 517 before configuration.
    IAxisInterface* axis(CGyrel::eAxisId id) const;
    // One tick of the homing sequence, under the device lock.
    bool homingStep();

    CGyrel* const owner;
    // Device properties 0 and 1; written without the device lock.
    std::atomic<bool> upperLimitInterlock{false};
    std::atomic<CDigitalInChannel*> upperLimitInput{nullptr};
    // Set by setProperties, read-only afterwards: rotation, radius, lift.
    std::vector<IAxisInterface*> axes;
    Zub::CRemoteDevice* node = nullptr;
    double jibLength = 0.0;
    // The homing state, under the device lock.
    eState state = STATE_IDLE;
    bool homingAttained = false;
    std::unique_ptr<Zub::CAlarmTimerManager> timerManager;
    // Destroyed (its alarms waited for) before the fields above.
    CAxisSystemTimer stateTimer;
};

} // namespace Orx
