// One entry of an action scheduler's list: an action, the time of its first
// run, how often it runs again and how far apart. An entry does not change
// once built; the scheduler keeps the state of its runs.
//
// Runs: one at the start time, then `repeatCount` more, one period apart.
// With `removeAfterLastRun` the entry leaves its scheduler's list when its
// last run falls due and is destroyed; otherwise it stays in the list, with no run
// left.
#pragma once

#include "orlix_service/orlix_service_export.h"

#include <cstdint>
#include <memory>

namespace Zub {
class CDateTime;
class CPeriodOfTime;
} // namespace Zub

namespace Orx {

class ITimeTriggeredAction;
class CActionSchedulerEntryPrivate;

class ORLIX_SERVICE_EXPORT CActionSchedulerEntry
{
public:
    // Takes the action, which must not be null (std::invalid_argument).
    CActionSchedulerEntry(std::unique_ptr<ITimeTriggeredAction> action,
                          const Zub::CDateTime& startTime, std::uint32_t repeatCount,
                          const Zub::CPeriodOfTime& period, bool removeAfterLastRun);
    virtual ~CActionSchedulerEntry();
    CActionSchedulerEntry(const CActionSchedulerEntry&) = delete;
    CActionSchedulerEntry& operator=(const CActionSchedulerEntry&) = delete;

    ITimeTriggeredAction* action() const;
    const Zub::CDateTime& startTime() const;
    std::uint32_t repeatCount() const;
    const Zub::CPeriodOfTime& period() const;
    bool isRemovedAfterLastRun() const;

private:
    friend class CActionSchedulerPrivate;
    // A run on the scheduler's worker keeps the action alive while the entry
    // may already be gone.
    std::shared_ptr<ITimeTriggeredAction> sharedAction() const;

    std::unique_ptr<CActionSchedulerEntryPrivate> d;
};

} // namespace Orx
