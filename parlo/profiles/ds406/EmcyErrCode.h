// The texts of the CiA 406 encoder emergency error codes.
#pragma once

#include "parlo/parlo_export.h"

namespace Zub {
namespace DS406 {
namespace EmcyErrCode {

// The encoder codes have empty texts; every other code gets the CiA 301 text.
PARLO_EXPORT const char* toString(int code);

} // namespace EmcyErrCode
} // namespace DS406
} // namespace Zub
