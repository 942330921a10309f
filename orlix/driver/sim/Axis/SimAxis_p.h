// The private part of CSimAxis. Simulated pump axes derive their own private
// part from it; the axis reaches it only through d_func.
#pragma once

#include "orlix/device/axis/IAxisInterface_p.h"
#include "orlix/driver/sim/orlix_sim_export.h"
#include "zub/DateTime.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace Zub {
class CMutex;
}

namespace Orx {

class CSimAxis;
class CSimBus;
class CSimHomingInterface;
class CSimAxisDigitalIn;
class CSimAxisDigitalOut;
class CSimAxisAnalogIn;
class CSimAxisAnalogOut;

class ORLIX_SIM_EXPORT CSimAxisPrivate : public IAxisInterfacePrivate
{
public:
    explicit CSimAxisPrivate(CSimAxis* q);
    ~CSimAxisPrivate() override;

    // Motion, device units; the axis stands exactly when start == target.
    double m_StartPos = 0.0;
    double m_DevVelocity = 0.0;
    double m_TargetPos = 0.0;
    // 0 disabled, 1 enabled, 2 fault.
    std::int32_t m_State = 0;
    // Kept for startMotion, in the axis's units.
    double m_MotionTargetPos = 0.0;
    double m_MotionVelocity = 0.0;
    // Guards everything above and below; also the device-access lock.
    std::unique_ptr<Zub::CMutex> m_Mutex;
    std::shared_ptr<CSimAxisDigitalIn> m_DigitalIn;
    std::shared_ptr<CSimAxisDigitalOut> m_DigitalOut;
    std::shared_ptr<CSimAxisAnalogIn> m_AnalogIn;
    std::shared_ptr<CSimAxisAnalogOut> m_AnalogOut;
    Zub::CDateTime m_StartTime;
    bool m_EndlessMove = false;
    // Set once, when the axis is put on its bus; read by the homing alarm.
    std::atomic<CSimBus*> m_SimBus{nullptr};
    // Owned; the base part's homing-interface pointer names it.
    std::unique_ptr<CSimHomingInterface> m_Homing;
    // The clock of the motion: whole-second wall-clock time. Tests step it.
    std::function<Zub::CDateTime()> now;
};

} // namespace Orx
