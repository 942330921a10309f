// A Trinamic TMCM three-axis stepper module: one CANopen node whose logical
// devices 0, 1 and 2 are its axes. The host defines the PDOs, emergency
// messages name their axis, and the module owns its axes.
#pragma once

#include "parlo/device/RemoteDevice.h"

#include <memory>

namespace Zub {
namespace Trinamic {

class CTmcmLogicalDrive;
class CTmcmTripleAxisStepperModulePrivate;

class PARLO_EXPORT CTmcmTripleAxisStepperModule : public CRemoteDevice
{
public:
    static constexpr unsigned char AXIS_COUNT = 3;

    explicit CTmcmTripleAxisStepperModule(unsigned char nodeId);
    // Deletes the axes before the node goes.
    ~CTmcmTripleAxisStepperModule() override;

    // Null for an index the node has no axis at.
    CTmcmLogicalDrive* axis(unsigned char index) const;

protected:
    // Byte 4 of the frame when it names an axis (0 to 2), else axis 0.
    int logicalDeviceIndexFromEmcyMsg(const CEmcyMsg& msg) const override;

private:
    std::unique_ptr<CTmcmTripleAxisStepperModulePrivate> d;
};

} // namespace Trinamic
} // namespace Zub
