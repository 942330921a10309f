/*
 * Creates first-order lag elements from their configuration, on the steady clock, since the
 * constructor without a time source is used.
 */
#include "orlix/driver/local/controller/controlloopinput/PT1ElementFactory.h"

#include "orlix/driver/local/controller/controlloopinput/PT1Element.h"

namespace Orx {

std::string CPT1ElementFactory::getTypeName() const
{
    return "Orx::CPT1Element";
}

ILoopInOut* CPT1ElementFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CPT1Element(properties);
}

} // namespace Orx
