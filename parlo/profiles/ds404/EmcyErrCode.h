// The texts of the CiA 404 emergency error codes.
#pragma once

#include "parlo/parlo_export.h"

namespace Zub {
namespace DS404 {
namespace EmcyErrCode {

// Every code outside the CiA 404 table gets the CiA 301 text.
PARLO_EXPORT const char* toString(int code);

} // namespace EmcyErrCode
} // namespace DS404
} // namespace Zub
