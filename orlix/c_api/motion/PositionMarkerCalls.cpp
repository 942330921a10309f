/*
 * Narrows an axis handle to the EPOS axis class and gives access to that axis's position marker.
 */
#include "orlix/c_api/motion/PositionMarkerCalls.h"

#include "orlix/c_api/motion/AxisHandles.h"
#include "orlix/driver/canopen/Axis/EposAxis.h"
#include "orlix/driver/canopen/Axis/EposAxisPositionMarker.h"

namespace Orx {
namespace MotionApi {

const char* const kNotAnEposAxis = "Axis handle is not a EPOS axis.";

CEposAxis* eposAxisOfHandle(dev_hdl handle) noexcept
{
    // A dynamic_cast of null gives null, so a refused handle and an axis of another class give the
    // same answer.
    return dynamic_cast<CEposAxis*>(axisOfHandle(handle));
}

IPositionMarker& positionMarkerOf(CEposAxis& axis)
{
    return *axis.positionMarker();
}

} // namespace MotionApi
} // namespace Orx
