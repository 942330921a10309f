// Out-of-line logging and error paths of the name-server templates, so the
// header stays free of logging and exception headers.
#include "orlix/common/NameServer.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/Loggers.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstdint>
#include <sstream>

namespace Orx {
namespace NameServerDetail {

void logRegistered(const std::string& name, const void* server)
{
    log4cplus::Logger& logger = cfgLogger();
    if (!logger.isEnabledFor(log4cplus::INFO_LOG_LEVEL))
        return;
    // Tools read this line: the address as a bare lower-case hex number.
    std::ostringstream line;
    line << "Named object " << name << " registered on name server " << std::hex
         << static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(server));
    LOG4CPLUS_INFO(logger, line.str());
}

void throwAlreadyRegistered(const std::string& name)
{
    throw CConfigurationException("Object " + name + " is already registered on this name server");
}

void throwNotRegistered(const std::string& name, const void* server)
{
    std::ostringstream text;
    text << "Object " << name << " is not registered on this name server " << server;
    throw CConfigurationException(text.str());
}

} // namespace NameServerDetail
} // namespace Orx
