/*
 * Keeps the logging and throwing behind the factory templates out of line, so that their header
 * needs neither the loggers nor the exception helpers.
 */
#include "orlix/driver/local/controller/common/ElementFactoryTraces_p.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/common/Loggers.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <stdexcept>

namespace Orx {
namespace ElementFactoryDetail {

void trace(const char* text)
{
    LOG4CPLUS_TRACE(ctorDtorLogger(), text);
}

void throwNotCreated(const std::string& typeName)
{
    throwLogged<std::runtime_error>("std::runtime_error", "Could not create object of type " + typeName);
}

} // namespace ElementFactoryDetail
} // namespace Orx
