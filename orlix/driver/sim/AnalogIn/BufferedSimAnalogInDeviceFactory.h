// Factory of buffered simulated analog-input devices, type
// "Orx::CBufferedSimAnalogInDevice".
#pragma once

#include "orlix/driver/sim/SimDeviceFactory.h"
#include "orlix/driver/sim/orlix_sim_export.h"

namespace Orx {

class ORLIX_SIM_EXPORT CBufferedSimAnalogInDeviceFactory : public CSimDeviceFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createSimDevice(const std::string& name) const override;
};

} // namespace Orx
