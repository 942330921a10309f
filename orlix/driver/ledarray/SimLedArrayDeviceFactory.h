// Factory of simulated LED arrays, type "Orx::CSimLedArrayDevice"; also the
// simulated type of real LED arrays marked "Simulated".
#pragma once

#include "orlix/driver/sim/SimDeviceFactory.h"

namespace Orx {

class CSimLedArrayDeviceFactory : public CSimDeviceFactory
{
public:
    ~CSimLedArrayDeviceFactory() override;
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createSimDevice(const std::string& name) const override;
};

} // namespace Orx
