// The private part of CAxisCANopenDS402, base of the private parts of every
// CANopen axis. It receives the drive's emergency messages on the stack's
// event thread and owns the axis's homing interface.
#pragma once

#include "orlix/device/axis/IAxisInterface_p.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"
#include "zub/Sigslot.h"

#include <atomic>
#include <memory>

namespace Zub {
class CEmcyMsg;
namespace DS402 {
class CDriveDevice;
}
} // namespace Zub

namespace Orx {

class CAxisCANopenDS402;
class CHomingInterfaceCANopenDS402;

class ORLIX_CANOPEN_EXPORT CAxisCANopenDS402Private : public IAxisInterfacePrivate,
                                                      public sigslot::has_slots<sigslot::multi_threaded_local>
{
public:
    explicit CAxisCANopenDS402Private(CAxisCANopenDS402* axis);
    ~CAxisCANopenDS402Private() override;

    // Re-emits the message as the axis's emergencyOccurred.
    void onEmcy(const Zub::CEmcyMsg& message);

    CAxisCANopenDS402* owner;
    // Belongs to the node the bus made.
    Zub::DS402::CDriveDevice* drive = nullptr;
    std::unique_ptr<CHomingInterfaceCANopenDS402> homing;
    // Whether the drive's event listener was set through this axis, so the
    // destructor takes it back.
    std::atomic<bool> driveListenerSet{false};
};

} // namespace Orx
