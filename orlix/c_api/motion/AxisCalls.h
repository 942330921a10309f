// The prologue every axis and axis-system function shares: the body runs in
// the C API call frame, and only after the handle has been found among the
// live objects of its kind. Bodies return the function's result.
#pragma once

#include "orlix/c_api/motion/AxisHandles.h"
#include "orlix/c_api/support/CallFrame.h"
#include "zub/ErrorCodes.h"

namespace Orx {

class IHomingInterface;

namespace MotionApi {

template <class Body>
long axisSystemCall(dev_hdl handle, const CApi::CSourceLocation& here, Body&& body) noexcept
{
    return CApi::callFrame(here, [&]() -> long {
        IAxisSystem* system = axisSystemOfHandle(handle);
        if (system == nullptr)
            return refuseAxisSystemHandle();
        return body(*system);
    });
}

template <class Body>
long axisCall(dev_hdl handle, const CApi::CSourceLocation& here, Body&& body) noexcept
{
    return CApi::callFrame(here, [&]() -> long {
        IAxisInterface* axis = axisOfHandle(handle);
        if (axis == nullptr)
            return refuseAxisHandle();
        return body(*axis);
    });
}

// The axis's homing interface, or null after setting the last-error string
// "Axis <name> has no homing interface." (the caller returns -95 then).
IHomingInterface* homingOf(IAxisInterface& axis);

// axisCall with the axis's homing interface; an axis that has none gives -95.
template <class Body>
long homingCall(dev_hdl handle, const CApi::CSourceLocation& here, Body&& body) noexcept
{
    return axisCall(handle, here, [&](IAxisInterface& axis) -> long {
        IHomingInterface* homing = homingOf(axis);
        if (homing == nullptr)
            return -ZUB_ERR_ENOTSUP;
        return body(*homing);
    });
}

// The answer of a flag function.
inline long flag(bool value)
{
    return value ? 1 : 0;
}

// Bodies of the functions that call one operation without arguments: an
// action answers 0, a query its flag.
template <class Object, class Operation> auto action(Operation operation)
{
    return [operation](Object& object) -> long {
        (object.*operation)();
        return 0;
    };
}

template <class Object, class Operation> auto query(Operation operation)
{
    return [operation](Object& object) -> long { return flag((object.*operation)()); };
}

} // namespace MotionApi
} // namespace Orx
