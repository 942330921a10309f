/*
 * Builds a syringe pump on an already created drive axis and fills in its product type from that
 * axis. The drive's type is tried when the pump connects and again on the environment's connected
 * signal, so either order of connecting works. The factory finds the axis by name before it
 * creates the pump.
 */
#include "orlix/driver/canopen/Pump/VantisEposSyringePump.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IDeviceIoInterface.h"
#include "orlix/device/axis/IAxisInterface.h"

namespace Orx {

namespace {
const std::uint8_t kProductTypeUndefined = 255;
} // namespace

CVantisEposSyringePump::CVantisEposSyringePump(IAxisInterface* drive, const std::string& name)
    : CSyringePumpWithDrive(drive, name)
{
    // The slot captures this, so the connection must not outlive the pump.
    m_environmentConnected =
        CEnvironment::getInstance()->connected().connect([this] { adoptDriveProductType(); });
}

CVantisEposSyringePump::~CVantisEposSyringePump()
{
    m_environmentConnected.disconnect();
}

void CVantisEposSyringePump::connectToDevice()
{
    CSyringePumpWithDrive::connectToDevice();
    adoptDriveProductType();
}

void CVantisEposSyringePump::adoptDriveProductType()
{
    // With 255 as undefined, a drive type of 12 replaces a pump's 255 but not its 7.
    const std::uint8_t driveType = drive()->device()->productType();
    if (driveType != kProductTypeUndefined && productType() == kProductTypeUndefined)
        setProductType(driveType);
}

IDeviceIoInterface* CVantisEposSyringePump::ioInterface()
{
    return dynamic_cast<IDeviceIoInterface*>(drive());
}

std::string CVantisEposSyringePumpFactory::getTypeName() const
{
    return "Orx::CVantisEposSyringePump";
}

IDeviceInterface* CVantisEposSyringePumpFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const std::string name = deviceNameFromProperties(properties);
    // A missing "DriveDevice" key throws here, before a pump is allocated.
    IAxisInterface* drive = IAxisInterface::NameServer.lookup(properties.get<std::string>("DriveDevice"));
    return new CVantisEposSyringePump(drive, name);
}

} // namespace Orx
