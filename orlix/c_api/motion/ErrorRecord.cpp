/*
 * Writes a single record through log4cplus if the ERROR level is enabled; the catch-all keeps an
 * exception from leaving the noexcept function and ending the process.
 */
#include "orlix/c_api/motion/ErrorRecord.h"

#include "orlix/c_api/support/CApiLogger.h"

#include <log4cplus/logger.h>

namespace Orx {
namespace MotionApi {

void writeErrorRecord(const CApi::CSourceLocation& where, const std::string& text) noexcept
{
    try {
        log4cplus::Logger& logger = CApi::cApiLogger();
        if (logger.isEnabledFor(log4cplus::ERROR_LOG_LEVEL))
            logger.forcedLog(log4cplus::ERROR_LOG_LEVEL, text, where.file, where.line,
                             where.function);
    } catch (...) {
    }
}

} // namespace MotionApi
} // namespace Orx
