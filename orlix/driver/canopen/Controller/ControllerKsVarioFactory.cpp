/*
 * Builds a KS Vario controller device from a configuration element: it finds the node's controller
 * object and passes a new driver, along with the bus, to the attach helper.
 */
#include "orlix/driver/canopen/Controller/ControllerKsVarioFactory.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/driver/canopen/Bus/DriverNodeLookup.h"
#include "orlix/driver/canopen/CANopenDriverAttach_p.h"
#include "orlix/driver/canopen/Controller/ControllerKsVario.h"
#include "parlo/driver/ds301/KsVarioCtrl.h"

namespace Orx {

std::string CControllerKsVarioFactory::getTypeName() const
{
    return "Orx::CControllerKsVario";
}

IDeviceInterface* CControllerKsVarioFactory::createObjectImpl(const boost::property_tree::ptree& element)
{
    // Read first because both the lookup and the driver are given this name.
    const std::string name = deviceNameFromProperties(element);
    const CDriverNodeLookup lookup(element, name, "Zub::CKsVarioCtrl");
    auto* controller = lookup.typedLogicalDevice<Zub::CKsVarioCtrl>(CDriverNodeLookup::SHARE_NODE);
    return attachCANopenDriver(*lookup.bus(), std::make_unique<CControllerKsVario>(name, controller));
}

} // namespace Orx
