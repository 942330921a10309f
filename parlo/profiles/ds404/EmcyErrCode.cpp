/*
 * Translates an emergency error code into a fixed text by exact match, first against the codes
 * listed here and then through the CiA 301 lookup.
 */
#include "parlo/profiles/ds404/EmcyErrCode.h"

#include "parlo/emcy/EmcyErrCode.h"

namespace Zub {
namespace DS404 {
namespace EmcyErrCode {

const char* toString(int code)
{
    // No code ranges are matched: 0x5032 has its own text, but 0x5033 goes to the default branch.
    switch (code) {
    // The texts are string literals, so callers may keep the pointer but must not free it.
    case 0x2110: return "Short circuit";
    case 0x2310: return "Current at outputs too high (Overload)";
    case 0x2320: return "Short circuit at outputs";
    case 0x2330: return "Load dump at outputs";
    case 0x5010: return "Self Test";
    case 0x5020: return "Auto-calibration";
    case 0x5030: return "Sensor fault";
    case 0x5031: return "Fraction of sensor";
    case 0x5032: return "Short circuit of sensor";
    case 0x6310: return "Calibration";
    case 0x6311: return "Input Calibration";
    case 0x6312: return "Output Calibration";
    case 0x6320: return "Controller parameters";
    case 0xF001: return "Input Overload";
    case 0xF002: return "Putput Overload";
    case 0xF011: return "Limit Exceeded";
    case 0xF020: return "Tara Overflow";
    case 0xF030: return "Self-Optimisation failed";
    default: return DS301::EmcyErrCode::toString(code);
    }
}

} // namespace EmcyErrCode
} // namespace DS404
} // namespace Zub
