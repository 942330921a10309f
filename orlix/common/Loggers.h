// The named loggers of the SDK's core libraries, each looked up once per
// process (a look-up takes log4cplus's global lock and searches its map).
// They are never destroyed, so code running late at exit may still log.
#pragma once

#include "orlix/common/orlix_common_export.h"

namespace log4cplus {
class Logger;
}

namespace Orx {

ORLIX_COMMON_EXPORT log4cplus::Logger& envLogger();        // "EnvLogger"
ORLIX_COMMON_EXPORT log4cplus::Logger& eventLogger();      // "EventLogger"
ORLIX_COMMON_EXPORT log4cplus::Logger& exceptionLogger();  // "ExceptionLogger"
ORLIX_COMMON_EXPORT log4cplus::Logger& ctorDtorLogger();   // "CtorDtorLogger"
ORLIX_COMMON_EXPORT log4cplus::Logger& cfgLogger();        // "CfgLogger"
// "CANLogger", the CAN frame trace. Looking it up creates it, so code that
// asks whether a log configuration defines it must ask before.
ORLIX_COMMON_EXPORT log4cplus::Logger& canLogger();
ORLIX_COMMON_EXPORT log4cplus::Logger& orxDeviceLogger();  // "OrxDeviceLogger"
ORLIX_COMMON_EXPORT log4cplus::Logger& localLogger();      // "LocalLogger"

} // namespace Orx
