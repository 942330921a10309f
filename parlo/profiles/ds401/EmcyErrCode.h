// The texts of the CiA 401 emergency error codes.
#pragma once

#include "parlo/parlo_export.h"

namespace Zub {
namespace DS401 {
namespace EmcyErrCode {

// The I/O codes (0080h, 23x0h, 3xx0h); every other code gets the CiA 301 text.
PARLO_EXPORT const char* toString(int code);

} // namespace EmcyErrCode
} // namespace DS401
} // namespace Zub
