/*
 * Ties the type name used in configurations to CAnalogChannelLoopOut; its properties go straight
 * to the constructor, whose exceptions reach the caller.
 */
#include "orlix/driver/local/controller/controlloopoutput/AnalogChannelLoopOutFactory.h"

#include "orlix/driver/local/controller/controlloopoutput/AnalogChannelLoopOut.h"

namespace Orx {

std::string CAnalogChannelLoopOutFactory::getTypeName() const
{
    return "Orx::CAnalogChannelLoopOut";
}

ILoopOut*
CAnalogChannelLoopOutFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CAnalogChannelLoopOut(properties);
}

} // namespace Orx
