// The CiA 301 texts of emergency error codes; device profiles fall back to them.
#pragma once

#include "parlo/parlo_export.h"

namespace Zub {
namespace DS301 {
namespace EmcyErrCode {

// "Unknown emergency error code" for a code not in the CiA 301 table.
PARLO_EXPORT const char* toString(int code);

} // namespace EmcyErrCode
} // namespace DS301
} // namespace Zub
