/*
 * Ties the type name used in configurations to CPWMTwoQuadrantLoopOut; the properties go unchecked
 * to its constructor, whose exceptions pass to the caller.
 */
#include "orlix/driver/local/controller/controlloopoutput/PWMTwoQuadrantLoopOutFactory.h"

#include "orlix/driver/local/controller/controlloopoutput/PWMTwoQuadrantLoopOut.h"

namespace Orx {

std::string CPWMTwoQuadrantLoopOutFactory::getTypeName() const
{
    return "Orx::CPWMTwoQuadrantLoopOut";
}

ILoopOut*
CPWMTwoQuadrantLoopOutFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CPWMTwoQuadrantLoopOut(properties);
}

} // namespace Orx
