// The emergency texts of an EPOS drive; every other code gets the CiA 402
// text.
#pragma once

#include "parlo/parlo_export.h"

namespace Zub {
namespace Epos {
namespace EmcyErrCode {

PARLO_EXPORT const char* toString(int code);

} // namespace EmcyErrCode
} // namespace Epos
} // namespace Zub
