/*
 * Keeps the settings of one scheduled action in a private object that the constructor fills once
 * and the accessors only read. The references handed out point into that object, so they end with
 * the entry; only sharedAction gives its caller a share in the action's lifetime.
 */
#include "orlix_service/ActionSchedulerEntry.h"

#include "orlix_service/ITimeTriggeredAction.h"
#include "zub/DateTime.h"
#include "zub/PeriodOfTime.h"

#include <stdexcept>

namespace Orx {

class CActionSchedulerEntryPrivate
{
public:
    std::shared_ptr<ITimeTriggeredAction> action;
    Zub::CDateTime startTime;
    std::uint32_t repeatCount;
    Zub::CPeriodOfTime period;
    bool removeAfterLastRun;
};

CActionSchedulerEntry::CActionSchedulerEntry(std::unique_ptr<ITimeTriggeredAction> action,
                                             const Zub::CDateTime& startTime,
                                             std::uint32_t repeatCount,
                                             const Zub::CPeriodOfTime& period,
                                             bool removeAfterLastRun)
{
    // Checked before anything is stored, so no entry exists without an action and action() never
    // returns null.
    if (!action)
        throw std::invalid_argument("A scheduler entry needs an action");
    // The braces fill the fields in the order they are declared, so both must be reordered
    // together.
    d.reset(new CActionSchedulerEntryPrivate{std::shared_ptr<ITimeTriggeredAction>(std::move(action)),
                                             startTime, repeatCount, period, removeAfterLastRun});
}

// Defaulted here because unique_ptr can only delete the private class where its definition is
// visible.
CActionSchedulerEntry::~CActionSchedulerEntry() = default;

ITimeTriggeredAction* CActionSchedulerEntry::action() const
{
    return d->action.get();
}

const Zub::CDateTime& CActionSchedulerEntry::startTime() const
{
    return d->startTime;
}

std::uint32_t CActionSchedulerEntry::repeatCount() const
{
    return d->repeatCount;
}

const Zub::CPeriodOfTime& CActionSchedulerEntry::period() const
{
    return d->period;
}

bool CActionSchedulerEntry::isRemovedAfterLastRun() const
{
    return d->removeAfterLastRun;
}

std::shared_ptr<ITimeTriggeredAction> CActionSchedulerEntry::sharedAction() const
{
    return d->action;
}

} // namespace Orx
