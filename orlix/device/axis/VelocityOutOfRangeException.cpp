/*
 * Builds the velocity range error by handing bounds, value and text to its base; the default text
 * is chosen in the initializer, so the base never receives an empty one.
 */
#include "orlix/device/axis/VelocityOutOfRangeException.h"

namespace Orx {

CVelocityOutOfRangeException::CVelocityOutOfRangeException(double minimum, double value,
                                                           double maximum,
                                                           const std::string& message)
    : COutOfRangeException(minimum, value, maximum,
                           message.empty() ? std::string("Velocity out of range") : message)
{
}

CVelocityOutOfRangeException::~CVelocityOutOfRangeException() = default;

} // namespace Orx
