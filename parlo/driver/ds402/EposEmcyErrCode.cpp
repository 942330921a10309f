/*
 * Turns a drive's emergency code into text by one switch over the codes specific to the EPOS, with
 * the CiA 402 table behind it for the rest.
 */
#include "parlo/driver/ds402/EposEmcyErrCode.h"

#include "parlo/profiles/ds402/EmcyErrCode.h"

namespace Zub {
namespace Epos {
namespace EmcyErrCode {

// The EPOS texts are string literals, so they stay valid for the whole run and must not be freed.
const char* toString(int code)
{
    // The whole number must match, with no grouping by range: FF04h and FF06h have texts here,
    // while FF05h goes to the default.
    switch (code) {
    case 0x81FD:
        return "CAN Bus Off error";
    case 0x81FE:
        return "CAN Rx Queue Overrun";
    case 0x81FF:
        return "CAN Tx Queue Overrun";
    case 0xFF01:
        return "Hall Sensor Error - The motor hall sensors report an impossible signal combination";
    case 0xFF02:
        return "Index Processing Error - The encoder index signal was not found within two turns at startup";
    case 0xFF03:
        return "Encoder Resolution Error - The encoder pulses counted between the first two index pulses doesn't "
               "fit to the resolution";
    case 0xFF04:
        return "Hall Sensor not found Error - No hall sensor 3 edge found within first motor turn";
    case 0xFF06:
        return "Negative Limit Error - The negative limit switch was or is active";
    case 0xFF07:
        return "Positive Limit Error - The positive limit switch was or is active";
    case 0xFF08:
        return "Hall Angle detection Error - The angle difference measured between encoder and hall sensors is too "
               "high";
    case 0xFF09:
        return "Software Position Limit Error - Movement commanded higher than maximal position limit or lower than "
               "minimal position limit";
    case 0xFF0A:
        return "Position Sensor Breach - The position sensor supervision has detected a bad working condition";
    case 0xFF0B:
        return "System Overloaded - The device has not enough free resources to process the new target value";
    default:
        // The DS402 qualifier is needed: without it the name would find this function again, and
        // the call would never end.
        return DS402::EmcyErrCode::toString(code);
    }
}

} // namespace EmcyErrCode
} // namespace Epos
} // namespace Zub
