/*
 * Forwards CAN controller creation to the concrete factory's createObjectImpl and traces the
 * factory's own lifetime.
 */
#include "orlix/core/ICANControllerFactory.h"

#include <log4cplus/loggingmacros.h>

namespace Orx {

ICANControllerFactory::ICANControllerFactory()
{
    LOG4CPLUS_TRACE(log4cplus::Logger::getInstance("CtorDtorLogger"), "CTOR ICANControllerFactory");
}

// No CTOR trace is written here, so a copied factory shows up in the log only when it is
// destroyed.
ICANControllerFactory::ICANControllerFactory(const ICANControllerFactory& other) : IFactory(other)
{
}

ICANControllerFactory& ICANControllerFactory::operator=(const ICANControllerFactory& other)
{
    // The base part is all there is to assign, as this class has no fields.
    IFactory::operator=(other);
    return *this;
}

ICANControllerFactory::~ICANControllerFactory()
{
    LOG4CPLUS_TRACE(log4cplus::Logger::getInstance("CtorDtorLogger"), "DTOR ICANControllerFactory");
}

Zub::ICANController*
ICANControllerFactory::createObject(const boost::property_tree::ptree& properties)
{
    return createObjectImpl(properties);
}

} // namespace Orx
