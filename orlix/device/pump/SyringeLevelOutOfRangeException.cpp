/*
 * Passes the bounds and the offending level on to COutOfRangeException, whose handlers therefore
 * catch this error too, and substitutes a default text before the base is built if the message is
 * empty.
 */
#include "orlix/device/pump/SyringeLevelOutOfRangeException.h"

namespace Orx {

CSyringeLevelOutOfRangeException::CSyringeLevelOutOfRangeException(double minimum, double value,
                                                                   double maximum,
                                                                   const std::string& message)
    : COutOfRangeException(minimum, value, maximum,
                           message.empty() ? std::string("Syringe level out of range") : message)
{
}

CSyringeLevelOutOfRangeException::~CSyringeLevelOutOfRangeException() = default;

} // namespace Orx
