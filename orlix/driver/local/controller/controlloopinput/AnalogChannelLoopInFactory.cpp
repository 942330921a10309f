/*
 * Creates analog channel inputs from their configuration element; a channel name that cannot be
 * resolved surfaces here as the exception of the input's constructor.
 */
#include "orlix/driver/local/controller/controlloopinput/AnalogChannelLoopInFactory.h"

#include "orlix/driver/local/controller/controlloopinput/AnalogChannelLoopIn.h"

namespace Orx {

std::string CAnalogChannelLoopInFactory::getTypeName() const
{
    return "Orx::CAnalogChannelLoopIn";
}

ILoopIn*
CAnalogChannelLoopInFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CAnalogChannelLoopIn(properties);
}

} // namespace Orx
