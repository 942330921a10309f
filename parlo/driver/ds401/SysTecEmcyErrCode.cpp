/*
 * Maps the emergency codes of the modules to fixed texts with a single switch. The texts are
 * string literals, so callers may keep the pointer and must not free it.
 */
#include "parlo/driver/ds401/SysTecEmcyErrCode.h"

namespace Zub {
namespace SysTecIOXx {
namespace EmcyErrCode {

// The module's own wording, kept as the modules report it.
const char* toString(int code)
{
    // Codes are compared as positive values: 0xFF03 is 65283, and a code sign-extended from 16
    // bits would match nothing.
    switch (code) {
    case 0x3120: return "Mains voltage too low, power fail";
    case 0x4201: return "Internal device teperature above 60\u00B0C (overheat)";
    case 0x5001: return "Hardware reset caused by watchdog or reset button";
    case 0x5002: return "CRC error on FLASH memory";
    case 0x5003: return "CRC error on RAM";
    case 0x5004: return "CRC error on EEPROM";
    case 0x6101: return "Unexpected software reset";
    case 0x6102: return "Stack overflow";
    case 0x6103: return "Unused software interrupt occured";
    case 0xFF03: return "Sensor fraction on input";
    case 0xFF04: return "Choosen upper-limit value too high for configured sensor type";
    case 0xFF05: return "Short circuit at input";
    case 0xFF06: return "Choosen valuelimit too low for configured sensor type";
    case 0xFF07: return "Choosen value range too high for configured sensor";
    case 0xFF08:
        return "If channel configured as voltage input (U-mode): short circuit. If channel configured as current "
               "input (I-mode): open output, no load connectedm cable break";
    // Empty and never null, because callers test the first character to decide on their fallback.
    default: return "";
    }
}

} // namespace EmcyErrCode
} // namespace SysTecIOXx
} // namespace Zub
