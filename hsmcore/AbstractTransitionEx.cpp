/*
 * Logs a taken transition and then announces it through triggered, using the logger of the
 * extended machine it belongs to or a fallback logger.
 */
#include "hsmcore/AbstractTransitionEx.h"

#include "hsmcore/Logging_p.h"
#include "hsmcore/StateMachine.h"
#include "platform/timerkit/QStringStream.h"

#include <log4cplus/loggingmacros.h>

#include <QAbstractState>

namespace QtOrlix {

CAbstractTransitionEx::CAbstractTransitionEx(const QString& name)
{
    setObjectName(name);
}

CAbstractTransitionEx::~CAbstractTransitionEx() = default;

CStateMachine* CAbstractTransitionEx::machineEx() const
{
    return qobject_cast<CStateMachine*>(machine());
}

void CAbstractTransitionEx::onTransition(QEvent* event)
{
    log4cplus::Logger& logger = stateMachineLogger();
    if (logger.isEnabledFor(log4cplus::DEBUG_LOG_LEVEL)) {
        LOG4CPLUS_DEBUG(logger, "Transition: " << Internal::nameOrZero(sourceState()) << " ----["
                                               << objectName() << "]----> "
                                               << Internal::nameOrZero(targetState()));
    }
    // Emitted after the log line, so output from directly connected slots follows the transition
    // that caused it.
    Q_EMIT triggered(event);
}

log4cplus::Logger& CAbstractTransitionEx::stateMachineLogger() const
{
    // The machine is null until a state adds the transition, and also under a plain QStateMachine.
    if (CStateMachine* machine = machineEx())
        return machine->logger();
    return Internal::fallbackLogger();
}

} // namespace QtOrlix
