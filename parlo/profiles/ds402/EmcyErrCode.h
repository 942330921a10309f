// The texts of the CiA 402 emergency error codes; drives fall back to them,
// and they fall back to the CiA 301 texts.
#pragma once

#include "parlo/parlo_export.h"

namespace Zub {
namespace DS402 {
namespace EmcyErrCode {

PARLO_EXPORT const char* toString(int code);

} // namespace EmcyErrCode
} // namespace DS402
} // namespace Zub
