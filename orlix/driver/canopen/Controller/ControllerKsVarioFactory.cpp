#include "orlix/driver/canopen/Controller/ControllerKsVarioFactory.h"

#include "orlix/driver/canopen/CANopenDriverNode_p.h"
#include "orlix/driver/canopen/Controller/ControllerKsVario.h"
#include "parlo/driver/ds301/KsVarioCtrl.h"

#include <boost/property_tree/ptree.hpp>

namespace Orx {

std::string CControllerKsVarioFactory::getTypeName() const
{
    return "Orx::CControllerKsVario";
}

IDeviceInterface* CControllerKsVarioFactory::createObjectImpl(const boost::property_tree::ptree& element)
{
    const CCANopenDriverNode node = CANopenDriverNode::make(element);
    auto* controller = CANopenDriverNode::profile<Zub::CKsVarioCtrl>(node, "Zub::CKsVarioCtrl");
    return CANopenDriverNode::attach(node, std::make_unique<CControllerKsVario>(node.name, controller));
}

} // namespace Orx
