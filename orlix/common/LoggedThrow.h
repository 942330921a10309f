// Throw sites that first report the exception on "ExceptionLogger", so that a
// failure caught and swallowed further up still leaves a trace in the log.
#pragma once

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <sstream>
#include <string>

namespace Orx {

// One ERROR record "Exception <className> thrown: <text>", then throws
// Exception(text).
template <typename Exception>
[[noreturn]] void throwLogged(const char* className, const std::string& text)
{
    LOG4CPLUS_ERROR(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("ExceptionLogger")),
                    "Exception " << className << " thrown: " << text);
    throw Exception(text);
}

// One ERROR record "Exception <className> thrown - value <value> out of range
// [<minimum> - <maximum>] - <text>", numbers in the default stream notation,
// then throws Exception(minimum, value, maximum, text).
template <typename Exception>
[[noreturn]] void throwLoggedRange(const char* className, double minimum, double value,
                                   double maximum, const std::string& text)
{
    std::ostringstream line;
    line << "Exception " << className << " thrown - value " << value << " out of range ["
         << minimum << " - " << maximum << "] - " << text;
    LOG4CPLUS_ERROR(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("ExceptionLogger")),
                    line.str());
    throw Exception(minimum, value, maximum, text);
}

} // namespace Orx
