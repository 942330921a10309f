// The emergency texts of an EPOS4 drive, a name and, for most codes, the
// causes after " - "; every other code gets the CiA 402 text.
#pragma once

#include "parlo/parlo_export.h"

namespace Zub {
namespace Epos4 {
namespace EmcyErrCode {

PARLO_EXPORT const char* toString(int code);

} // namespace EmcyErrCode
} // namespace Epos4
} // namespace Zub
