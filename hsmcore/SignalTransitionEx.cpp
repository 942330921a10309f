/*
 * Writes a log line for a signal transition at the moment it is taken, then passes the event on to
 * Qt. The logger is looked up for each transition taken, so it follows the machine the transition
 * belongs to at that time.
 */
#include "hsmcore/SignalTransitionEx.h"

#include "hsmcore/Logging_p.h"
#include "hsmcore/StateMachine.h"
#include "platform/timerkit/QStringStream.h"

#include <log4cplus/loggingmacros.h>

#include <QAbstractState>
#include <QByteArray>

namespace QtOrlix {

CSignalTransitionEx::CSignalTransitionEx(const QString& name, QObject* sender, const char* signal, QState* source)
    : QSignalTransition(sender, signal, source)
{
    setObjectName(name);
}

CSignalTransitionEx::CSignalTransitionEx(QObject* sender, const char* signal, QState* source)
    : QSignalTransition(sender, signal, source)
{
}

CSignalTransitionEx::CSignalTransitionEx(QState* source)
    : QSignalTransition(source)
{
}

CSignalTransitionEx::~CSignalTransitionEx() = default;

CStateMachine* CSignalTransitionEx::machineEx() const
{
    return qobject_cast<CStateMachine*>(machine());
}

void CSignalTransitionEx::onTransition(QEvent* event)
{
    log4cplus::Logger& logger = stateMachineLogger();
    // Tested first so that the names and the signal text are fetched only when the line can be
    // written.
    if (logger.isEnabledFor(log4cplus::DEBUG_LOG_LEVEL)) {
        // The local copy keeps the bytes behind constData() alive while the line is built. A
        // transition without a target shows "0" at the end.
        const QByteArray sig = signal();
        LOG4CPLUS_DEBUG(logger, "SignalTransition: " << Internal::nameOrZero(sourceState()) << " ----["
                                                     << objectName() << " " << Internal::nameOrZero(senderObject())
                                                     << "->" << sig.constData() << "]----> "
                                                     << Internal::nameOrZero(targetState()));
    }
    QSignalTransition::onTransition(event);
}

log4cplus::Logger& CSignalTransitionEx::stateMachineLogger() const
{
    if (CStateMachine* machine = machineEx())
        return machine->logger();
    // Reached when the transition has no machine yet or the machine is a plain Qt one.
    return Internal::fallbackLogger();
}

} // namespace QtOrlix
