// Throw sites that first report the exception on "ExceptionLogger", so that a
// failure caught and swallowed further up still leaves a trace in the log.
#pragma once

#include "orlix/common/orlix_common_export.h"

#include <string>

namespace Orx {

// Writes the ERROR record "Exception <className> thrown: <text>".
ORLIX_COMMON_EXPORT void logThrow(const char* className, const std::string& text);
// Writes the ERROR record of throwLoggedRange below.
ORLIX_COMMON_EXPORT void logThrowRange(const char* className, double minimum, double value,
                                       double maximum, const std::string& text);

// One ERROR record "Exception <className> thrown: <text>", then throws
// Exception(text).
template <typename Exception>
[[noreturn]] void throwLogged(const char* className, const std::string& text)
{
    logThrow(className, text);
    throw Exception(text);
}

// One ERROR record "Exception <className> thrown - value <value> out of range
// [<minimum> - <maximum>] - <text>", numbers in the default stream notation,
// then throws Exception(minimum, value, maximum, text).
template <typename Exception>
[[noreturn]] void throwLoggedRange(const char* className, double minimum, double value,
                                   double maximum, const std::string& text)
{
    logThrowRange(className, minimum, value, maximum, text);
    throw Exception(minimum, value, maximum, text);
}

} // namespace Orx
