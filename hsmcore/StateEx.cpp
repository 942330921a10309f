/*
 * Tracks when a state is active, reports this to slots and to the extended machine, and builds the
 * transitions that lead out of it. Qt calls onEntry and onExit, which update the flag under the
 * lock and then emit the signals that carry the event. leave() emits a signal that matters only if
 * a transition from addActivityFinishedTransition waits for it. The add methods create a
 * transition, hand it to this state, which then owns it, and return it for further setup.
 */
#include "hsmcore/StateEx.h"

#include "hsmcore/ConditionalTransition.h"
#include "hsmcore/EventTransition.h"
#include "hsmcore/Logging_p.h"
#include "hsmcore/ManualTransition.h"
#include "hsmcore/SignalTransitionEx.h"
#include "hsmcore/StateEx_p.h"
#include "hsmcore/StateMachine.h"

#include <QByteArray>
#include <QMetaObject>

#include <mutex>

namespace QtOrlix {

CStateEx::CStateEx(const QString& name, QState* parent, const char* entrySlot)
    : CStateEx(*new CStateExPrivate, name, QState::ExclusiveStates, parent, entrySlot)
{
}

CStateEx::CStateEx(const QString& name, QState::ChildMode childMode, QState* parent, const char* entrySlot)
    : CStateEx(*new CStateExPrivate, name, childMode, parent, entrySlot)
{
}

// The other constructors end here, as do subclasses that bring an extended private object. The
// reference must come from new, since the unique_ptr takes it over and deletes it.
CStateEx::CStateEx(CStateExPrivate& dd, const QString& name, QState::ChildMode childMode, QState* parent,
                   const char* entrySlot)
    : QState(childMode, parent)
    , CStateExInterface(this)
    , d(&dd)
{
    setObjectName(name);
    // An entry slot given without a parent is ignored, as there is no object to call it on.
    if (parent != nullptr && entrySlot != nullptr)
        connect(this, SIGNAL(entered(QEvent*)), parent, entrySlot);
}

CStateEx::~CStateEx() = default;

bool CStateEx::isActive() const
{
    std::shared_lock<std::shared_mutex> lock(d->activeLock);
    return d->active;
}

void CStateEx::onEntry(QEvent* event)
{
    logEntry();
    {
        // The inner block releases the lock before the signal goes out: a directly connected slot
        // may call isActive(), and locking the same mutex again in one thread could hang. The flag
        // is set first, so such a slot sees the state as active.
        std::unique_lock<std::shared_mutex> lock(d->activeLock);
        d->active = true;
    }
    Q_EMIT entered(event);
    if (CStateMachine* machine = machineEx())
        machine->notifyStateEntry(this);
    QState::onEntry(event);
}

void CStateEx::onExit(QEvent* event)
{
    logExit();
    {
        // Cleared before exited() is emitted, so directly connected slots already see the state as
        // inactive; the lock is again released first.
        std::unique_lock<std::shared_mutex> lock(d->activeLock);
        d->active = false;
    }
    Q_EMIT exited(event);
    if (CStateMachine* machine = machineEx())
        machine->notifyStateExit(this);
    QState::onExit(event);
}

void CStateEx::leave()
{
    Q_EMIT activityFinished();
}

void CStateEx::postErrorEvent()
{
    // The machine is looked up at each call, so a state can be built and wired before it joins
    // one.
    if (CStateMachine* machine = machineEx())
        machine->postErrorEvent();
    else
        qWarning("CStateEx::postErrorEvent: state %s is not part of an extended state machine",
                 qPrintable(objectName()));
}

void CStateEx::setEntryActivity(QObject* receiver, const char* slot)
{
    // Adds a connection and replaces none: after two calls with different slots, both run on each
    // entry. setExitActivity works the same way.
    connect(this, SIGNAL(entered(QEvent*)), receiver, slot);
}

void CStateEx::setExitActivity(QObject* receiver, const char* slot)
{
    connect(this, SIGNAL(exited(QEvent*)), receiver, slot);
}

CSignalTransitionEx* CStateEx::addSignalTransition(QObject* sender, const char* signal, QAbstractState* target,
                                                   QObject* receiver, const char* slot)
{
    if (signal == nullptr) {
        qWarning("QState::addTransition: signal cannot be null");
        return nullptr;
    }
    if (target == nullptr) {
        qWarning("QState::addTransition: cannot add transition to null state");
        return nullptr;
    }
    // A null sender skips the signal check, so the transition is created without one.
    if (sender != nullptr) {
        // Skip the signal code of a SIGNAL() signature.
        const char* signature = *signal == '2' ? signal + 1 : signal;
        const QMetaObject* meta = sender->metaObject();
        // The text is looked up as written first and normalized only if that fails. SIGNAL(done(
        // const QString& )) may not match as written, but it does as done(QString).
        if (meta->indexOfSignal(signature) == -1
            && meta->indexOfSignal(QMetaObject::normalizedSignature(signature).constData()) == -1) {
            qWarning("QState::addTransition: no such signal %s::%s", meta->className(), signature);
            return nullptr;
        }
    }
    // Created without a source state; addTransition below attaches it to this one. The checks come
    // before this point, so the early returns leave no object behind.
    auto* transition = new CSignalTransitionEx(sender, signal);
    transition->setTargetState(target);
    addTransition(transition);
    // triggered() comes from the transition, so the slot runs only when this transition is taken,
    // not whenever the sender emits the signal.
    if (receiver != nullptr)
        connect(transition, SIGNAL(triggered()), receiver, slot);
    return transition;
}

CSignalTransitionEx* CStateEx::addActivityFinishedTransition(QAbstractState* target, QObject* receiver,
                                                             const char* slot)
{
    // The state is its own sender here, so leave() is enough to fire the transition while the
    // state is active.
    return addSignalTransition(this, SIGNAL(activityFinished()), target, receiver, slot);
}

CSignalTransitionEx* CStateEx::addFinishedTransitionV2(QAbstractState* target, QObject* receiver,
                                                       const char* slot)
{
    return addSignalTransition(this, SIGNAL(finished()), target, receiver, slot);
}

QList<CSignalTransitionEx*> CStateEx::addFinishedTransitions(QAbstractState* target, QObject* receiver,
                                                             const char* slot)
{
    QList<CSignalTransitionEx*> transitions;
    // Either result may be null, and it is appended all the same: a null target gives a list of
    // two null entries, so the size does not tell success.
    transitions.append(addFinishedTransitionV2(target, receiver, slot));
    transitions.append(addActivityFinishedTransition(target, receiver, slot));
    return transitions;
}

CEventTransition* CStateEx::addEventTransition(int eventType, QAbstractState* target, const QString& name,
                                               QObject* receiver, const char* slot)
{
    auto* transition = new CEventTransition(eventType, target, name);
    addTransition(transition);
    // The slot takes the event, unlike the one in addSignalTransition, which is connected to
    // triggered() without arguments.
    if (receiver != nullptr)
        connect(transition, SIGNAL(triggered(QEvent*)), receiver, slot);
    return transition;
}

CEventTransition* CStateEx::addErrorEventTransition(QAbstractState* target, const QString& name,
                                                    QObject* receiver, const char* slot)
{
    // Uses the event type shared by the whole process, so the transition needs no number agreed on
    // with the sender.
    return addEventTransition(Internal::errorEventType, target, name, receiver, slot);
}

CConditionalTransition* CStateEx::addConditionalTransition(QAbstractState* trueTarget, QAbstractState* falseTarget,
                                                           const QString& name)
{
    auto* transition = new CConditionalTransition(trueTarget, falseTarget, name);
    addTransition(transition);
    return transition;
}

CManualTransition* CStateEx::addManualTransition(QAbstractState* target, const QString& name)
{
    // The name constructor leaves the source empty; addTransition sets it once the target is in
    // place.
    auto* transition = new CManualTransition(name);
    transition->setTargetState(target);
    addTransition(transition);
    return transition;
}

void CStateEx::removeState(QAbstractState* state)
{
    if (state == nullptr) {
        qWarning("CStateEx::removeState: cannot remove null state");
        return;
    }
    // Without a parent, the state is no longer deleted along with this one, so the caller has to
    // keep or delete it.
    state->setParent(nullptr);
}

} // namespace QtOrlix
