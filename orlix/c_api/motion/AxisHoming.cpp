/*
 * Fetches the homing interface for homingCall; on null it only records the error text, and
 * homingCall then returns -95 without running its body.
 */
#include "orlix/c_api/motion/AxisCalls.h"

#include "orlix/c_api/support/LastError.h"
#include "orlix/device/axis/IAxisInterface.h"

namespace Orx {
namespace MotionApi {

IHomingInterface* homingOf(IAxisInterface& axis)
{
    IHomingInterface* homing = axis.homingInterface();
    if (homing == nullptr)
        CApi::setLastError("Axis " + axisName(axis) + " has no homing interface.");
    return homing;
}

} // namespace MotionApi
} // namespace Orx
