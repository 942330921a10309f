// Base of the device factories that offer a simulated substitute: an entry
// with "Simulated" true is built by the factory of the simulated type, on the
// simulation's bus, under the entry's own name.
#pragma once

#include "orlix/core/IDeviceFactory.h"
#include "orlix/device/orlix_device_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

namespace Orx {

class ORLIX_DEVICE_EXPORT CDeviceFactory : public IDeviceFactory
{
public:
    CDeviceFactory();
    CDeviceFactory(const CDeviceFactory& other);
    CDeviceFactory& operator=(const CDeviceFactory& other);
    ~CDeviceFactory() override;

    // "Simulated" is read as an optional boolean ("true", "false", "1", "0");
    // missing or unreadable counts as false. The caller owns the result.
    IDeviceInterface* createObject(const boost::property_tree::ptree& properties) override;

protected:
    // The registered type name of the simulated substitute.
    virtual const char* simulatedTypeName() const = 0;

    // Builds the substitute from a copy of the entry whose "Bus" is
    // "SimulatedBus". An unregistered simulated type throws the registry's
    // CConfigurationException.
    IDeviceInterface* createSimDevice(const boost::property_tree::ptree& properties);
};

} // namespace Orx
