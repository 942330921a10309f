#include "zub/Diag.h"

#include "zub/EnvironmentVars.h"
#include "zub/ErrorCodes.h"
#include "zub/Magnitude.h"

#include <log4cplus/configurator.h>
#include <log4cplus/consoleappender.h>
#include <log4cplus/helpers/loglog.h>
#include <log4cplus/hierarchy.h>
#include <log4cplus/layout.h>
#include <log4cplus/loggingmacros.h>

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>

namespace Zub {
namespace Diag {

void initDefaultConfig();
void initConfigFromFile(const std::string& file);
void newHandler();

namespace {

const char* const kDiagLoggerName = "DiagLogger";
const char* const kAppenderName = "DiagDebugLog";
const char* const kPattern = "%d{%y-%m-%d %H:%M:%S} %-5p [%t]: %m in %l";

struct SignalEntry
{
    int signal;
    const char* text;
};

// SIGBREAK exists only on Windows and is left out here.
const SignalEntry kSignals[] = {
    {SIGINT, "SIGINT - Interrupt from keyboard; interactive attention signal."},
    {SIGILL, "SIGILL - Illegal instruction - an invalid object program has been detected. "
             "This usually means that there is an illegal instruction in the program."},
    {SIGFPE, "SIGFPE - Floating point exception - erroneous arithmetic operation, such as "
             "divide by 0 or overflow."},
    {SIGSEGV, "SIGSEGV - Segmentation violation - invalid storage access; most frequently "
              "caused by attempting to store some value in an object pointed to by a bad pointer."},
    {SIGTERM, "SIGTERM - Termination request - termination request made to the program"},
    {SIGABRT, "SIGABRT - Abnormal termination (abort) - abnormal termination, such as "
              "instigated by the abort function."},
};

// Appends text to buffer[pos..size-1]; keeps room for nothing else, so the
// line is cut like a bounded printf would cut it.
size_t appendText(char* buffer, size_t size, size_t pos, const char* text)
{
    while (*text && pos + 1 < size)
        buffer[pos++] = *text++;
    buffer[pos] = '\0';
    return pos;
}

size_t appendNumber(char* buffer, size_t size, size_t pos, int value)
{
    char digits[16];
    size_t n = 0;
    unsigned int magnitude = Zub::magnitude(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        pos = appendText(buffer, size, pos, "-");
    while (n > 0 && pos + 1 < size) {
        buffer[pos++] = digits[--n];
        buffer[pos] = '\0';
    }
    return pos;
}

void writeAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
}

// Runs in signal context: only the fixed table, a local buffer and write(2).
// The handler was installed with SA_RESETHAND, so a second signal of the same
// kind takes its default action (a fault re-faults, a second Ctrl-C ends).
void diagnosticSignalHandler(int signalNumber)
{
    const int savedErrno = errno;
    const char* text = "";
    for (const SignalEntry& entry : kSignals) {
        if (entry.signal == signalNumber) {
            text = entry.text;
            break;
        }
    }

    char line[256];
    size_t length = appendText(line, sizeof line, 0, "SIGNAL ");
    length = appendNumber(line, sizeof line, length, signalNumber);
    length = appendText(line, sizeof line, length, " - ");
    length = appendText(line, sizeof line, length, text);

    writeAll(STDOUT_FILENO, line, length);
    writeAll(STDOUT_FILENO, "\n", 1);

    // What perror would write: the line, ": ", the errno text, a line end.
    const char* errnoText = strerrordesc_np(savedErrno);
    writeAll(STDERR_FILENO, line, length);
    writeAll(STDERR_FILENO, ": ", 2);
    if (errnoText) {
        writeAll(STDERR_FILENO, errnoText, strlen(errnoText));
    } else {
        char unknown[32];
        size_t n = appendText(unknown, sizeof unknown, 0, "Unknown error ");
        n = appendNumber(unknown, sizeof unknown, n, savedErrno);
        writeAll(STDERR_FILENO, unknown, n);
    }
    writeAll(STDERR_FILENO, "\n", 1);
    errno = savedErrno;
}

thread_local bool t_inNewHandler = false;

// initOnce's state. Both are constant-initialised, so a library's static
// initialiser may already call it.
std::atomic<bool> g_setUpDone{false};
std::mutex g_setUpLock;

// The debugger output channel shows every record as an entry of its own; on a
// console the same takes a line end after each record. The pattern itself
// stays as it is, so file configurations that copy it behave the same.
class CLinePatternLayout : public log4cplus::PatternLayout
{
public:
    using log4cplus::PatternLayout::PatternLayout;

