// An action that a scheduler executes when its entry falls due, on the
// scheduler's worker thread, possibly again after each period.
#pragma once

#include "orlix_service/orlix_service_export.h"

namespace Orx {

class ORLIX_SERVICE_EXPORT ITimeTriggeredAction
{
public:
    virtual ~ITimeTriggeredAction();
    // May throw: the scheduler logs the failure and goes on with its list.
    virtual void executeTimeTriggeredAction() = 0;

protected:
    ITimeTriggeredAction() = default;
    ITimeTriggeredAction(const ITimeTriggeredAction&) = default;
    ITimeTriggeredAction& operator=(const ITimeTriggeredAction&) = default;
};

} // namespace Orx
