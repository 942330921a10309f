// An action that a scheduler executes when its entry falls due, on the
// scheduler's thread, possibly again after each period.
#pragma once

namespace Orx {

class ITimeTriggeredAction
{
public:
    virtual ~ITimeTriggeredAction() = default;
    virtual void executeTimeTriggeredAction() = 0;

protected:
    ITimeTriggeredAction() = default;
    ITimeTriggeredAction(const ITimeTriggeredAction&) = default;
    ITimeTriggeredAction& operator=(const ITimeTriggeredAction&) = default;
};

} // namespace Orx
