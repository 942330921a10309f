/*
 * Ties the type name used in configurations to CPumpLoopOut; constructor exceptions, such as for
 * an unknown pump, reach the caller.
 */
#include "orlix/driver/local/controller/controlloopoutput/PumpLoopOutFactory.h"

#include "orlix/driver/local/controller/controlloopoutput/PumpLoopOut.h"

namespace Orx {

std::string CPumpLoopOutFactory::getTypeName() const
{
    return "Orx::CPumpLoopOut";
}

ILoopOut* CPumpLoopOutFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CPumpLoopOut(properties);
}

} // namespace Orx
