/*
 * Creates two-level loops from their configuration element; an exception from the loop's
 * constructor passes through to the caller, and no object is left behind.
 */
#include "orlix/driver/local/controller/controlloop/TwoLevelControlLoopFactory.h"

#include "orlix/driver/local/controller/controlloop/TwoLevelControlLoop.h"

namespace Orx {

std::string CTwoLevelControlLoopFactory::getTypeName() const
{
    return "Orx::CTwoLevelControlLoop";
}

IControlLoop* CTwoLevelControlLoopFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CTwoLevelControlLoop(properties);
}

} // namespace Orx
