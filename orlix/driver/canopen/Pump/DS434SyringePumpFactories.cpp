#include "orlix/driver/canopen/Pump/DS434SyringePumpFactories.h"

#include "orlix/driver/canopen/CANopenDriverNode_p.h"
#include "orlix/driver/canopen/Pump/DS434SyringePump.h"
#include "orlix/driver/canopen/Pump/DS434SyringePumpV0.h"
#include "parlo/profiles/ds434/SyringePumpDevice.h"
#include "parlo/profiles/ds434/SyringePumpDeviceV0.h"

#include <boost/property_tree/ptree.hpp>

namespace Orx {

std::string CDS434SyringePumpFactory::getTypeName() const
{
    return "Orx::CDS434SyringePump";
}

IDeviceInterface* CDS434SyringePumpFactory::createObjectImpl(const boost::property_tree::ptree& element)
{
    const CCANopenDriverNode node = CANopenDriverNode::make(element);
    auto* profile = CANopenDriverNode::profile<Zub::DS434Pump::CSyringePumpDevice>(
        node, "Zub::DS434Pump::CSyringePumpDevice");
    return CANopenDriverNode::attach(node, std::make_unique<CDS434SyringePump>(profile, element));
}

std::string CDS434SyringePumpV0Factory::getTypeName() const
{
    return "Orx::CDS434SyringePumpV0";
}

IDeviceInterface* CDS434SyringePumpV0Factory::createObjectImpl(const boost::property_tree::ptree& element)
{
    const CCANopenDriverNode node = CANopenDriverNode::make(element);
    auto* profile = CANopenDriverNode::profile<Zub::DS434Pump::CSyringePumpDeviceV0>(
        node, "Zub::DS434Pump::CSyringePumpDeviceV0");
    return CANopenDriverNode::attach(node, std::make_unique<CDS434SyringePumpV0>(profile, element));
}

} // namespace Orx
