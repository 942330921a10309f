/*
 * Passes the configuration element to the PID loop's constructor and returns a new object on each
 * call, letting its exceptions through.
 */
#include "orlix/driver/local/controller/controlloop/PIDControlLoopFactory.h"

#include "orlix/driver/local/controller/controlloop/PIDControlLoop.h"

namespace Orx {

std::string CPIDControlLoopFactory::getTypeName() const
{
    return "Orx::CPIDControlLoop";
}

IControlLoop* CPIDControlLoopFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CPIDControlLoop(properties);
}

} // namespace Orx
