/*
 * Fires a transition by having it listen to a signal of its own.
 */
#include "hsmcore/ManualTransition.h"

namespace QtOrlix {

CManualTransition::CManualTransition(const QString& name, QState* source)
    : CSignalTransitionEx(source)
{
    setObjectName(name);
    // Sender and receiver are one object, so trigger() needs no outside signal source.
    setSenderObject(this);
    setSignal(SIGNAL(triggerSlotCalled()));
}

CManualTransition::CManualTransition(QState* source)
    : CManualTransition(QString(), source)
{
}

CManualTransition::~CManualTransition() = default;

void CManualTransition::trigger()
{
    Q_EMIT triggerSlotCalled();
}

} // namespace QtOrlix
