// Creates devices of one type from a configuration entry.
// Concrete factories implement createObjectImpl; createObject hands back what
// it returns (null included), and the caller owns the product. The order of
// the virtual operations is shared by every driver library; do not reorder.
#pragma once

#include "orlix/common/Factory.h"
#include "orlix/common/FactoryRegistry.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/core/orlix_core_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <string>

namespace Orx {

class ORLIX_CORE_EXPORT IDeviceFactory : public IFactory
{
public:
    IDeviceFactory();
    IDeviceFactory(const IDeviceFactory& other);
    IDeviceFactory& operator=(const IDeviceFactory& other);

    ~IDeviceFactory() override;

protected:
    virtual IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) = 0;

public:
    virtual IDeviceInterface* createObject(const boost::property_tree::ptree& properties);

    // The device name of a configuration entry: a non-empty "Name" attribute,
    // otherwise the required "DeviceName" element.
    static std::string deviceNameFromProperties(const boost::property_tree::ptree& properties);

protected:
    // The environment's device-factory registry, to reach sibling factories.
    CFactoryRegistry<IDeviceFactory>& deviceFactoryRegistry();
};

} // namespace Orx
