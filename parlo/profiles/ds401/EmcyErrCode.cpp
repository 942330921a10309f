/*
 * Gives the text for a CiA 401 I/O emergency code and passes a code it does not list on to the CiA
 * 301 lookup.
 */
#include "parlo/profiles/ds401/EmcyErrCode.h"

#include "parlo/emcy/EmcyErrCode.h"

namespace Zub {
namespace DS401 {
namespace EmcyErrCode {

const char* toString(int code)
{
    switch (code) {
    case 0x0080: return "Warning:Analogue inputs disabled";
    case 0x2310: return "Current at outputs too high (overload)";
    case 0x2320: return "Short circuit at outputs";
    case 0x2330: return "Load dump at outputs";
    case 0x3110: return "Input voltage too high";
    case 0x3120: return "Input voltage too low";
    case 0x3210: return "Internal voltage too high";
    case 0x3220: return "Internal voltage too low";
    case 0x3310: return "Output voltage too high";
    case 0x3320: return "Output voltage too low";
    // Codes match exactly, not by group: 2310h is answered above, 2311h ends up here.
    default: return DS301::EmcyErrCode::toString(code);
    }
}

} // namespace EmcyErrCode
} // namespace DS401
} // namespace Zub
