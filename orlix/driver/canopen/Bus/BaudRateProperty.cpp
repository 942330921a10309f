#include "orlix/driver/canopen/Bus/BaudRateProperty.h"

#include "orlix/driver/canopen/CANopenThrow_p.h"

#include <stdexcept>

namespace Orx {

Zub::eBaudRate baudRateFromKbitText(const std::string& text)
{
    int kbit = 0;
    try {
        kbit = std::stoi(text);
    } catch (const std::logic_error&) {
        CANopenThrow::configuration("Invalid baudrate property: " + text);
    }
    return Zub::CANBaudRate::fromKBitInteger(static_cast<unsigned short>(kbit), Zub::BAUDRATE_AUTO);
}

std::string kbitTextFromBaudRate(Zub::eBaudRate rate)
{
    return std::to_string(Zub::CANBaudRate::toKBitInteger(rate, 1000));
}

} // namespace Orx
