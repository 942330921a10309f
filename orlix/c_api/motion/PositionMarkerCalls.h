// The prologue of the position-capture functions: only an EPOS axis has a
// position marker. The test lies before the call frame: any other handle
// (null, closed, another kind of axis) gets one ERROR record and -22, with
// the last-error text left as it was.
#pragma once

#include "orlix/c_api/Orlix_MotionControl_API.h"
#include "orlix/c_api/motion/ErrorRecord.h"
#include "orlix/c_api/support/CallFrame.h"
#include "zub/ErrorCodes.h"

namespace Orx {

class CEposAxis;
class IPositionMarker;

namespace MotionApi {

// The EPOS axis of handle, or null; made afresh at every call.
CEposAxis* eposAxisOfHandle(dev_hdl handle) noexcept;
IPositionMarker& positionMarkerOf(CEposAxis& axis);

extern const char* const kNotAnEposAxis;

template <class Body>
long markerCall(dev_hdl handle, const CApi::CSourceLocation& here, Body&& body) noexcept
{
    CEposAxis* axis = eposAxisOfHandle(handle);
    if (axis == nullptr) {
        writeErrorRecord(here, kNotAnEposAxis);
        return -ZUB_ERR_EINVAL;
    }
    return CApi::callFrame(here, [&]() -> long { return body(positionMarkerOf(*axis)); });
}

} // namespace MotionApi
} // namespace Orx
