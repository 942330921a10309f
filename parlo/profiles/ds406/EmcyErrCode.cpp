/*
 * Matches eight encoder codes exactly, giving them one shared result, and passes any other code to
 * the CiA 301 lookup.
 */
#include "parlo/profiles/ds406/EmcyErrCode.h"

#include "parlo/emcy/EmcyErrCode.h"

namespace Zub {
namespace DS406 {
namespace EmcyErrCode {

const char* toString(int code)
{
    switch (code) {
    case 0x2110:
    case 0x3110:
    case 0x5000:
    case 0x5050:
    case 0x5051:
    case 0x5052:
    case 0x5060:
    case 0x5062: return "";
    default: return DS301::EmcyErrCode::toString(code);
    }
}

} // namespace EmcyErrCode
} // namespace DS406
} // namespace Zub
