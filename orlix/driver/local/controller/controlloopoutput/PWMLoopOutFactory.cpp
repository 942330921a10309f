/*
 * Ties the type name used in configurations to CPWMLoopOut; constructor exceptions, such as for an
 * unknown channel, reach the caller.
 */
#include "orlix/driver/local/controller/controlloopoutput/PWMLoopOutFactory.h"

#include "orlix/driver/local/controller/controlloopoutput/PWMLoopOut.h"

namespace Orx {

std::string CPWMLoopOutFactory::getTypeName() const
{
    return "Orx::CPWMLoopOut";
}

ILoopOut* CPWMLoopOutFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CPWMLoopOut(properties);
}

} // namespace Orx
