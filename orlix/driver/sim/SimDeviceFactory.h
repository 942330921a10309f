// Base of the simulated device factories: builds the device from its
// configuration entry and puts it on the bus "SimulatedBus". A derived
// factory only names its type and creates the bare device.
#pragma once

#include "orlix/core/IDeviceFactory.h"
#include "orlix/driver/sim/orlix_sim_export.h"

#include <string>

namespace Orx {

class ORLIX_SIM_EXPORT CSimDeviceFactory : public IDeviceFactory
{
public:
    CSimDeviceFactory() = default;
    ~CSimDeviceFactory() override;

    // The bus every simulated device is put on, whatever "Bus" the entry names.
    static const std::string SimulatedBusName;
    // Adds the device to "SimulatedBus"; the bus registry's configuration
    // error leaves here when that bus is missing.
    static void putOnSimulatedBus(IDeviceInterface* device);

protected:
    // Name from the entry, createSimDevice, setProperties, then the device
    // joins "SimulatedBus". When that bus is missing the bus registry's
    // configuration error leaves here and the device is deleted.
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
    // A new device of the factory's type, owned by the caller.
    virtual IDeviceInterface* createSimDevice(const std::string& name) const = 0;
};

} // namespace Orx
