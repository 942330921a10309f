#include "orlix/driver/canopen/DigitalOut/DigitalOutCANopenDS401Factory.h"

#include "orlix/driver/canopen/CANopenDriverNode_p.h"
#include "orlix/driver/canopen/DigitalOut/DigitalOutCANopenDS401.h"
#include "parlo/profiles/ds401/DS401GenericIoDevice.h"

#include <boost/property_tree/ptree.hpp>

namespace Orx {

std::string CDigitalOutCANopenDS401Factory::getTypeName() const
{
    return "Orx::CDigitalOutCANopenDS401";
}

IDeviceInterface* CDigitalOutCANopenDS401Factory::createObjectImpl(const boost::property_tree::ptree& element)
{
    const CCANopenDriverNode node = CANopenDriverNode::make(element);
    auto* profile = CANopenDriverNode::profile<Zub::CDS401GenericIoDevice>(node, "Zub::CDS401GenericIoDevice");
    return CANopenDriverNode::attach(node, std::make_unique<CDigitalOutCANopenDS401>(node.name, profile));
}

} // namespace Orx
