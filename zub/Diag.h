// Diagnostics of the base library: the diagnostics logger, log4cplus set-up
// from a property file or a built-in default, the out-of-memory handler,
// optional fatal-signal reports and printers for SDK error codes.
#pragma once

#include "zub/zub_export.h"

#include <log4cplus/logger.h>

#include <functional>
#include <string>

namespace Zub {
namespace Diag {

// The diagnostics logger: the root logger until the first init, then the
// logger "DiagLogger". Callers keep the reference, so they always log through
// the current assignment.
ZUB_EXPORT log4cplus::Logger& diagLogger();

// Sets up diagnostics and logging: from the property file when file is not
// empty, otherwise the default configuration (warnings and errors of
// "DiagLogger" on stderr, every other logger silent). A failure inside the file
// configuration falls back to the default and is rethrown.
ZUB_EXPORT void init(const std::string& file);

// Runs setUp, a set-up of the process's logging, unless one has run in this
// process before. Libraries of which any may make the process's first log
// record (each C API library links its own copy of the code that knows which
// file to read) share this one flag. Callers that come while setUp runs wait
// for it. A setUp that throws has not run: the exception reaches its caller,
// and the next call runs setUp again.
ZUB_EXPORT void initOnce(const std::function<void()>& setUp);

// Nothing to clean up; kept for symmetry with init.
ZUB_EXPORT void finish();

// Installs one-shot report handlers for the fatal signals.
ZUB_EXPORT void installDiagnosticSignalHandlers();

// printf to standard error, then flush.
ZUB_EXPORT void stdErrPrintf(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// For code != 0 prints "Error %08x - %s\n" with the code's magnitude and its
// text to standard error (flushed). Returns code.
ZUB_EXPORT int stdErrPrintfError(int code);

// For code != 0 prints "Error %08x - %s\n" with the code itself and the text
// of its magnitude to standard output (not flushed). Returns code.
ZUB_EXPORT int stdOutPrintfError(int code);

} // namespace Diag
} // namespace Zub

// Triggers a debugger breakpoint (SIGTRAP) in the calling process.
ZUB_EXPORT void DiagDebugBreak();
