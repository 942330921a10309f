/*
 * Picks between two targets inside eventTest, so a single transition serves both answers of a
 * posted yes or no event.
 */
#include "hsmcore/ConditionalTransition.h"

#include <QEvent>

namespace QtOrlix {

CConditionalTransition::CConditionalTransition(QAbstractState* trueTarget, QAbstractState* falseTarget,
                                               const QString& name)
    : CAbstractTransitionEx(name)
    , m_trueTarget(trueTarget)
    , m_falseTarget(falseTarget)
{
}

CConditionalTransition::~CConditionalTransition() = default;

QEvent* CConditionalTransition::yesEvent()
{
    return new QEvent(static_cast<QEvent::Type>(EventYes));
}

QEvent* CConditionalTransition::noEvent()
{
    return new QEvent(static_cast<QEvent::Type>(EventNo));
}

bool CConditionalTransition::eventTest(QEvent* event)
{
    if (event == nullptr)
        return false;
    if (event->type() == EventYes) {
        // Set before returning true because the machine uses the target once the test has
        // succeeded; any other event leaves the last choice in place.
        setTargetState(m_trueTarget);
        return true;
    }
    if (event->type() == EventNo) {
        setTargetState(m_falseTarget);
        return true;
    }
    return false;
}

} // namespace QtOrlix
