// The emergency texts of a Trinamic TMCM module: plain texts by error code,
// and detailed ones by error code and the first manufacturer-specific byte.
#pragma once

#include "parlo/parlo_export.h"

namespace Zub {

class CEmcyMsg;

namespace Trinamic {
namespace EmcyErrCode {

// The module's text, else the CiA 402 one.
PARLO_EXPORT const char* toString(int code);
// The detailed text of (code, byte 3), else the plain text of the code.
PARLO_EXPORT const char* toStringEx(const CEmcyMsg& msg);

} // namespace EmcyErrCode
} // namespace Trinamic
} // namespace Zub
