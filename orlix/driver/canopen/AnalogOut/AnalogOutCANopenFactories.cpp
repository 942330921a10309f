/*
 * Builds the two CANopen analog output drivers from a configuration element. Each factory reads
 * the device name, looks up the node's logical device as the profile class it needs and hands a
 * new driver to the bus that the lookup found.
 */
#include "orlix/driver/canopen/AnalogOut/AnalogOutCANopenFactories.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/driver/canopen/AnalogOut/AnalogOutCANopenDS401.h"
#include "orlix/driver/canopen/AnalogOut/AnalogOutCANopenDS404.h"
#include "orlix/driver/canopen/Bus/DriverNodeLookup.h"
#include "orlix/driver/canopen/CANopenDriverAttach_p.h"
#include "parlo/profiles/ds401/DS401GenericIoDevice.h"
#include "parlo/profiles/ds404/DS404MeasurementDevice.h"

namespace Orx {

std::string CAnalogOutCANopenDS401Factory::getTypeName() const
{
    return "Orx::CAnalogOutCANopenDS401";
}

IDeviceInterface* CAnalogOutCANopenDS401Factory::createObjectImpl(const boost::property_tree::ptree& element)
{
    const std::string name = deviceNameFromProperties(element);
    // The class is named twice, as text here and as the template argument below; change both
    // together.
    const CDriverNodeLookup lookup(element, name, "Zub::CDS401GenericIoDevice");
    auto* profile = lookup.typedLogicalDevice<Zub::CDS401GenericIoDevice>(CDriverNodeLookup::SHARE_NODE);
    // The driver travels in a unique_ptr, so attachCANopenDriver takes over its ownership. This
    // method does not call connectToDevice itself, which the driver needs before its first
    // transfer.
    return attachCANopenDriver(*lookup.bus(), std::make_unique<CAnalogOutCANopenDS401>(name, profile));
}

std::string CAnalogOutCANopenDS404Factory::getTypeName() const
{
    return "Orx::CAnalogOutCANopenDS404";
}

IDeviceInterface* CAnalogOutCANopenDS404Factory::createObjectImpl(const boost::property_tree::ptree& element)
{
    const std::string name = deviceNameFromProperties(element);
    const CDriverNodeLookup lookup(element, name, "Zub::CDS404MeasurementDevice");
    auto* profile = lookup.typedLogicalDevice<Zub::CDS404MeasurementDevice>(CDriverNodeLookup::SHARE_NODE);
    return attachCANopenDriver(*lookup.bus(), std::make_unique<CAnalogOutCANopenDS404>(name, profile));
}

} // namespace Orx
