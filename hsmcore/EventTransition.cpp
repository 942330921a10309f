/*
 * Matches events by exact type number and leaves logging and signalling to the base class.
 */
#include "hsmcore/EventTransition.h"

#include <QEvent>

namespace QtOrlix {

// The target stays unset here; a match without one still emits triggered but changes no state.
CEventTransition::CEventTransition(int eventType, const QString& name)
    : CAbstractTransitionEx(name)
    , m_eventType(eventType)
{
}

CEventTransition::CEventTransition(int eventType, QAbstractState* target, const QString& name)
    : CEventTransition(eventType, name)
{
    setTargetState(target);
}

CEventTransition::~CEventTransition() = default;

int CEventTransition::eventType() const
{
    return m_eventType;
}

bool CEventTransition::eventTest(QEvent* event)
{
    return event != nullptr && event->type() == m_eventType;
}

} // namespace QtOrlix
