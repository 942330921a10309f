/*
 * Builds the ERROR records for the throwing templates, out of line so that their header needs no
 * log4cplus.
 */
#include "orlix/common/LoggedThrow.h"

#include "orlix/common/Loggers.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <sstream>

namespace Orx {

void logThrow(const char* className, const std::string& text)
{
    LOG4CPLUS_ERROR(exceptionLogger(), "Exception " << className << " thrown: " << text);
}

void logThrowRange(const char* className, double minimum, double value, double maximum,
                   const std::string& text)
{
    log4cplus::Logger& logger = exceptionLogger();
    // Tested before the stream is built, so a disabled level costs no formatting; forcedLog then
    // writes without testing the level again.
    if (!logger.isEnabledFor(log4cplus::ERROR_LOG_LEVEL))
        return;
    std::ostringstream line;
    line << "Exception " << className << " thrown - value " << value << " out of range [" << minimum
         << " - " << maximum << "] - " << text;
    logger.forcedLog(log4cplus::ERROR_LOG_LEVEL, line.str());
}

} // namespace Orx
