#include "orlix/driver/canopen/AnalogIn/AnalogInCANopenFactories.h"

#include "orlix/driver/canopen/AnalogIn/AnalogInCANopenDS401.h"
#include "orlix/driver/canopen/AnalogIn/AnalogInCANopenDS404.h"
#include "orlix/driver/canopen/CANopenDriverNode_p.h"
#include "parlo/profiles/ds401/DS401GenericIoDevice.h"
#include "parlo/profiles/ds404/DS404MeasurementDevice.h"

#include <boost/property_tree/ptree.hpp>

namespace Orx {

std::string CAnalogInCANopenDS401Factory::getTypeName() const
{
    return "Orx::CAnalogInCANopenDS401";
}

IDeviceInterface* CAnalogInCANopenDS401Factory::createObjectImpl(const boost::property_tree::ptree& element)
{
    const CCANopenDriverNode node = CANopenDriverNode::make(element);
    auto* profile = CANopenDriverNode::profile<Zub::CDS401GenericIoDevice>(node, "Zub::CDS401GenericIoDevice");
    return CANopenDriverNode::attach(node, std::make_unique<CAnalogInCANopenDS401>(node.name, profile));
}

std::string CAnalogInCANopenDS404Factory::getTypeName() const
{
    return "Orx::CAnalogInCANopenDS404";
}

IDeviceInterface* CAnalogInCANopenDS404Factory::createObjectImpl(const boost::property_tree::ptree& element)
{
    const CCANopenDriverNode node = CANopenDriverNode::make(element);
    auto* profile = CANopenDriverNode::profile<Zub::CDS404MeasurementDevice>(node, "Zub::CDS404MeasurementDevice");
    return CANopenDriverNode::attach(node, std::make_unique<CAnalogInCANopenDS404>(node.name, profile));
}

} // namespace Orx
