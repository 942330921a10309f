// Throw sites that first report the exception on "ExceptionLogger", so that a
// failure caught and swallowed further up still leaves a trace in the log.
#pragma once

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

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

} // namespace Orx
