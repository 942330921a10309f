// Builds a continuous-flow pump from a configuration entry of type
// "Orx::CDuofluxPump"; the environment then calls its setProperties.
#pragma once

#include "orlix/core/IDeviceFactory.h"
#include "orlix/device/orlix_device_export.h"

namespace Orx {

class ORLIX_DEVICE_EXPORT CDuofluxPumpFactory : public IDeviceFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
