/*
 * Turns an exception that left a C API body into a negative result and the thread's last-error
 * text. currentExceptionResult rethrows it, lets the handler order pick the case and hands over to
 * the noexcept helpers. Where a record is due, it is written before the text is set, and losing it
 * changes neither text nor result.
 */
#include "orlix/c_api/support/CallFrame.h"

#include "orlix/c_api/support/CApiLogger.h"
#include "orlix/c_api/support/LastError.h"
#include "orlix/common/Exceptions.h"
#include "zub/ErrorCodes.h"

#include <log4cplus/logger.h>

#include <stdexcept>
#include <string>

namespace Orx {
namespace CApi {

namespace {

const char* const kUnknownException = "unknown exception";

// An appender may throw and the text may not fit into memory: the record is
// then lost, the result is not.
void writeRecord(const CSourceLocation& where, const char* prefix, const char* text) noexcept
{
    try {
        log4cplus::Logger& logger = cApiLogger();
        // forcedLog skips the level check, so it is made here, before the text is joined.
        if (!logger.isEnabledFor(log4cplus::ERROR_LOG_LEVEL))
            return;
        logger.forcedLog(log4cplus::ERROR_LOG_LEVEL, std::string(prefix) + text, where.file,
                         where.line, where.function);
    } catch (...) {
    }
}

long report(const CSourceLocation& where, const char* text, long result) noexcept
{
    writeRecord(where, "", text);
    setLastError(text);
    return result;
}

long reportUnexpected(const CSourceLocation& where, const std::exception& e) noexcept
{
    writeRecord(where, "unexpected exception: ", e.what());
    setLastError(e.what());
    return -ZUB_ERR_UNEXPECTED_EXCEPTION;
}

long deviceAccessResult(const CDeviceAccessException& e) noexcept
{
    // A getErrorCode that throws leaves 0 and ends like a code of 0. A code of 7 becomes -7, and
    // -7 stays.
    int code = 0;
    try {
        code = e.getErrorCode();
    } catch (...) {
    }
    if (code == 0)
        return -ZUB_ERR_UNKNOWN_NO_INFO;
    return code < 0 ? code : -static_cast<long>(code);
}

} // namespace

long currentExceptionResult(const CSourceLocation& where, unsigned clauses) noexcept
{
    try {
        // Needs an exception in handling; without one, this ends the process through
        // std::terminate.
        throw;
    } catch (const CPropertyException& e) {
        // Once a handler has matched, the later ones are not tried, so with the clause off the
        // std::exception result must be produced here.
        if ((clauses & FRAME_PROPERTY_NOT_SUPPORTED) == 0)
            return reportUnexpected(where, e);
        setLastError(e.what());
        return -ZUB_ERR_ENOTSUP;
    } catch (const CPluginLoadingException& e) {
        if ((clauses & FRAME_PLUGIN_LOADING) == 0)
            return reportUnexpected(where, e);
        return report(where, e.what(), -ZUB_ERR_PLUGIN_LOADING);
    } catch (const CDeviceAccessException& e) {
        return report(where, e.what(), deviceAccessResult(e));
    } catch (const std::range_error& e) {
        return report(where, e.what(), -ZUB_ERR_PARAM_RANGE);
    } catch (const std::exception& e) {
        return reportUnexpected(where, e);
    } catch (...) {
        return report(where, kUnknownException, -ZUB_ERR_UNEXPECTED_EXCEPTION);
    }
}

} // namespace CApi
} // namespace Orx
