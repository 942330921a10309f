/*
 * Turns a boolean into one of two signals and keeps, for each signal, one replaceable transition
 * that leaves this state when the signal arrives.
 */
#include "hsmcore/ConditionalState.h"

#include "hsmcore/SignalTransitionEx.h"

namespace QtOrlix {

CConditionalState::CConditionalState(const QString& name, QState* parent)
    : CStateEx(name, parent, nullptr)
{
}

CConditionalState::~CConditionalState() = default;

// The branch set for the emitted signal is taken only while this state is active in a running
// machine.
void CConditionalState::evaluateAndPostEvent(bool condition)
{
    if (condition)
        Q_EMIT signalTrue();
    else
        Q_EMIT signalFalse();
}

QSignalTransition* CConditionalState::setConditionTrueTarget(QAbstractState* target, const QString& name,
                                                             QObject* receiver, const char* slot)
{
    return replaceTransition(m_trueTransition, SIGNAL(signalTrue()), target, name, receiver, slot);
}

QSignalTransition* CConditionalState::setConditionFalseTarget(QAbstractState* target, const QString& name,
                                                              QObject* receiver, const char* slot)
{
    return replaceTransition(m_falseTransition, SIGNAL(signalFalse()), target, name, receiver, slot);
}

// Takes the member pointer by reference, so a second call for the same signal finds the earlier
// transition and replaces it instead of adding a rival.
QSignalTransition* CConditionalState::replaceTransition(QSignalTransition*& current, const char* signal,
                                                        QAbstractState* target, const QString& name,
                                                        QObject* receiver, const char* slot)
{
    if (current != nullptr) {
        // Removing first makes the state give up ownership before the delete; pointers returned by
        // the earlier call are invalid from here on.
        removeTransition(current);
        delete current;
    }
    current = new CSignalTransitionEx(name, this, signal);
    current->setTargetState(target);
    addTransition(current);
    if (receiver != nullptr)
        connect(current, SIGNAL(triggered()), receiver, slot);
    return current;
}

} // namespace QtOrlix
