// A local CiA 434 syringe pump: a laboratory-automation slave with the pump,
// syringe and valve objects that a master-side pump profile reads and
// writes, their write checks, and the set of direct commands it accepts.
// It doses nothing itself: the pump application derives its private part
// from CSyringePumpSlavePrivate and executes the accepted commands there.
#pragma once

#include "parlo/parlo_export.h"
#include "parlo/profiles/ds434/LabAutomationSlave.h"

#include <memory>

namespace Zub {
namespace DS434Pump {

class CSyringePumpSlavePrivate;

class PARLO_EXPORT CSyringePumpSlave : public DS434::CLabAutomationSlave
{
public:
    static constexpr std::uint32_t DEVICE_TYPE = 0x010201B2u;

    ~CSyringePumpSlave() override;

    // Adds the dosing, valve and further commands that the pump options
    // (6021h) enable; called by the application, repeatable.
    void init() override;

    CSyringePumpSlavePrivate* d_func();
    const CSyringePumpSlavePrivate* d_func() const;

protected:
    CSyringePumpSlave(std::unique_ptr<CSyringePumpSlavePrivate> d, unsigned char nodeId);
};

} // namespace DS434Pump
} // namespace Zub
