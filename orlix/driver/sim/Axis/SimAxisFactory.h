// Factory of simulated axes, type "Orx::CSimAxis"; also the simulated type
// of every real axis marked "Simulated".
#pragma once

#include "orlix/driver/sim/SimDeviceFactory.h"
#include "orlix/driver/sim/orlix_sim_export.h"

namespace Orx {

class ORLIX_SIM_EXPORT CSimAxisFactory : public CSimDeviceFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createSimDevice(const std::string& name) const override;
};

} // namespace Orx
