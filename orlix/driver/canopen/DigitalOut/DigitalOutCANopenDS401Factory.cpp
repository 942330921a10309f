/*
 * Builds a digital output driver from its configuration element: the name is read first, the
 * lookup uses it to find the node and its bus, and the profile device found there becomes the
 * driver's node.
 */
#include "orlix/driver/canopen/DigitalOut/DigitalOutCANopenDS401Factory.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/driver/canopen/Bus/DriverNodeLookup.h"
#include "orlix/driver/canopen/CANopenDriverAttach_p.h"
#include "orlix/driver/canopen/DigitalOut/DigitalOutCANopenDS401.h"
#include "parlo/profiles/ds401/DS401GenericIoDevice.h"

namespace Orx {

std::string CDigitalOutCANopenDS401Factory::getTypeName() const
{
    return "Orx::CDigitalOutCANopenDS401";
}

IDeviceInterface* CDigitalOutCANopenDS401Factory::createObjectImpl(const boost::property_tree::ptree& element)
{
    const std::string name = deviceNameFromProperties(element);
    const CDriverNodeLookup lookup(element, name, "Zub::CDS401GenericIoDevice");
    auto* profile = lookup.typedLogicalDevice<Zub::CDS401GenericIoDevice>(CDriverNodeLookup::SHARE_NODE);
    // Ownership of the new driver moves into the call; only a raw pointer comes back.
    return attachCANopenDriver(*lookup.bus(), std::make_unique<CDigitalOutCANopenDS401>(name, profile));
}

} // namespace Orx
