#include "orlix/driver/sim/SimLoggers_p.h"

namespace Orx {
namespace SimLog {

// Never destroyed: timer threads of simulated devices may still log at exit.
log4cplus::Logger& simLogger()
{
    static auto* logger = new log4cplus::Logger(log4cplus::Logger::getInstance("SimLogger"));
    return *logger;
}

log4cplus::Logger& envLogger()
{
    static auto* logger = new log4cplus::Logger(log4cplus::Logger::getInstance("EnvLogger"));
    return *logger;
}

log4cplus::Logger& ctorDtorLogger()
{
    static auto* logger = new log4cplus::Logger(log4cplus::Logger::getInstance("CtorDtorLogger"));
    return *logger;
}

} // namespace SimLog
} // namespace Orx
