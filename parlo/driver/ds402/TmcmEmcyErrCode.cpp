/*
 * Finds the text for an emergency message in up to three steps. toStringEx searches the detailed
 * table for error code and detail byte together; without a match it goes to toString, which tries
 * the plain table by code alone and finally the CiA 402 texts. The tables are constant and the
 * search keeps no state.
 */
#include "parlo/driver/ds402/TmcmEmcyErrCode.h"

#include "parlo/emcy/EmcyMsg.h"
#include "parlo/profiles/ds402/EmcyErrCode.h"

namespace Zub {
namespace Trinamic {
namespace EmcyErrCode {

namespace {
// Counted from 0: an emergency message carries the error code in bytes 0 and 1 and the error
// register in byte 2.
constexpr unsigned char FIRST_MANUFACTURER_BYTE = 3;

struct CEmcyText
{
    int code;
    const char* text;
};

// Code and detail form the key together, as one code may have several entries: 8810h has three,
// told apart by details 1 to 3.
struct CDetailedEmcyText
{
    int code;
    unsigned char detail;
    const char* text;
};

const CEmcyText g_texts[] = {
    {0xFF00, "Under Voltage Error - The supply voltage is too low to drive a motor"},
    {0xFF01, "Limit Error - One of the hard- or software limits has been reached"},
};

// Two texts end with a blank, as the module's documentation has them.
const CDetailedEmcyText g_detailedTexts[] = {
    {0xFF00, 0x00, "Undervoltage. The supply voltage is too low to drive a motor"},
    {0x1000, 0x01, "The motor driver indicates open load on bridge A. It is possible that the motor cable is broken or that there is an error in the power amplifier itself. "},
    {0x1000, 0x02, "The motor driver indicates open load on bridge B. It is possible that the motor cable is broken or that there is an error in the power amplifier itself."},
    {0x3230, 0x00, "stallGuard Error. The actual load value exceeds the stallGuard limit."},
    {0x4310, 0x01, "Overtemperature pre-warning. The temperature in the motor driver exceeds the pre-warning limit."},
    {0x4310, 0x02, "Overtemperature error. The motor driver has been switched off because the temperature limit has been exceeded."},
    {0x8810, 0x01, "CAN controller overflow. The receive message buffer of the CAN controller hardware is full and some CAN messages are lost. "},
    {0x8810, 0x02, "CAN Tx buffer overflow. The software CAN transmit buffer is full and thus some CAN messages are lost."},
    {0x8810, 0x03, "CAN Rx buffer overflow. The software CAN receive buffer is full and so some CAN messages are lost."},
    {0xFF01, 0x01, "Positive software limit. The actual position is outside the range defined by object 0x607d."},
    {0xFF01, 0x02, "Negative software limit. The actual position is outside the range defined by object 0x607d."},
    {0xFF01, 0x03, "Positive limit switch. The positive limit switch has been touched outside of the homing function."},
    {0xFF01, 0x04, "Negative limit switch. The negative limit switch has been touched outside of the homing function."},
};
} // namespace

// Table texts are string literals, so the pointer stays valid and the caller must not free it.
const char* toString(int code)
{
    for (const CEmcyText& entry : g_texts)
        if (entry.code == code)
            return entry.text;
    return DS402::EmcyErrCode::toString(code);
}

const char* toStringEx(const CEmcyMsg& msg)
{
    const int code = msg.emergencyErrorCode();
    // The length is checked before the byte is touched. A message of three bytes or fewer counts
    // as detail 0, so FF00h still finds its detailed text.
    const unsigned char detail = msg.getDataLen() > FIRST_MANUFACTURER_BYTE ? msg[FIRST_MANUFACTURER_BYTE] : 0;
    for (const CDetailedEmcyText& entry : g_detailedTexts)
        if (entry.code == code && entry.detail == detail)
            return entry.text;
    // For example, FF01h with detail 7 has no detailed entry and ends at the plain limit error,
    // while 1000h with detail 0 is in neither table and gets the CiA 402 text.
    return toString(code);
}

} // namespace EmcyErrCode
} // namespace Trinamic
} // namespace Zub
