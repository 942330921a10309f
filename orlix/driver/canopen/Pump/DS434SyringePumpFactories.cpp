/*
 * Creates the driver for a CiA 434 syringe pump from its configuration element, with one factory
 * per firmware generation. Each takes the device name from the element, looks up the bus and the
 * profile object of its node, builds the driver on that profile and hands it to
 * attachCANopenDriver together with the bus.
 */
#include "orlix/driver/canopen/Pump/DS434SyringePumpFactories.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/driver/canopen/Bus/DriverNodeLookup.h"
#include "orlix/driver/canopen/CANopenDriverAttach_p.h"
#include "orlix/driver/canopen/Pump/DS434SyringePump.h"
#include "orlix/driver/canopen/Pump/DS434SyringePumpV0.h"
#include "parlo/profiles/ds434/SyringePumpDevice.h"
#include "parlo/profiles/ds434/SyringePumpDeviceV0.h"

namespace Orx {

std::string CDS434SyringePumpFactory::getTypeName() const
{
    return "Orx::CDS434SyringePump";
}

IDeviceInterface* CDS434SyringePumpFactory::createObjectImpl(const boost::property_tree::ptree& element)
{
    const std::string name = deviceNameFromProperties(element);
    const CDriverNodeLookup lookup(element, name, "Zub::DS434Pump::CSyringePumpDevice");
    // The type asked for here is the one the driver later casts its stored profile back to, so
    // both must stay the same class.
    auto* profile = lookup.typedLogicalDevice<Zub::DS434Pump::CSyringePumpDevice>(CDriverNodeLookup::SHARE_NODE);
    return attachCANopenDriver(*lookup.bus(), std::make_unique<CDS434SyringePump>(profile, element));
}

std::string CDS434SyringePumpV0Factory::getTypeName() const
{
    return "Orx::CDS434SyringePumpV0";
}

IDeviceInterface* CDS434SyringePumpV0Factory::createObjectImpl(const boost::property_tree::ptree& element)
{
    const std::string name = deviceNameFromProperties(element);
    const CDriverNodeLookup lookup(element, name, "Zub::DS434Pump::CSyringePumpDeviceV0");
    // Must remain the V0 profile, the type this driver's constructor takes and its pumpProfile
    // casts to.
    auto* profile = lookup.typedLogicalDevice<Zub::DS434Pump::CSyringePumpDeviceV0>(CDriverNodeLookup::SHARE_NODE);
    return attachCANopenDriver(*lookup.bus(), std::make_unique<CDS434SyringePumpV0>(profile, element));
}

} // namespace Orx
