/*
 * Forwards device creation to the concrete factory's createObjectImpl, and gives such factories
 * two helpers: one reads a device's name from its configuration entry, the other reaches the
 * environment's device factories.
 */
#include "orlix/core/IDeviceFactory.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/core/Environment.h"

#include <log4cplus/loggingmacros.h>

namespace Orx {

IDeviceFactory::IDeviceFactory()
{
    LOG4CPLUS_TRACE(log4cplus::Logger::getInstance("CtorDtorLogger"), "CTOR IDeviceFactory");
}

IDeviceFactory::IDeviceFactory(const IDeviceFactory& other) : IFactory(other) {}

IDeviceFactory& IDeviceFactory::operator=(const IDeviceFactory& other)
{
    IFactory::operator=(other);
    return *this;
}

IDeviceFactory::~IDeviceFactory()
{
    LOG4CPLUS_TRACE(log4cplus::Logger::getInstance("CtorDtorLogger"), "DTOR IDeviceFactory");
}

IDeviceInterface* IDeviceFactory::createObject(const boost::property_tree::ptree& properties)
{
    return createObjectImpl(properties);
}

std::string IDeviceFactory::deviceNameFromProperties(const boost::property_tree::ptree& properties)
{
    // A non-empty "Name" attribute wins over the "DeviceName" element.
    const std::string name = properties.get<std::string>("<xmlattr>.Name", std::string());
    // A missing attribute reads as an empty string, so an entry with an empty Name and the
    // DeviceName axis1 yields axis1.
    if (!name.empty())
        return name;
    // With no default given, get throws ptree_bad_path when the element is missing too.
    return properties.get<std::string>("DeviceName");
}

CFactoryRegistry<IDeviceFactory>& IDeviceFactory::deviceFactoryRegistry()
{
    return CEnvironment::getInstance()->getDeviceFactoryRegistry();
}

} // namespace Orx
