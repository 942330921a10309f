/*
 * Makes a CSimBus from the name in its property tree and reports CSimBus::TypeName, so factory and
 * bus give the same type name.
 */
#include "orlix/driver/sim/Bus/SimBusFactory.h"

#include "orlix/common/Loggers.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/sim/Bus/SimBus.h"

#include <log4cplus/loggingmacros.h>

namespace Orx {

CSimBusFactory::~CSimBusFactory()
{
    LOG4CPLUS_TRACE(ctorDtorLogger(), "DTOR CSimBusFactory");
}

std::string CSimBusFactory::getTypeName() const
{
    return CSimBus::TypeName;
}

IBus* CSimBusFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CSimBus(properties.get<std::string>("BusName"));
}

} // namespace Orx
