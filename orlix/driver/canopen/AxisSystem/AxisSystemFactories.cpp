/*
 * Maps three configuration type names to new axis system objects. Each factory returns the name it
 * answers to and builds its system from nothing but the device name in the properties.
 */
#include "orlix/driver/canopen/AxisSystem/AxisSystemFactories.h"

#include "orlix/driver/canopen/AxisSystem/Gyrel.h"
#include "orlix/driver/canopen/AxisSystem/Gyrel360.h"
#include "orlix/driver/canopen/AxisSystem/MultiAxisSystem.h"

namespace Orx {

std::string CMultiAxisSystemFactory::getTypeName() const
{
    return "Orx::CMultiAxisSystem";
}

// The new object is returned as a plain pointer, so the caller takes it over; no axis has been
// looked up at this point.
IDeviceInterface* CMultiAxisSystemFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CMultiAxisSystem(deviceNameFromProperties(properties));
}

std::string CGyrelFactory::getTypeName() const
{
    return "Orx::CGyrel";
}

IDeviceInterface* CGyrelFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CGyrel(deviceNameFromProperties(properties));
}

std::string CGyrel360Factory::getTypeName() const
{
    return "Orx::CGyrel360";
}

IDeviceInterface* CGyrel360Factory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CGyrel360(deviceNameFromProperties(properties));
}

} // namespace Orx
