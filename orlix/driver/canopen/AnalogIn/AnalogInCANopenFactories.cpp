/*
 * Builds the DS401 and DS404 analog input drivers from a property tree. Both factories take the
 * same path: the name is read from the element, a lookup finds the node's logical device, and the
 * new driver is attached to the bus of that lookup.
 */
#include "orlix/driver/canopen/AnalogIn/AnalogInCANopenFactories.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/driver/canopen/AnalogIn/AnalogInCANopenDS401.h"
#include "orlix/driver/canopen/AnalogIn/AnalogInCANopenDS404.h"
#include "orlix/driver/canopen/Bus/DriverNodeLookup.h"
#include "orlix/driver/canopen/CANopenDriverAttach_p.h"
#include "parlo/profiles/ds401/DS401GenericIoDevice.h"
#include "parlo/profiles/ds404/DS404MeasurementDevice.h"

namespace Orx {

std::string CAnalogInCANopenDS401Factory::getTypeName() const
{
    return "Orx::CAnalogInCANopenDS401";
}

IDeviceInterface* CAnalogInCANopenDS401Factory::createObjectImpl(const boost::property_tree::ptree& element)
{
    const std::string name = deviceNameFromProperties(element);
    // The class name given here and the template argument below must name the same profile class;
    // change them together.
    const CDriverNodeLookup lookup(element, name, "Zub::CDS401GenericIoDevice");
    auto* profile = lookup.typedLogicalDevice<Zub::CDS401GenericIoDevice>(CDriverNodeLookup::SHARE_NODE);
    return attachCANopenDriver(*lookup.bus(), std::make_unique<CAnalogInCANopenDS401>(name, profile));
}

std::string CAnalogInCANopenDS404Factory::getTypeName() const
{
    return "Orx::CAnalogInCANopenDS404";
}

IDeviceInterface* CAnalogInCANopenDS404Factory::createObjectImpl(const boost::property_tree::ptree& element)
{
    const std::string name = deviceNameFromProperties(element);
    const CDriverNodeLookup lookup(element, name, "Zub::CDS404MeasurementDevice");
    auto* profile = lookup.typedLogicalDevice<Zub::CDS404MeasurementDevice>(CDriverNodeLookup::SHARE_NODE);
    // The driver travels in a unique_ptr, so it is destroyed if attaching throws before taking it
    // over.
    return attachCANopenDriver(*lookup.bus(), std::make_unique<CAnalogInCANopenDS404>(name, profile));
}

} // namespace Orx
