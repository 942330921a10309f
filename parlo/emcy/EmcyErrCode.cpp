/*
 * Turns an emergency error code into text by searching a constant table from top to bottom. Only
 * an exact match counts: 8110h finds its own text, but 8111h does not fall back to 8100h or 8000h
 * and gets the unknown text. The result is never null and points to a string literal, so callers
 * may keep it and must not free it.
 */
#include "parlo/emcy/EmcyErrCode.h"

namespace Zub {
namespace DS301 {
namespace EmcyErrCode {

const char* toString(int code)
{
    struct Entry { int code; const char* text; };
    // Each code appears once, so the order of the entries does not affect the result. Code 0 is an
    // ordinary entry and gives the all-clear text.
    static const Entry table[] = {
        {0x0000, "All previous errors have been resolved and the device is now working properly."},
        {0x1000, "Generic error"},
        {0x2000, "Current"},
        {0x2100, "Current, device input side"},
        {0x2200, "Current inside the device"},
        {0x2300, "Current, device output side"},
        {0x3000, "Voltage"},
        {0x3100, "Mains Voltage"},
        {0x3200, "Voltage inside the device"},
        {0x3300, "Output Voltage"},
        {0x4000, "Temperature"},
        {0x4100, "Ambient Temperature"},
        {0x4200, "Device Temperature"},
        {0x5000, "Device Hardware"},
        {0x6000, "Device Software"},
        {0x6100, "Internal Software"},
        {0x6200, "User Software"},
        {0x6300, "Data Set"},
        {0x7000, "Additional Modules"},
        {0x8000, "Monitoring"},
        {0x8100, "Communication"},
        {0x8110, "CAN Overrun (Object lost)"},
        {0x8120, "CAN in Error Passive Mode"},
        {0x8130, "Life Guard Error or Heartbeat Error"},
        {0x8140, "recovered from bus off"},
        {0x8150, "Transmit COB-ID collision"},
        {0x8200, "Protocol Error"},
        {0x8210, "PDO not processed due to length error"},
        {0x8220, "PDO length exceeded"},
        {0x8230, "DAM MPDO not processed, destination object not available"},
        {0x8240, "Unexpected SNYC data length"},
        {0x8250, "RPDO timeout"},
        {0x9000, "External Error"},
        {0xF000, "Additional Functions"},
        {0xFF00, "Device Specific"},
    };
    // The first match wins, so a second entry for the same code would never be reached.
    for (const Entry& e : table)
        if (e.code == code)
            return e.text;
    return "Unknown emergency error code";
}

} // namespace EmcyErrCode
} // namespace DS301
} // namespace Zub
