/*
 * Builds the log texts of the registries and raises their empty-name error. Lifetime messages go
 * through one shared helper to the ctor/dtor logger at TRACE level, while refused duplicates and
 * factory registrations go to the environment logger as WARN and INFO.
 */
#include "orlix/common/ObjectRegistryBase.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/FactoryRegistry.h"
#include "orlix/common/Loggers.h"

#include <log4cplus/logger.h>

#include <sstream>

namespace Orx {
namespace RegistryDetail {

namespace {

void trace(const char* prefix, const void* registry)
{
    log4cplus::Logger& logger = ctorDtorLogger();
    // Checked before the text is built, so a disabled trace costs no formatting; forcedLog does
    // not test the level again.
    if (!logger.isEnabledFor(log4cplus::TRACE_LOG_LEVEL))
        return;
    std::ostringstream out;
    // Only the address is printed, so the registry may still be under construction or already in
    // its destructor.
    out << prefix << registry;
    logger.forcedLog(log4cplus::TRACE_LOG_LEVEL, out.str());
}

} // namespace

void traceConstruction(const void* registry)
{
    trace("CTOR CObjectRegistryBase ", registry);
}

void traceDestruction(const void* registry)
{
    trace("DTOR CObjectRegistryBase ", registry);
}

void warnDuplicate(const std::string& name)
{
    log4cplus::Logger& logger = envLogger();
    if (logger.isEnabledFor(log4cplus::WARN_LOG_LEVEL))
        logger.forcedLog(log4cplus::WARN_LOG_LEVEL,
                         "Registration of " + name
                             + " refused: an object of that name is already registered");
}

void throwEmptyName()
{
    throw CConfigurationException("Registration of device with empty name not possible");
}

void logFactoryRegistered(const std::string& typeName)
{
    log4cplus::Logger& logger = envLogger();
    if (logger.isEnabledFor(log4cplus::INFO_LOG_LEVEL))
        logger.forcedLog(log4cplus::INFO_LOG_LEVEL,
                         "Factory " + typeName + " registered in registry");
}

} // namespace RegistryDetail
} // namespace Orx
