/*
 * Ties the type name used in configurations to CAnalogTwoQuadrantLoopOut; the properties go
 * unchecked to its constructor, whose exceptions pass to the caller.
 */
#include "orlix/driver/local/controller/controlloopoutput/AnalogTwoQuadrantLoopOutFactory.h"

#include "orlix/driver/local/controller/controlloopoutput/AnalogTwoQuadrantLoopOut.h"

namespace Orx {

std::string CAnalogTwoQuadrantLoopOutFactory::getTypeName() const
{
    return "Orx::CAnalogTwoQuadrantLoopOut";
}

ILoopOut*
CAnalogTwoQuadrantLoopOutFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CAnalogTwoQuadrantLoopOut(properties);
}

} // namespace Orx
