/*
 * Logs an out-of-range refusal and then throws it. The line is only composed when the exception
 * logger accepts ERROR, but the throw happens either way.
 */
#include "orlix/driver/ledarray/LedArrayThrow_p.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/Loggers.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <sstream>

namespace Orx {
namespace LedArray {

void throwOutOfRange(double minimum, double value, double maximum, const std::string& text)
{
    log4cplus::Logger& logger = exceptionLogger();
    if (logger.isEnabledFor(log4cplus::ERROR_LOG_LEVEL)) {
        std::ostringstream line;
        line << "Exception COutOfRangeExceptionthrown - value " << value << " out of range [" << minimum << " - "
             << maximum << "] - " << text;
        // The level was tested above, so forcedLog writes without testing it again.
        logger.forcedLog(log4cplus::ERROR_LOG_LEVEL, line.str());
    }
    throw COutOfRangeException(minimum, value, maximum, text);
}

} // namespace LedArray
} // namespace Orx
