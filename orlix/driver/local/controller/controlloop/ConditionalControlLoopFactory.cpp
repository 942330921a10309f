/*
 * Hands the configuration element to the loop's constructor and returns the new object as a raw
 * pointer; exceptions from the constructor pass straight through.
 */
#include "orlix/driver/local/controller/controlloop/ConditionalControlLoopFactory.h"

#include "orlix/driver/local/controller/controlloop/ConditionalControlLoop.h"

namespace Orx {

std::string CConditionalControlLoopFactory::getTypeName() const
{
    return "Orx::CConditionalControlLoop";
}

IControlLoop* CConditionalControlLoopFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CConditionalControlLoop(properties);
}

} // namespace Orx
