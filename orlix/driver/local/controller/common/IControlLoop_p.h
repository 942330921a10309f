// The private part of IControlLoop. Concrete loops derive their own private
// part from it and hand it to the protected constructor.
#pragma once

#include "orlix/driver/local/controller/common/IControlLoop.h"
#include "orlix/driver/local/controller/common/ILoopInInterface.h"

#include <memory>
#include <set>

namespace Orx {

class ORLIX_LOCAL_EXPORT IControlLoopPrivate
{
public:
    IControlLoopPrivate() = default;
    virtual ~IControlLoopPrivate();
    IControlLoopPrivate(const IControlLoopPrivate&) = delete;
    IControlLoopPrivate& operator=(const IControlLoopPrivate&) = delete;

    IControlLoop::eType controlType = IControlLoop::CONTROL_TYPE_UNDEFINED;
    // Not owned; ordered by address.
    std::set<IControlLoopValueListener*> listeners;
    std::shared_ptr<ILoopInInterface> input;
    std::shared_ptr<ILoopOutInterface> output;
    bool enabled = false;
    bool manual = false;
    double setpoint = 0.0;
    double controlValue = 0.0;
    double fixedControlValue = 0.0;
};

} // namespace Orx
