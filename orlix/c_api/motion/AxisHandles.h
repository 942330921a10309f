// The handles of the motion-control C API: an axis-system handle is the
// address of an IAxisSystem part, an axis handle that of an IAxisInterface
// part (HandleValue.h). A client's value is used only when the name server of
// its kind holds it; 0, a value kept past the closing of its configuration, a
// handle of another kind or any other number is refused before it is followed.
#pragma once

#include "orlix/c_api/Orlix_C_Types.h"
#include "orlix/c_api/support/HandleValue.h"

#include <cstdint>
#include <string>

namespace Orx {

class IAxisInterface;
class IAxisSystem;

namespace MotionApi {

extern const char* const kNotAnAxisSystemHandle;
extern const char* const kNotAnAxisHandle;

// The object of handle, or null when the name server does not hold it.
IAxisSystem* axisSystemOfHandle(dev_hdl handle) noexcept;
IAxisInterface* axisOfHandle(dev_hdl handle) noexcept;

// Set the last-error string to the refusal's text and return -22.
long refuseAxisSystemHandle() noexcept;
long refuseAxisHandle() noexcept;

// The name the axis is served under; the axis was found by its handle.
const std::string& axisName(IAxisInterface& axis);

using CApi::handleOf;

} // namespace MotionApi
} // namespace Orx
