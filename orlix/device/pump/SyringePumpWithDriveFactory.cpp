/*
 * Finds the configured drive axis by name and creates a syringe pump on it, so the axis must
 * already be registered when the pump is created.
 */
#include "orlix/device/pump/SyringePumpWithDriveFactory.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/pump/SyringePumpWithDrive.h"

namespace Orx {

std::string CSyringePumpWithDriveFactory::getTypeName() const
{
    return "Orx::CSyringePump";
}

IDeviceInterface*
CSyringePumpWithDriveFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const std::string name = deviceNameFromProperties(properties);
    const std::string driveName = properties.get<std::string>("DriveDevice");
    IAxisInterface* drive = IAxisInterface::NameServer.lookup(driveName);
    // A failed lookup throws before the allocation, so no pump is left behind.
    return new CSyringePumpWithDrive(drive, name);
}

} // namespace Orx
