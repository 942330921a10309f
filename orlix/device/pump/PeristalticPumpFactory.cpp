/*
 * Creates a peristaltic pump from its configuration, looking up the drive axis by name.
 */
#include "orlix/device/pump/PeristalticPumpFactory.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/pump/PeristalticPump.h"

namespace Orx {

std::string CPeristalticPumpFactory::getTypeName() const
{
    return "Orx::CPeristalticPump";
}

IDeviceInterface*
CPeristalticPumpFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const std::string name = deviceNameFromProperties(properties);
    // No default is given, so a missing key throws.
    const std::string driveName = properties.get<std::string>("DriveDevice");
    // The drive must already be registered under this name when the pump is created.
    IAxisInterface* drive = IAxisInterface::NameServer.lookup(driveName);
    return new CPeristalticPump(drive, name);
}

} // namespace Orx
