/*
 * Passes the limits and the value on to the general range error; the text is settled in the
 * initializer, before the base is built.
 */
#include "orlix/device/pump/FlowOutOfRangeException.h"

namespace Orx {

CFlowOutOfRangeException::CFlowOutOfRangeException(double minimum, double value, double maximum,
                                                   const std::string& message)
    : COutOfRangeException(minimum, value, maximum,
                           message.empty() ? std::string("Flow rate out of range") : message)
{
}

CFlowOutOfRangeException::~CFlowOutOfRangeException() = default;

} // namespace Orx
