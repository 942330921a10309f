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

} // namespace MotionApi
} // namespace Orx
