/*
 * Turns printf-style calls into lines of the diagnostics logger; every path ends in write, which
 * passes the caller's file, line and function on unchanged.
 */
#include "parlo/common/StackDiag.h"

#include "zub/Diag.h"
#include "zub/ErrorCodes.h"
#include "zub/Magnitude.h"

#include <log4cplus/logger.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace Zub {
namespace StackDiag {

namespace {

void write(int level, const std::string& text, const char* file, int line, const char* function)
{
    // Nothing here tests the level: PARLO_LOG, checkFailed and reportError ask isEnabled first.
    Diag::diagLogger().forcedLog(level, text, file, line, function);
}

} // namespace

bool isEnabled(int level)
{
    return Diag::diagLogger().isEnabledFor(level);
}

void log(int level, const char* file, int line, const char* function, const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    // A longer text is cut to 511 characters plus the terminator.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    write(level, buffer, file, line, function);
}

void checkFailed(const char* expression, const char* file, int line, const char* function)
{
    if (!isEnabled(LEVEL_TRACE))
        return;
    write(LEVEL_TRACE, std::string("Assertion failed: ") + expression, file, line, function);
}

int reportError(const char* what, int code, const char* file, int line, const char* function)
{
    if (isEnabled(LEVEL_ERROR))
        log(LEVEL_ERROR, file, line, function, "%s %d 0x%04x - %s", what, code, magnitude(code), ErrorToString(code));
    // Runs whatever the log level, so the code reaches standard error even when the ERROR line is
    // dropped.
    Diag::stdErrPrintfError(code);
    return code;
}

} // namespace StackDiag
} // namespace Zub
