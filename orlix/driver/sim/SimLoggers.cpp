#include "orlix/driver/sim/SimLoggers_p.h"

namespace Orx {
namespace SimLog {

// Never destroyed: timer threads of simulated devices may still log at exit.
log4cplus::Logger& simLogger()
{
    static auto* logger = new log4cplus::Logger(log4cplus::Logger::getInstance("SimLogger"));
    return *logger;
}

} // namespace SimLog
} // namespace Orx
