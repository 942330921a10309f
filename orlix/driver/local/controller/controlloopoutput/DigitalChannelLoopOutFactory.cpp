/*
 * Ties the type name used in configurations to CDigitalChannelLoopOut; the constructor gets the
 * properties as they are, and its exceptions reach the caller.
 */
#include "orlix/driver/local/controller/controlloopoutput/DigitalChannelLoopOutFactory.h"

#include "orlix/driver/local/controller/controlloopoutput/DigitalChannelLoopOut.h"

namespace Orx {

std::string CDigitalChannelLoopOutFactory::getTypeName() const
{
    return "Orx::CDigitalChannelLoopOut";
}

ILoopOut*
CDigitalChannelLoopOutFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CDigitalChannelLoopOut(properties);
}

} // namespace Orx
