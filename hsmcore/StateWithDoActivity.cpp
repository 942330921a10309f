/*
 * Drives a state's doActivity() signal from a child timer whose timeout() is chained to it. Entry
 * unblocks the signals and starts the timer if the activity is enabled; exit stops the timer.
 * stop() works in two steps: it blocks the signals in the calling thread, then has the timer
 * stopped in the thread it lives in. Construction registers the state with its parent's extended
 * machine, which calls stop() on it later.
 */
#include "hsmcore/StateWithDoActivity.h"

#include "hsmcore/Logging_p.h"
#include "hsmcore/StateEx_p.h"
#include "hsmcore/StateMachine.h"
#include "platform/timerkit/QStringStream.h"
#include "platform/timerkit/QtPreciseTimer.h"

#include <log4cplus/loggingmacros.h>

#include <QThread>

namespace QtOrlix {

class CStateWithDoActivityPrivate : public CStateExPrivate
{
public:
    CQtPreciseTimer* timer = nullptr;   // a child of the state
    bool enabled = true;
};

CStateWithDoActivity::CStateWithDoActivity(const QString& name, QState* parent, int intervalMsecs)
    : CStateEx(*new CStateWithDoActivityPrivate, name, QState::ExclusiveStates, parent, nullptr)
{
    setUpDoActivity(intervalMsecs);
}

CStateWithDoActivity::CStateWithDoActivity(const QString& name, QState::ChildMode childMode, QState* parent,
                                           int intervalMsecs)
    : CStateEx(*new CStateWithDoActivityPrivate, name, childMode, parent, nullptr)
{
    setUpDoActivity(intervalMsecs);
}

CStateWithDoActivity::~CStateWithDoActivity()
{
    CQtPreciseTimer* timer = d_func()->timer;
    timer->setObjectName(objectName());
    // A timer living in another thread must die there.
    if (timer->thread() != QThread::currentThread()) {
        // Detached first, or the base destructor would delete the timer here along with the
        // state's other children. deleteLater() leaves the deletion to the event loop of the
        // timer's thread.
        timer->setParent(nullptr);
        timer->deleteLater();
    }
}

CStateWithDoActivityPrivate* CStateWithDoActivity::d_func()
{
    return static_cast<CStateWithDoActivityPrivate*>(CStateEx::d_func());
}

const CStateWithDoActivityPrivate* CStateWithDoActivity::d_func() const
{
    return static_cast<const CStateWithDoActivityPrivate*>(CStateEx::d_func());
}

void CStateWithDoActivity::setUpDoActivity(int intervalMsecs)
{
    LOG4CPLUS_TRACE(Internal::fallbackLogger(), "Create " << objectName());
    CStateWithDoActivityPrivate* d = d_func();
    d->timer = new CQtPreciseTimer(this);
    d->timer->setInterval(intervalMsecs);
    d->timer->setSingleShot(false);
    d->enabled = true;
    connect(d->timer, SIGNAL(timeout()), this, SIGNAL(doActivity()), Qt::UniqueConnection);

    QState* parent = parentState();
    // A state without a parent is not registered here; CStateMachine::addState registers it when
    // it is added to the machine itself.
    if (parent == nullptr)
        return;
    if (CStateMachine* machine = CStateMachine::machineEx(parent))
        machine->addDoActivity(this);
    else
        qWarning("Added QStateWithDoActivity to QStateMachine - use QStateMachineWithDoActivities instead.");
}

void CStateWithDoActivity::setDoActivity(QObject* receiver, const char* slot)
{
    connect(this, SIGNAL(doActivity()), receiver, slot);
}

void CStateWithDoActivity::enableDoActivity(bool on)
{
    CStateWithDoActivityPrivate* d = d_func();
    d->enabled = on;
    // An inactive state only keeps the flag for onEntry. After stop() a restart here stays silent,
    // because the signals remain blocked until the next entry.
    if (!isActive())
        return;
    if (on)
        d->timer->start();
    else
        d->timer->stop();
}

int CStateWithDoActivity::intervalMsecs() const
{
    return d_func()->timer->interval();
}

void CStateWithDoActivity::stop()
{
    LOG4CPLUS_TRACE(stateMachineLogger(), objectName() << "->stop()");
    CQtPreciseTimer* timer = d_func()->timer;
    // Blocked before the timer stops, so timeouts that fire while a queued stopTimer() waits reach
    // no receiver. The state's other signals, such as exited(), are held back too.
    blockSignals(true);
    timer->blockSignals(true);
    if (QThread::currentThread() == timer->thread())
        stopTimer();
    else
        QMetaObject::invokeMethod(this, [this] { stopTimer(); }, Qt::QueuedConnection);
}

void CStateWithDoActivity::stopTimer()
{
    LOG4CPLUS_TRACE(stateMachineLogger(), objectName() << "->stopTimer()");
    d_func()->timer->stop();
}

void CStateWithDoActivity::onEntry(QEvent* event)
{
    CStateWithDoActivityPrivate* d = d_func();
    // Undoes an earlier stop(), ahead of the base class's entry so that signals emitted there get
    // out.
    blockSignals(false);
    d->timer->blockSignals(false);
    CStateEx::onEntry(event);
    if (d->enabled)
        d->timer->start();
}

void CStateWithDoActivity::onExit(QEvent* event)
{
    d_func()->timer->stop();
    CStateEx::onExit(event);
}

} // namespace QtOrlix
