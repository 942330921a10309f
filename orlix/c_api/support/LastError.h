// Reporting to the calling thread's last-error string. The string itself
// lives in the bus C API library; every C API library writes it only through
// OXB_SetLastErrorString, so that a client reads one text per thread whatever
// library failed.
#pragma once

#include <string>

namespace Orx {
namespace CApi {

// Replaces the calling thread's last-error string. Never fails: when the copy
// cannot be made, the string is left empty rather than stale.
void setLastError(const char* text) noexcept;
void setLastError(const std::string& text) noexcept;

// Sets the last-error string to text and returns -22 (invalid argument).
long rejectArgument(const char* text) noexcept;

} // namespace CApi
} // namespace Orx
