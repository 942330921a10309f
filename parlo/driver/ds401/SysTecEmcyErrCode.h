// The emergency texts the SYS TEC IOX modules share; device classes fall back
// to their profile's texts where this table has none.
#pragma once

#include "parlo/parlo_export.h"

namespace Zub {
namespace SysTecIOXx {
namespace EmcyErrCode {

// The empty text for codes outside the SYS TEC table.
PARLO_EXPORT const char* toString(int code);

} // namespace EmcyErrCode
} // namespace SysTecIOXx
} // namespace Zub
