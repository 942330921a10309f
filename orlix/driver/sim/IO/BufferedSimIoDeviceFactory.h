// Factory of buffered simulated multi-I/O devices, type
// "Orx::CBufferedSimIoDevice".
#pragma once

#include "orlix/driver/sim/SimDeviceFactory.h"
#include "orlix/driver/sim/orlix_sim_export.h"

namespace Orx {

class ORLIX_SIM_EXPORT CBufferedSimIoDeviceFactory : public CSimDeviceFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createSimDevice(const std::string& name) const override;
};

} // namespace Orx
