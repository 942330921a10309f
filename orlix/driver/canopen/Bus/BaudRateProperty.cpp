/*
 * Converts between the kbit/s text of the configuration and the stack's bit rate codes. Reading is
 * lenient, while the separate key check is strict; both use BAUDRATE_AUTO as the mark for an
 * unknown rate.
 */
#include "orlix/driver/canopen/Bus/BaudRateProperty.h"

#include "orlix/common/ConfigurationKey.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"

#include <stdexcept>

namespace Orx {

Zub::eBaudRate baudRateFromKbitText(const std::string& text)
{
    int kbit = 0;
    try {
        // No digits and a value beyond int both throw exceptions derived from std::logic_error.
        kbit = std::stoi(text);
    } catch (const std::logic_error&) {
        CANopenThrow::configuration("Invalid baudrate property: " + text);
    }
    return Zub::CANBaudRate::fromKBitInteger(static_cast<unsigned short>(kbit), Zub::BAUDRATE_AUTO);
}

void checkBaudRateKbitKey(const boost::property_tree::ptree& busElement)
{
    const boost::optional<const boost::property_tree::ptree&> key = busElement.get_child_optional("BaudRateKbit");
    if (!key)
        return;
    // The whole text must convert, so "125k" yields no value here.
    const boost::optional<long long> kbit = key->get_value_optional<long long>();
    // The range is tested before the cast; otherwise 65786 would wrap to 250 and pass.
    if (!kbit || *kbit < 0 || *kbit > 0xFFFF ||
        Zub::CANBaudRate::fromKBitInteger(static_cast<unsigned short>(*kbit), Zub::BAUDRATE_AUTO) == Zub::BAUDRATE_AUTO)
        ConfigurationKey::refuseValue("BaudRateKbit", key->data(),
                                      "a CAN bit rate in kbit/s (10, 20, 50, 100, 125, 250, 500, 800 or 1000)");
}

std::string kbitTextFromBaudRate(Zub::eBaudRate rate)
{
    return std::to_string(Zub::CANBaudRate::toKBitInteger(rate, 1000));
}

} // namespace Orx
