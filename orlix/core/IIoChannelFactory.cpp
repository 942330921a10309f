/*
 * Forwards channel creation to the concrete factory's createObjectImpl and reads a channel's name
 * from its configuration entry.
 */
#include "orlix/common/PropertyTree.h"
#include "orlix/core/IIoChannelFactory.h"

#include <log4cplus/loggingmacros.h>

namespace Orx {

IIoChannelFactory::IIoChannelFactory()
{
    LOG4CPLUS_TRACE(log4cplus::Logger::getInstance("CtorDtorLogger"), "CTOR IIoChannelFactory");
}

IIoChannelFactory::IIoChannelFactory(const IIoChannelFactory& other) : IFactory(other) {}

IIoChannelFactory& IIoChannelFactory::operator=(const IIoChannelFactory& other)
{
    IFactory::operator=(other);
    return *this;
}

IIoChannelFactory::~IIoChannelFactory()
{
    LOG4CPLUS_TRACE(log4cplus::Logger::getInstance("CtorDtorLogger"), "DTOR IIoChannelFactory");
}

IIoChannelInterface* IIoChannelFactory::createObject(const boost::property_tree::ptree& properties)
{
    return createObjectImpl(properties);
}

// The precedence is the reverse of the one for device names: with ChannelName A and the attribute
// Name B the result is A, and an empty ChannelName gives an empty name.
std::string
IIoChannelFactory::channelNameFromProperties(const boost::property_tree::ptree& properties)
{
    // The "ChannelName" element wins, even when empty, over the "Name" attribute.
    if (const auto element = properties.get_child_optional("ChannelName"))
        return element->data();
    // Reached only without a ChannelName element; get throws ptree_bad_path if the attribute is
    // missing as well.
    return properties.get<std::string>("<xmlattr>.Name");
}

} // namespace Orx
