// Factory of simulated analog-output devices, type "Orx::CSimAnalogOutDevice"; also the
// simulated type of real analog-output devices marked "Simulated".
#pragma once

#include "orlix/driver/sim/SimDeviceFactory.h"
#include "orlix/driver/sim/orlix_sim_export.h"

namespace Orx {

class ORLIX_SIM_EXPORT CSimAnalogOutDeviceFactory : public CSimDeviceFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createSimDevice(const std::string& name) const override;
};

} // namespace Orx
