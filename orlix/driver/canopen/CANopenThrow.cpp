/*
 * Builds the CANopen exceptions and writes one error record for each before throwing it, so
 * callers need no throw statement of their own; throwIfNegative() is the one function here that
 * can return.
 */
#include "orlix/driver/canopen/CANopenThrow_p.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/Loggers.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Orx {
namespace CANopenThrow {

namespace {
std::string orUnknown(const char* message)
{
    // Null is tested before the first character is read. Null and empty text both become the fixed
    // words, so the record always carries some message.
    return (message != nullptr && *message != '\0') ? std::string(message) : std::string("Unknown exception");
}
} // namespace

void deviceAccess(const char* className, int code)
{
    // The message is the exception's own, so it is built first.
    CDeviceAccessException exception(code);
    logThrow(className, orUnknown(exception.what()));
    throw exception;
}

void deviceAccess(int code, const std::string& message)
{
    logThrow("CDeviceAccessException", message);
    throw CDeviceAccessException(code, message);
}

void deviceAccessMessage(const std::string& message)
{
    throwLogged<CDeviceAccessException>("CDeviceAccessException", message);
}

void throwIfNegative(int result)
{
    // Zero and positive results pass: 0 and 5 return, -22 throws. A caller that wants positive
    // results logged has to do so itself.
    if (result < 0)
        deviceAccess("Orx::CDeviceAccessException", result);
}

void sdoTransfer(int code, std::uint8_t nodeId, std::uint16_t index, std::uint8_t subIndex)
{
    CSdoTransferException exception(code, nodeId, index, subIndex);
    LOG4CPLUS_ERROR(exceptionLogger(), "CSdoTransferException thrown: " << orUnknown(exception.what()));
    throw exception;
}

void configuration(const std::string& text)
{
    throwLogged<CConfigurationException>("CConfigurationException", text);
}

} // namespace CANopenThrow
} // namespace Orx
