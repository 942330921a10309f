/*
 * Runs bus creation through one public entry point that forwards to the concrete factory's
 * createObjectImpl.
 */
#include "orlix/core/IBusFactory.h"

#include <log4cplus/loggingmacros.h>

namespace Orx {

IBusFactory::IBusFactory()
{
    LOG4CPLUS_TRACE(log4cplus::Logger::getInstance("CtorDtorLogger"), "CTOR IBusFactory");
}

// Copying writes no CTOR trace, yet the copy's destructor writes a DTOR one, so the two counts can
// differ.
IBusFactory::IBusFactory(const IBusFactory& other) : IFactory(other) {}

IBusFactory& IBusFactory::operator=(const IBusFactory& other)
{
    IFactory::operator=(other);
    return *this;
}

IBusFactory::~IBusFactory()
{
    LOG4CPLUS_TRACE(log4cplus::Logger::getInstance("CtorDtorLogger"), "DTOR IBusFactory");
}

IBus* IBusFactory::createObject(const boost::property_tree::ptree& properties)
{
    return createObjectImpl(properties);
}

} // namespace Orx
