/*
 * Turns the manufacturer bytes of a coupler's emergency message into readable text, in two
 * separate halves. registerText lets the error register choose which diagnosis byte to read as a
 * set of flags, and bitsText strings together the texts of the bits that are set. triggerText
 * reads the trigger byte as a number and picks one sentence for it, except for two triggers whose
 * sentence is built from the two bytes that follow. Nothing is kept between calls.
 */
#include "parlo/driver/ds401/BeckhoffEmcyText.h"

#include "parlo/emcy/EmcyMsg.h"

#include <sstream>

namespace Zub {
namespace BeckhoffEmcyText {

namespace {

constexpr unsigned char REGISTER_DEVICE_ERROR = 0x81;
constexpr unsigned char REGISTER_COMMUNICATION_ERROR = 0x91;

struct CBitText
{
    // A bit number counted from 0 at the least significant bit, not a mask: bitsText shifts the
    // value right by it.
    unsigned int bit;
    const char* text;
};

// Bits 3, 5 and 6 have no entry; when set they show only in the hexadecimal number that bitsText
// puts in front.
const CBitText DEVICE_ERROR_BITS[] = {
    {0, " Terminal error"},
    {1, " K-bus error / IP-Link error"},
    {2, " EEPROM error"},
    {4, " Unsupported terminal plugged in (BK5110, LC5100)"},
    {7, " Altered HW configuration"},
};

const CBitText COMMUNICATION_ERROR_BITS[] = {
    {0, " Guarding delayed or failed"},
    {1, " Sync delayed or failed"},
    {2, " Incorrect PDO length parameterized"},
    {3, " Event timer timeout: RxPDO not received in time"},
    {4, " Receive Queue Overrun"},
    {5, " Transmit Queue Overrun"},
    {6, " CAN bus OFF"},
};

template <std::size_t N>
std::string bitsText(const char* prefix, unsigned int value, const CBitText (&bits)[N])
{
    std::ostringstream out;
    // The whole value is written before the texts, so bits without an entry stay visible. With the
    // device table, 5 has bits 0 and 2 set and gives "DevErr: 0x5 - " followed by " Terminal
    // error" and " EEPROM error"; each text brings its own leading blank as separator.
    out << prefix << std::hex << value << " - ";
    for (const CBitText& bit : bits)
        if ((value >> bit.bit) & 1u)
            out << bit.text;
    return out.str();
}

// The coupler's own wording, missing blanks included.
const char* triggerDescription(unsigned int trigger)
{
    // Triggers 15 and 16 are missing here because triggerText handles them first. Other unlisted
    // values, such as 5 and 13, give the empty text, so only their number is shown.
    switch (trigger) {
    case 1: return "CAN warning limit exceeded (too many error frames)";
    case 2:
        return "CAN bus OFF state has been reached. Since the coupler can no longer send anemergency telegram, an "
               "emergency telegram with trigger 0x40 is sent when the busleaves the off state (a new CAN controller "
               "initialization).";
    case 3: return "Transmit queue overrun: CAN messages are being lost";
    case 4: return "Receive Queue Overrun: Receive queue overrun: CAN messages are being lost";
    case 6: return "Incorrect PDO length parameterized (check mapping).";
    case 7: return "Sync delayed (time-out after communication cycle period, index 0x1006) or failed";
    case 8:
        return "Guarding or heartbeat delayed (timeout following guard time x lifetime factor, orfollowing consumer "
               "heartbeat time) or failed.";
    case 9:
        return "Altered HW configuration. The inserted terminals or the composition of the extensionmodules has been "
               "changed since the last save.";
    case 10: return "Event timer timeout: RxPDO not received in time";
    case 11:
        return "Logical Tx queue overrun: SYNC interval too short.The coupler could not deliver all the TxPDOs before "
               "the following SYNC telegram. TheTxPDOs are then, for instance, delivered in every second SYNC "
               "interval.Remedy: Lengthen the SYNC interval or raise the transmission type. In some cases itmay be "
               "appropriate to reduce the I/O count at this bus station (e.g. by moving I/Os tothe neighboring "
               "station)";
    case 12: return "Unsupported terminal plugged in (BK5110 or LC5100)";
    case 14: return "EEPROM error; an error occurred when saving the configuration in the EEPROM";
    default: return "";
    }
}

const char* kBusErrorDescription(unsigned int code)
{
    // The default is an empty string and not null because the result goes straight into a stream.
    switch (code) {
    case 3: return "command error";
    case 4: return "Interruption in the K-Bus or in IP-Link";
    case 5: return "Error in register communication";
    case 11: return "Timeout in extension box";
    case 12: return "More than 120 modules in the IP-Link ring";
    case 13: return "K-Bus command error, or IP-Link: Unknown extension box";
    case 14: return "Alignment error";
    case 15: return "Number of terminals changed";
    case 16: return "K-Bus reset: Bit length of K-Bus changed";
    case 17: return "K-Bus reset: Number of terminals changed";
    case 18: return "K-Bus reset: Type of a terminal changed";
    default: return "";
    }
}

constexpr unsigned int TRIGGER_K_BUS_ERROR = 15;
constexpr unsigned int TRIGGER_TERMINAL_ERROR = 16;

} // namespace

std::string registerText(const CEmcyMsg& msg)
{
    // The register is compared as a whole value, not bit by bit, so any other combination of its
    // bits gives the empty text.
    const unsigned char errorRegister = msg.errorRegister();
    if (errorRegister == REGISTER_DEVICE_ERROR && msg[4] != 0)
        return bitsText("DevErr: 0x", msg[4], DEVICE_ERROR_BITS);
    if (errorRegister == REGISTER_COMMUNICATION_ERROR && msg[3] != 0)
        return bitsText("Comm Err: 0x", msg[3], COMMUNICATION_ERROR_BITS);
    return std::string();
}

std::string triggerText(const CEmcyMsg& msg)
{
    // Held as unsigned int so that the stream writes numbers; an unsigned char would come out as a
    // character.
    const unsigned int trigger = msg[5];
    const unsigned int code = msg[6];
    const unsigned int detail = msg[7];
    std::ostringstream out;
    // std::hex stays in force for later numbers, so the K-bus code is hexadecimal too: trigger 15
    // with code 14 starts "0xf - K-bus error 0xe - Alignment error".
    out << "0x" << std::hex << trigger << " - ";
    if (trigger == TRIGGER_K_BUS_ERROR) {
        out << "K-bus error 0x" << code << " - " << kBusErrorDescription(code);
        if (code > 3)
            out << " in terminal " << detail;
    } else if (trigger == TRIGGER_TERMINAL_ERROR) {
        // Back to decimal for the terminal, and only the low two bits of byte 7 give the channel:
        // code 12 with detail 5 reads "terminal 12 channel 1".
        out << std::dec << "Terminal error in terminal " << code << " channel " << (detail & 3u);
    } else {
        out << triggerDescription(trigger);
    }
    return out.str();
}

} // namespace BeckhoffEmcyText
} // namespace Zub
