#include "orlix/driver/canopen/AnalogOut/AnalogOutCANopenFactories.h"

#include "orlix/driver/canopen/AnalogOut/AnalogOutCANopenDS401.h"
#include "orlix/driver/canopen/AnalogOut/AnalogOutCANopenDS404.h"
#include "orlix/driver/canopen/CANopenDriverNode_p.h"
#include "parlo/profiles/ds401/DS401GenericIoDevice.h"
#include "parlo/profiles/ds404/DS404MeasurementDevice.h"

#include <boost/property_tree/ptree.hpp>

namespace Orx {

std::string CAnalogOutCANopenDS401Factory::getTypeName() const
{
    return "Orx::CAnalogOutCANopenDS401";
}

IDeviceInterface* CAnalogOutCANopenDS401Factory::createObjectImpl(const boost::property_tree::ptree& element)
{
    const CCANopenDriverNode node = CANopenDriverNode::make(element);
    auto* profile = CANopenDriverNode::profile<Zub::CDS401GenericIoDevice>(node, "Zub::CDS401GenericIoDevice");
    return CANopenDriverNode::attach(node, std::make_unique<CAnalogOutCANopenDS401>(node.name, profile));
}

std::string CAnalogOutCANopenDS404Factory::getTypeName() const
{
    return "Orx::CAnalogOutCANopenDS404";
}

IDeviceInterface* CAnalogOutCANopenDS404Factory::createObjectImpl(const boost::property_tree::ptree& element)
{
    const CCANopenDriverNode node = CANopenDriverNode::make(element);
    auto* profile = CANopenDriverNode::profile<Zub::CDS404MeasurementDevice>(node, "Zub::CDS404MeasurementDevice");
    return CANopenDriverNode::attach(node, std::make_unique<CAnalogOutCANopenDS404>(node.name, profile));
}

} // namespace Orx
