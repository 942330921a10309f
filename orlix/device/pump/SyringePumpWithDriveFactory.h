// Builds a syringe pump on the drive axis that "DriveDevice" names; the
// configuration type is "Orx::CSyringePump".
#pragma once

#include "orlix/core/IDeviceFactory.h"
#include "orlix/device/orlix_device_export.h"

namespace Orx {

class ORLIX_DEVICE_EXPORT CSyringePumpWithDriveFactory : public IDeviceFactory
{
public:
    std::string getTypeName() const override;

protected:
    // A missing "DriveDevice" raises the property tree's error, a name no
    // axis carries a CConfigurationException.
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
