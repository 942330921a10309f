// Log helpers shared by the states and transitions of this library.
#pragma once

#include <log4cplus/logger.h>

#include <QString>

class QObject;

namespace QtOrlix {
namespace Internal {

// The logger of states and transitions that are not (yet) part of an
// extended machine, and a new machine's first logger. Looked up once and
// never destroyed, so objects torn down late at exit may still log.
inline log4cplus::Logger& fallbackLogger()
{
    static auto* logger =
        new log4cplus::Logger(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("StateMachineLogger")));
    return *logger;
}

// Whether the logger's own level lets DEBUG through (an unset level does),
// so that costly texts are only built when they may be written.
inline bool ownLevelAllowsDebug(const log4cplus::Logger& logger)
{
    return logger.getLogLevel() <= log4cplus::DEBUG_LOG_LEVEL;
}

// An object's name for a log line; "0" for a missing object.
QString nameOrZero(const QObject* object);

// The process-wide error event type, registered when the library loads.
extern const int errorEventType;

} // namespace Internal
} // namespace QtOrlix
