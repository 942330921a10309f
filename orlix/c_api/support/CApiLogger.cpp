#include "orlix/c_api/support/CApiLogger.h"

#include <log4cplus/logger.h>

namespace Orx {
namespace CApi {

log4cplus::Logger& cApiLogger()
{
    // Never destroyed: a C API call may still fail while the process exits.
    static log4cplus::Logger* logger =
        new log4cplus::Logger(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("CApiLogger")));
    return *logger;
}

} // namespace CApi
} // namespace Orx
