#include "hsmcore/StateMachine.h"

#include "hsmcore/Logging_p.h"
#include "hsmcore/StateWithDoActivity.h"
#include "platform/timerkit/QStringStream.h"

#include <log4cplus/loggingmacros.h>

#include <QEvent>
#include <QList>
#include <QPointer>
#include <QThread>

namespace QtOrlix {

class CStateMachinePrivate
{
public:
    // Not owned (the states belong to their parent states); appended in
    // registration order and never pruned. Guarded pointers, so a state
    // deleted before its machine is skipped instead of touched.
    QList<QPointer<CStateWithDoActivity>> doActivities;
    log4cplus::Logger logger = Internal::fallbackLogger();
};

CStateMachine::CStateMachine(QObject* parent)
    : QStateMachine(parent)
    , d(new CStateMachinePrivate)
{
}

CStateMachine::~CStateMachine() = default;

void CStateMachine::addState(QAbstractState* state)
{
    QStateMachine::addState(state);
    if (auto* doActivityState = qobject_cast<CStateWithDoActivity*>(state))
        addDoActivity(doActivityState);
}

void CStateMachine::addDoActivity(CStateWithDoActivity* state)
{
    LOG4CPLUS_TRACE(d->logger, "Add DoActivity " << state->objectName());
    d->doActivities.append(state);
}

void CStateMachine::stop()
{
    LOG4CPLUS_TRACE(d->logger, "Stopping all DoActivities");
    // Qt's machine is not thread-safe: from another thread its stop is queued
    // to the machine's own thread, ahead of the timer stops queued below.
    if (QThread::currentThread() == thread())
        QStateMachine::stop();
    else
        QMetaObject::invokeMethod(this, [this] { QStateMachine::stop(); }, Qt::QueuedConnection);
    stopAllDoActivities();
}

void CStateMachine::stopAllDoActivities()
{
    for (const QPointer<CStateWithDoActivity>& state : qAsConst(d->doActivities)) {
        if (state)
            state->stop();
    }
}

void CStateMachine::emitStateInfo(const QString& text)
{
    Q_EMIT stateChangedInfo(text);
}

void CStateMachine::postErrorEvent()
{
    // Like stop(): from another thread the post is queued to the machine's own
    // thread. Qt's postEvent hands the event and the call that processes it
    // over through queues whose locks the race detector cannot see, and reads
    // the machine's processing flags without a lock.
    const auto post = [this] {
        postEvent(new QEvent(static_cast<QEvent::Type>(Internal::errorEventType)), NormalPriority);
    };
    if (QThread::currentThread() == thread())
        post();
    else
        QMetaObject::invokeMethod(this, post, Qt::QueuedConnection);
    Q_EMIT errorEventPosted();
}

void CStateMachine::connectErrorSignal(QObject* sender, const char* signal)
{
    connect(sender, signal, this, SLOT(postErrorEvent()));
}

void CStateMachine::disconnectErrorSignal(QObject* sender, const char* signal)
{
    disconnect(sender, signal, this, SLOT(postErrorEvent()));
}

void CStateMachine::handleException(QObject*, const QString&)
{
    postErrorEvent();
}

void CStateMachine::notifyStateEntry(CStateEx* state)
{
    Q_EMIT stateEntered(state);
}

void CStateMachine::notifyStateExit(CStateEx* state)
{
    Q_EMIT stateExited(state);
}

bool CStateMachine::isStateActive(QAbstractState* state) const
{
    return configuration().contains(state);
}

log4cplus::Logger& CStateMachine::logger()
{
    return d->logger;
}

void CStateMachine::setLogger(const log4cplus::Logger& logger)
{
    d->logger = logger;
}

void CStateMachine::setLogger(const QString& name)
{
    d->logger = log4cplus::Logger::getInstance(name.toStdString());
}

CStateMachine* CStateMachine::machineEx(QAbstractState* state)
{
    if (state == nullptr)
        return nullptr;
    if (auto* machine = qobject_cast<CStateMachine*>(state))
        return machine;
    return qobject_cast<CStateMachine*>(state->machine());
}

} // namespace QtOrlix
