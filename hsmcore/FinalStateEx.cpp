/*
 * Keeps an activity flag for a final state in step with the machine: onEntry sets it and logs,
 * onExit clears it and logs, and isActive reads it under a shared lock, so readers in different
 * threads do not block each other.
 */
#include "hsmcore/FinalStateEx.h"

#include <mutex>
#include <shared_mutex>

namespace QtOrlix {

class CFinalStateExPrivate
{
public:
    mutable std::shared_mutex activeLock;   // guards active only
    bool active = false;

    void setActive(bool on)
    {
        std::unique_lock<std::shared_mutex> lock(activeLock);
        active = on;
    }
};

CFinalStateEx::CFinalStateEx(const QString& name, QState* parent)
    : QFinalState(parent)
    , CStateExInterface(this)
    , d(new CFinalStateExPrivate)
{
    setObjectName(name);
}

CFinalStateEx::~CFinalStateEx() = default;

bool CFinalStateEx::isActive() const
{
    std::shared_lock<std::shared_mutex> lock(d->activeLock);
    return d->active;
}

void CFinalStateEx::setEntryActivity(QObject* receiver, const char* slot)
{
    // Qt emits entered() after onEntry has returned, so a directly called slot already sees
    // isActive() as true. Calls add up; an earlier slot stays connected.
    connect(this, SIGNAL(entered()), receiver, slot);
}

void CFinalStateEx::onEntry(QEvent* event)
{
    d->setActive(true);
    logEntry();
    QFinalState::onEntry(event);
}

void CFinalStateEx::onExit(QEvent* event)
{
    d->setActive(false);
    logExit();
    QFinalState::onExit(event);
}

} // namespace QtOrlix
