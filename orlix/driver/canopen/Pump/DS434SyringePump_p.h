// The private part of the CiA 434 syringe pumps: the profile, the unit
// converter, the limits read from the device, the target flow, and the
// emergency receiver. Fields change under the pump's device lock.
#pragma once

#include "orlix/device/pump/ISyringePumpInterface_p.h"
#include "orlix/driver/canopen/Pump/DS434PumpSiUnits.h"
#include "zub/Sigslot.h"

#include <cstdint>
#include <memory>

namespace Zub {
class CEmcyMsg;
namespace DS434Pump {
class CSyringePumpDeviceBase;
}
} // namespace Zub

namespace Orx {

class CDS434PumpAnalogIn;
class CDS434PumpDigitalIn;
class CDS434PumpDigitalOut;
class CDS434SyringePumpBase;

class CDS434SyringePumpPrivate : public ISyringePumpInterfacePrivate,
                                 public sigslot::has_slots<sigslot::multi_threaded_local>
{
public:
    CDS434SyringePumpPrivate(CDS434SyringePumpBase* owner, Zub::DS434Pump::CSyringePumpDeviceBase* profile);
    ~CDS434SyringePumpPrivate() override;

    // Re-emits the node's emergency as the pump's.
    void onEmcy(const Zub::CEmcyMsg& message);

    CDS434SyringePumpBase* owner;
    Zub::DS434Pump::CSyringePumpDeviceBase* device;
    std::unique_ptr<CDS434PumpSiUnits> units{new CDS434PumpSiUnits};
    std::uint32_t maximumFlowAcceleration = 0;
    std::uint32_t minimumFlowAcceleration = 0;
    std::uint32_t maximumFlow = 0;
    std::uint32_t minimumFlow = 0;
    std::uint32_t maximumVolume = 0;
    double travelRange_mm = 0.0;
    std::int32_t targetFlow = 0;
    // Older firmware: the axis accelerations in mm/min/s.
    double minimumAxisAcceleration = 228.624;
    double maximumAxisAcceleration = 228.624;
    // Current firmware: the pump's I/O devices.
    std::shared_ptr<CDS434PumpDigitalIn> digitalIn;
    std::shared_ptr<CDS434PumpDigitalOut> digitalOut;
    std::shared_ptr<CDS434PumpAnalogIn> analogIn;
};

} // namespace Orx
