/*
 * Maps the valve interface's numeric error codes to English texts through one switch; it keeps no
 * state, so it works without an open port or an object.
 */
#include "selector_valve_io/ViciValveInterface.h"

namespace Orx {

QString CViciValveInterface::errorToString(unsigned code)
{
    switch (code) {
    case ERR_NONE:
        return QStringLiteral("No error");
    case ERR_NO_PORT_NAME:
        return QStringLiteral("No serial port name given");
    case ERR_PORT_NOT_OPENED:
        return QStringLiteral("Serial port cannot be opened");
    case ERR_OTHER_PORT:
        return QStringLiteral("Interface is already open on another serial port");
    case ERR_NOT_OPEN:
        return QStringLiteral("Serial port is not open");
    case ERR_NO_ANSWER:
        return QStringLiteral("Valve did not answer in time");
    case ERR_BAD_ANSWER:
        return QStringLiteral("Valve answer not understood");
    case ERR_REFUSED:
        return QStringLiteral("Valve refused the command");
    case ERR_WRITE:
        return QStringLiteral("Command could not be written to the serial port");
    case ERR_BAD_ARGUMENT:
        return QStringLiteral("Device index or position outside 1 to 99");
    // The parameter is a plain unsigned, so a number outside the enum can arrive; it stays visible
    // in the text: 42 gives "Unknown valve interface error 42".
    default:
        return QStringLiteral("Unknown valve interface error %1").arg(code);
    }
}

} // namespace Orx
