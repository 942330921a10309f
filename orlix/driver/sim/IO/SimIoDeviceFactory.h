// Factory of simulated multi-I/O devices, type "Orx::CSimIoDevice"; also the
// simulated type of the real multi-I/O drivers. The device is put on
// "SimulatedBus" unconfigured: the environment's setProperties creates its
// I/O objects.
#pragma once

#include "orlix/core/IDeviceFactory.h"
#include "orlix/driver/sim/orlix_sim_export.h"

namespace Orx {

class ORLIX_SIM_EXPORT CSimIoDeviceFactory : public IDeviceFactory
{
public:
    std::string getTypeName() const override;

protected:
    // When "SimulatedBus" is missing the device built is deleted and the bus
    // registry's configuration error leaves here.
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
