/*
 * Gives Qt's history state an object name and the shared entry and exit logging, which runs before
 * Qt's own handlers.
 */
#include "hsmcore/HistoryStateEx.h"

#include "hsmcore/StateEx.h"

namespace QtOrlix {

CHistoryStateEx::CHistoryStateEx(const QString& name, QState* parent)
    : QHistoryState(parent)
    , CStateExInterface(this)
{
    setObjectName(name);
}

CHistoryStateEx::CHistoryStateEx(const QString& name, QHistoryState::HistoryType type, QState* parent)
    : QHistoryState(type, parent)
    , CStateExInterface(this)
{
    setObjectName(name);
}

CHistoryStateEx::~CHistoryStateEx() = default;

CStateEx* CHistoryStateEx::parentStateEx() const
{
    // The cast also yields null when there is no parent state.
    return qobject_cast<CStateEx*>(parentState());
}

void CHistoryStateEx::onEntry(QEvent* event)
{
    logEntry();
    QHistoryState::onEntry(event);
}

void CHistoryStateEx::onExit(QEvent* event)
{
    logExit();
    QHistoryState::onExit(event);
}

} // namespace QtOrlix
