// Factory of "Orx::CVantis4SimAxis": the simulated fourth-generation pump
// axis on the bus "SimulatedBus"; also the simulated type of the real axis.
#pragma once

#include "orlix/driver/canopen/orlix_canopen_export.h"
#include "orlix/driver/sim/SimDeviceFactory.h"

namespace Orx {

class ORLIX_CANOPEN_EXPORT CVantis4SimAxisFactory : public CSimDeviceFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createSimDevice(const std::string& name) const override;
};

} // namespace Orx
