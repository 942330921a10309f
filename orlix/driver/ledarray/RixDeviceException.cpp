/*
 * Passes the base class either a result code with RixErrorToString to describe it, or a ready
 * message.
 */
#include "orlix/driver/ledarray/RixDeviceException.h"

#include <rix/RixDevice.h>

namespace Orx {

CRixDeviceException::CRixDeviceException(int code) : CDeviceAccessException(code, &RixErrorToString) {}

CRixDeviceException::CRixDeviceException(const std::string& message) : CDeviceAccessException(message) {}

CRixDeviceException::~CRixDeviceException() = default;

} // namespace Orx
