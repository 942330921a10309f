/*
 * Turns one configuration entry into an LED array device. The name and the "Bus" key are read, the
 * bus is looked up in the environment's registry and cast to CRixBus, and only when that succeeds
 * is the device built and added to the bus.
 */
#include "orlix/driver/ledarray/LedArrayAnalogOutFactory.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/Environment.h"
#include "orlix/driver/ledarray/LedArrayAnalogOutDevice.h"
#include "orlix/driver/ledarray/LedArrayThrow_p.h"
#include "orlix/driver/ledarray/RixBus.h"

#include <memory>

namespace Orx {

CLedArrayAnalogOutFactory::~CLedArrayAnalogOutFactory() = default;

std::string CLedArrayAnalogOutFactory::getTypeName() const
{
    return "Orx::CLedArrayAnalogOutDevice";
}

IDeviceInterface* CLedArrayAnalogOutFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const std::string name = deviceNameFromProperties(properties);
    const std::string busName = properties.get<std::string>("Bus");
    const std::shared_ptr<IBus> bus = CEnvironment::getInstance()->busRegistry().get(busName);
    auto* rixBus = dynamic_cast<CRixBus*>(bus.get());
    if (rixBus == nullptr) {
        LedArray::throwLogged("CBadCastException",
                              CBadCastException("Could not cast IBus " + busName + " to CRixBus object."));
    }
    auto device = std::make_unique<CLedArrayAnalogOutDevice>(name);
    // The unique_ptr still owns the device here, so an exception from addDevice destroys it;
    // release hands it to the caller only once the bus has it.
    rixBus->addDevice(device.get());
    return device.release();
}

const char* CLedArrayAnalogOutFactory::simulatedTypeName() const
{
    return "Orx::CSimLedArrayDevice";
}

} // namespace Orx
