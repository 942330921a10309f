// Throw sites of the CANopen plug-in: each exception is announced by one
// ERROR record on "ExceptionLogger" before it leaves, as callers further up
// may swallow it. Internal to the library.
#pragma once

#include <cstdint>
#include <string>

namespace Orx {
namespace CANopenThrow {

// "Exception <className> thrown: <message>", then CDeviceAccessException(code).
[[noreturn]] void deviceAccess(const char* className, int code);
// "Exception CDeviceAccessException thrown: <message>", then
// CDeviceAccessException(code, message).
[[noreturn]] void deviceAccess(int code, const std::string& message);
// "Exception CDeviceAccessException thrown: <message>", then
// CDeviceAccessException(message), code 515.
[[noreturn]] void deviceAccessMessage(const std::string& message);
// The drivers' rule for a stack result: negative throws from the code (logged
// as "Orx::CDeviceAccessException"), anything else returns.
void throwIfNegative(int result);
// "CSdoTransferException thrown: <message>", then the exception.
[[noreturn]] void sdoTransfer(int code, std::uint8_t nodeId, std::uint16_t index, std::uint8_t subIndex);
// "Exception CConfigurationException thrown: <text>", then the exception.
[[noreturn]] void configuration(const std::string& text);

} // namespace CANopenThrow
} // namespace Orx
