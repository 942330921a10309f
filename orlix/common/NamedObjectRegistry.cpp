#include "orlix/common/NamedObjectRegistry.h"

#include "orlix/common/Exceptions.h"

#include <log4cplus/logger.h>

namespace Orx {

CNamedObjectRegistry::CNamedObjectRegistry() = default;

CNamedObjectRegistry::~CNamedObjectRegistry() = default;

bool CNamedObjectRegistry::put(std::shared_ptr<INamedObject> object)
{
    CNullPointerException::throwIfNull(object.get(),
                                       "Registration of a null object not possible");
    const std::string name = object->getName();
    return putVal(name, std::move(object));
}

std::shared_ptr<INamedObject> CNamedObjectRegistry::get(const std::string& name) const
{
    std::shared_ptr<INamedObject> object = getVal(name);
    if (!object)
    {
        const std::string message = "Named object " + name + " does not exist in registry";
        log4cplus::Logger logger =
            log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("ExceptionLogger"));
        if (logger.isEnabledFor(log4cplus::ERROR_LOG_LEVEL))
            logger.forcedLog(log4cplus::ERROR_LOG_LEVEL,
                             "Exception CConfigurationException thrown: " + message);
        throw CConfigurationException(message);
    }
    return object;
}

} // namespace Orx
