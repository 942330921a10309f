/*
 * Hands out the named log4cplus loggers, each looked up on the first call of its function and kept
 * in a function-local static reference. Such a static is initialised exactly once even if several
 * threads make the first call together.
 */
#include "orlix/common/Loggers.h"

#include <log4cplus/logger.h>

namespace Orx {

namespace {

// A Logger is a handle to a shared implementation, so this heap copy writes to the same logger
// that getInstance gives other callers.
log4cplus::Logger& cached(const log4cplus::tchar* name)
{
    return *new log4cplus::Logger(log4cplus::Logger::getInstance(name));
}

} // namespace

log4cplus::Logger& envLogger()
{
    static log4cplus::Logger& logger = cached(LOG4CPLUS_TEXT("EnvLogger"));
    return logger;
}

log4cplus::Logger& eventLogger()
{
    static log4cplus::Logger& logger = cached(LOG4CPLUS_TEXT("EventLogger"));
    return logger;
}

log4cplus::Logger& exceptionLogger()
{
    static log4cplus::Logger& logger = cached(LOG4CPLUS_TEXT("ExceptionLogger"));
    return logger;
}

log4cplus::Logger& ctorDtorLogger()
{
    static log4cplus::Logger& logger = cached(LOG4CPLUS_TEXT("CtorDtorLogger"));
    return logger;
}

log4cplus::Logger& cfgLogger()
{
    static log4cplus::Logger& logger = cached(LOG4CPLUS_TEXT("CfgLogger"));
    return logger;
}

log4cplus::Logger& canLogger()
{
    static log4cplus::Logger& logger = cached(LOG4CPLUS_TEXT("CANLogger"));
    return logger;
}

log4cplus::Logger& orxDeviceLogger()
{
    static log4cplus::Logger& logger = cached(LOG4CPLUS_TEXT("OrxDeviceLogger"));
    return logger;
}

log4cplus::Logger& localLogger()
{
    static log4cplus::Logger& logger = cached(LOG4CPLUS_TEXT("LocalLogger"));
    return logger;
}

} // namespace Orx