    void formatAndAppend(log4cplus::tostream& output,
                         const log4cplus::spi::InternalLoggingEvent& event) override
    {
        log4cplus::PatternLayout::formatAndAppend(output, event);
        output << LOG4CPLUS_TEXT('\n');
    }
};

} // namespace

log4cplus::Logger& diagLogger()
{
    // Never destroyed: threads and static destructors may still log at exit.
    static log4cplus::Logger* logger = new log4cplus::Logger(log4cplus::Logger::getRoot());
    return *logger;
}

void init(const std::string& file)
{
    // The folder variables must exist before a property file refers to them.
    Env::initEnvironmentVars();
    std::set_new_handler(&newHandler);
    log4cplus::helpers::LogLog::getLogLog()->setInternalDebugging(false);
    if (file.empty())
        initDefaultConfig();
    else
        initConfigFromFile(file);
}

void initOnce(const std::function<void()>& setUp)
{
    if (g_setUpDone.load(std::memory_order_acquire))
        return;
    // Not std::call_once: an exception leaving it is not reliably undone
    // on every platform, and a failed set-up must stay retryable.
    std::lock_guard<std::mutex> guard(g_setUpLock);
    if (g_setUpDone.load(std::memory_order_relaxed))
        return;
    setUp();
    g_setUpDone.store(true, std::memory_order_release);
}

void finish()
{
}

void initDefaultConfig()
{
    // After any init the diagnostics logger is "DiagLogger", also when other
    // code created that logger first; only its set-up is left alone then.
    const bool exists = log4cplus::Logger::exists(kDiagLoggerName);
    log4cplus::Logger& logger = diagLogger();
    logger = log4cplus::Logger::getInstance(kDiagLoggerName);
    if (exists)
        return;

    // stderr stands in for the debugger output channel. A debugger shows the
    // records only to someone who looks; a console shows them to every user
    // of a program, so it keeps to warnings and errors. The logger stays at
    // TRACE: appenders that code or a capture adds still get every record.
    log4cplus::SharedAppenderPtr appender(new log4cplus::ConsoleAppender(true, true));
    appender->setName(kAppenderName);
    appender->setLayout(std::make_unique<CLinePatternLayout>(kPattern));
    appender->setThreshold(log4cplus::WARN_LOG_LEVEL);
    logger.addAppender(appender);
    logger.setLogLevel(log4cplus::TRACE_LOG_LEVEL);

    // Only "DiagLogger" writes in this configuration. A record of another
    // logger would find no appender and make log4cplus print its
    // "No appenders could be found" complaint, so a root without appenders
    // is switched off; a property file (or code that adds appenders) sets
    // its own levels.
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    if (root.getAllAppenders().empty())
        root.setLogLevel(log4cplus::OFF_LOG_LEVEL);

    if (logger.isEnabledFor(log4cplus::INFO_LOG_LEVEL))
        LOG4CPLUS_INFO(logger, "Default DiagLogger configuration initialized");
}

void initConfigFromFile(const std::string& file)
{
    try {
        log4cplus::Logger::getDefaultHierarchy().resetConfiguration();
        log4cplus::PropertyConfigurator::doConfigure(file);
        diagLogger() = log4cplus::Logger::getInstance(kDiagLoggerName);
    } catch (...) {
        initDefaultConfig();
        log4cplus::Logger root = log4cplus::Logger::getRoot();
        if (root.isEnabledFor(log4cplus::ERROR_LOG_LEVEL))
            LOG4CPLUS_ERROR(root, "Exception occured while opening diag config file");
        throw;
    }
}

void newHandler()
{
    // Logging allocates; if that runs out of memory too, fail at once instead
    // of re-entering this handler without end.
    if (t_inNewHandler)
        throw std::bad_alloc();
    t_inNewHandler = true;
    static const char kLine[] = "std::bad_alloc\n";
    writeAll(STDOUT_FILENO, kLine, sizeof kLine - 1);
    try {
        // exists() first: looking the logger up must not create it.
        if (log4cplus::Logger::exists(kDiagLoggerName)
            && log4cplus::Logger::getInstance(kDiagLoggerName).isEnabledFor(log4cplus::FATAL_LOG_LEVEL))
            LOG4CPLUS_FATAL(log4cplus::Logger::getInstance(kDiagLoggerName), "std::bad_alloc");
    } catch (...) {
    }
    t_inNewHandler = false;
    throw std::bad_alloc();
}

void installDiagnosticSignalHandlers()
{
    for (const SignalEntry& entry : kSignals) {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = &diagnosticSignalHandler;
        sigemptyset(&action.sa_mask);
        // One-shot; restarting interrupted calls as signal() does here, so a
        // program that continues after the report is not failed by EINTR.
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        sigaction(entry.signal, &action, nullptr);
    }
}

void stdErrPrintf(const char* format, ...)
{
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
}

int stdErrPrintfError(int code)
{
    if (code != 0) {
        const unsigned int magnitude = Zub::magnitude(code);
        std::fprintf(stderr, "Error %08x - %s\n", magnitude,
                     ErrorToString(static_cast<int>(magnitude)));
        std::fflush(stderr);
    }
    return code;
}

int stdOutPrintfError(int code)
{
    if (code != 0) {
        std::fprintf(stdout, "Error %08x - %s\n", static_cast<unsigned int>(code),
                     ErrorToString(static_cast<int>(Zub::magnitude(code))));
    }
    return code;
}

} // namespace Diag
} // namespace Zub

void DiagDebugBreak()
{
    ::raise(SIGTRAP);
}
