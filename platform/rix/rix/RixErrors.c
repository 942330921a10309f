/* Texts of the library's results: channel and protocol codes, and the CiA 301
 * abort codes that devices answer, negated. */
#include "rix/RixDevice.h"

#include <stddef.h>

struct ErrorText {
    /* Zero, one of the library's own negative codes, or a device's abort code negated, as
       replyCode in RixDevice.c returns it: abort code 0x06020000 is stored as -0x06020000, which
       is -100794368. */
    int code;
    const char* text;
};

/* Searched from the top by exact value, so the rows need no order, but a second row with the same
   code would never be reached. */
static const struct ErrorText texts[] = {
    {0, "No error"},
    {RIX_ERR_IO, "I/O error on the serial line"},
    {RIX_ERR_NO_DEVICE, "No device answered on any serial port searched"},
    {RIX_ERR_BAD_HANDLE, "Serial line not open"},
    {RIX_ERR_INVALID, "Invalid argument"},
    {RIX_ERR_BUSY, "Serial line already open"},
    {RIX_ERR_TIMEOUT, "Timeout during communication (i.e. RS232 communication)"},
    {RIX_ERR_PROTOCOL, "Common RS232 communication protocol error"},
    {RIX_ERR_CRC, "RS232 CRC error in protocol frame"},
    {RIX_ERR_NO_ACK, "RS232 Interface: Received invalid or no positive acknowledge"},
    {RIX_ERR_LENGTH, "RS232 Protocol error: wrong data length code in communication frame"},
    {-0x05030000, "Toggle bit not alternated"},
    {-0x05040000, "Protocol timed out"},
    {-0x05040001, "Client/server command specifier not valid or unknown"},
    {-0x05040005, "Out of memory"},
    {-0x06010000, "Unsupported access to an object"},
    {-0x06010001, "Attempt to read a write only object"},
    {-0x06010002, "Attempt to write a read only object"},
    {-0x06020000, "Object does not exist in the object dictionary"},
    {-0x06040041, "Object cannot be mapped to the PDO"},
    {-0x06040042, "The number and length of the objects to be mapped would exceed PDO length"},
    {-0x06040043, "General parameter incompatibility reason"},
    {-0x06040047, "General internal incompatibility in the device"},
    {-0x06060000, "Access failed due to a hardware error"},
    {-0x06070010, "Data type does not match, length of service parameter does not match"},
    {-0x06070012, "Data type does not match, length of service parameter too high"},
    {-0x06070013, "Data type does not match, length of service parameter too low"},
    {-0x06090011, "Sub-index does not exist"},
    {-0x06090030, "Invalid value for parameter"},
    {-0x06090031, "Value of parameter written too high"},
    {-0x06090032, "Value of parameter written too low"},
    {-0x06090036, "Maximum value is less than minimum value"},
    {-0x060A0023, "Resource not available"},
    {-0x08000000, "General error"},
    {-0x08000020, "Data cannot be transferred or stored to the application"},
    {-0x08000021, "Data cannot be transferred or stored to the application because of local control"},
    {-0x08000022, "Data cannot be transferred or stored to the application because of the present device state"},
    {-0x08000023, "Object dictionary dynamic generation fails or no object dictionary is present"},
    {-0x08000024, "No data available"},
};

/* Looks the code up in the table first and sorts what is left by sign and size. Each path returns
   a string literal, so the caller must not free the text and may keep the pointer; nothing is
   written, so concurrent calls do not disturb each other. */
const char* RixErrorToString(int code)
{
    /* The bound follows from the table's size, so a new row is found without changing a count. */
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
        if (texts[i].code == code)
            return texts[i].text;
    }
    /* Zero has matched its own row by now. Positive results are counts, such as the bytes stored
       by RixDevReadLargeObject: 12 gives "Success", while 0 gives "No error". Negative codes
       without a row are split at -65535: -0x06040044 lies below it and gets the abort text, -600
       the library's text. */
    if (code > 0)
        return "Success";
    /* Abort codes are far beyond the library's own codes. */
    return code < -0xFFFF ? "Abort code of the device without a known text"
                          : "Unknown error code of the serial object-access library";
}
