// The texts of the CiA 434 emergency error codes, shared by the master-side
// pumps and the local CiA 434 slaves.
#pragma once

#include "parlo/parlo_export.h"

namespace Zub {
namespace DS434 {
namespace EmcyErrCode {

// F001h-F033h; every other code gets the CiA 301 text.
PARLO_EXPORT const char* toString(int code);

} // namespace EmcyErrCode
} // namespace DS434

namespace DS434Pump {
namespace EmcyErrCode {

// The pump codes F050h-F057h; every other code gets the CiA 434 text.
PARLO_EXPORT const char* toString(int code);

} // namespace EmcyErrCode
} // namespace DS434Pump
} // namespace Zub
