/*
 * Translates the controller's emergency codes to text in one switch, with the general CiA 402
 * table behind it for the codes it does not list. The controller's own wording has to be looked up
 * first, since it is more specific and gives some codes another meaning than other drives do:
 * 0x5280 is a hardware problem here but an ECAM table error in the Elmo texts. For this reason the
 * tables of different drives cannot be merged.
 */
#include "parlo/driver/ds402/Epos4EmcyErrCode.h"

#include "parlo/profiles/ds402/EmcyErrCode.h"

namespace Zub {
namespace Epos4 {
namespace EmcyErrCode {

// A code that has no description of its own shows its name alone.
const char* toString(int code)
{
    // The code is expected as a positive 16-bit value; a sign-extended one would miss every case
    // from 0x8110 upwards and end in the default.
    switch (code) {
    // A case range, an extension of GCC and Clang and not standard C++. Both ends are included, so
    // this covers 0x1080, 0x1081 and 0x1082. The blanks around the dots are needed, or the number
    // and the dots would be read as one token.
    case 0x1080 ... 0x1082:
    case 0x1803:
        return "Critical error occurred during boot-up";
    case 0x2310:
        return "Overcurrent error";
    case 0x2320:
        return "Power stage protection error";
    case 0x3210:
        return "Overvoltage error - power supply voltage too high";
    case 0x3220:
        return "Undervoltage error";
    case 0x4210:
        return "Thermal overload error";
    case 0x5113:
        return "Logic supply voltage is too low for operation";
    case 0x5280:
        return "Hardware problem detected";
    case 0x5281:
        return "An incompatible hardware combination was detected";
    case 0x5480 ... 0x5483:
        return "A hardware problem was detected";
    // Seventeen codes share this text, 0x6180 to 0x6190 with both ends. A new case for a single
    // code inside the range would not compile as a duplicate; the range has to be split around it
    // first.
    case 0x6180 ... 0x6190:
        return "An internal software error occurred";
    case 0x6320:
        return "Software Parameter Error";
    case 0x7320:
        return "Position sensor error";
    case 0x7380:
        return "Position sensor breach";
    case 0x7381:
        return "Position sensor resolution error";
    case 0x7382:
        return "Position index error";
    case 0x7388:
        return "Hall sensor error";
    case 0x7389:
        return "Hall sensor not found error";
    case 0x738A:
        return "Hall angle detection error";
    // 0x738B has no case between this one and the previous, so it takes the default.
    case 0x738C:
        return "SSI sensor error - SSI sensor driver could not sample position data";
    case 0x7390:
        return "Missing main sensor error - No main sensor available. Adapt settings.";
    case 0x7391:
        return "Missing commutation sensor error - No commutation sensor available. Adapt settings.";
    case 0x7392:
        return "Main sensor direction error";
    case 0x8110:
        return "CAN overrun error (object lost)";
    case 0x8111:
        return "CAN overrun error";
    case 0x8120:
        return "CAN passive mode error";
    case 0x8130:
        return "CAN Heartbeat error";
    case 0x8150:
        return "CAN PDO COB-ID collision";
    case 0x8170:
        return "CAN controller has entered CAN bus off state";
    // This code and the next differ in direction only: 0x81FE is the receive queue, 0x81FF the
    // transmit queue.
    case 0x81FE:
        return "CAN Rx queue overflow";
    case 0x81FF:
        return "CAN Tx queue overflow";
    case 0x8210:
        return "CAN PDO length error - Received PDO was not processed due to length error (too short)";
    case 0x8611:
        return "Following error - Difference between Position demand value and Position actual value higher than "
               "Following error window.";
    case 0x8A80:
        return "Negative limit switch error";
    case 0x8A81:
        return "Positive limit switch error";
    case 0x8A82:
        return "Software position limit error - Movement commanded or actual position runs out of software position "
               "limit.";
    case 0x8A88:
        return "STO error - Error when STO is not active. STO functionality was triggered while power stage was "
               "enabled.";
    case 0xFF01:
        return "System overloaded error - device has not enough free resources to process new commands.";
    case 0xFF02:
        return "Watchdog error - cyclic monitoring has detected an invalid device status";
    case 0xFF0B:
        return "System peak overloaded error - the device has not enough free resources to provide proper "
               "regulation.";
    case 0xFF10:
        return "Controller gain error - control function not possible due to bad controller gains.";
    // 0xFF11 is not listed, so it takes the default although its neighbours have texts.
    case 0xFF12:
        return "Auto tuning current limit error";
    case 0xFF13:
        return "Auto tuning identification current error";
    case 0xFF14:
        return "Auto tuning buffer overflow error";
    case 0xFF15:
        return "Auto tuning sample mismatch error";
    case 0xFF16:
        return "Auto tuning parameter error";
    case 0xFF17:
        return "Auto tuning amplitude mismatch error";
    case 0xFF18:
        return "Auto tuning period length error";
    case 0xFF19:
        return "Auto tuning identification timeout. Termination requirements not met.";
    case 0xFF20:
        return "Auto tuning standstill error";
    case 0xFF21:
        return "Auto tuning torque invalid error";
    default:
        // Passes the code on unchanged, so callers need no fallback of their own.
        return DS402::EmcyErrCode::toString(code);
    }
}

} // namespace EmcyErrCode
} // namespace Epos4
} // namespace Zub
