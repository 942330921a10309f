/*
 * Cuts a bit field out of the raw number that the device returns for a channel. setProperties
 * stores the flag, start bit and type, and readRawDeviceInput passes them with each raw value to
 * cutField, which keeps no state. truncatedBits turns the double into 64 bits without an undefined
 * conversion.
 */
#include "orlix/driver/canopen/AnalogIn/BeckhoffAnalogInChannel.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/device/io/IAnalogInInterface.h"

#include <boost/optional.hpp>

#include <cmath>

namespace Orx {

namespace {

constexpr double TWO_POW_63 = 9223372036854775808.0;
constexpr double TWO_POW_64 = 18446744073709551616.0;

// The 64 bits of a raw value truncated toward zero. Raw values of 2^63 and
// above are unsigned 8-byte entries: their bits are kept.
std::int64_t truncatedBits(double raw)
{
    // NaN fails every comparison below and would otherwise reach the final cast, which is
    // undefined for it.
    if (std::isnan(raw))
        return 0;
    if (raw >= TWO_POW_64)
        return static_cast<std::int64_t>(~std::uint64_t(0));
    // The detour through unsigned keeps the bit pattern: 2^63 comes out as INT64_MIN.
    if (raw >= TWO_POW_63)
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(raw));
    if (raw < -TWO_POW_63)
        return INT64_MIN;
    return static_cast<std::int64_t>(raw);
}

// Accepts 0, 1, "true" and "false". Other content, such as 2 or "yes", counts as absent, and the
// caller then keeps its current flag.
boost::optional<bool> optionalFlag(const boost::property_tree::ptree& properties, const char* key)
{
    if (boost::optional<int> number = properties.get_optional<int>(key)) {
        if (*number == 0 || *number == 1)
            return *number == 1;
    }
    if (boost::optional<std::string> text = properties.get_optional<std::string>(key)) {
        if (*text == "true")
            return true;
        if (*text == "false")
            return false;
    }
    return boost::none;
}

} // namespace

CBeckhoffAnalogInChannel::CBeckhoffAnalogInChannel(const std::string& name, IAnalogInInterface* device,
                                                   unsigned short channel)
    : CAnalogInChannel(name, device, channel)
{
}

CBeckhoffAnalogInChannel::~CBeckhoffAnalogInChannel() = default;

void CBeckhoffAnalogInChannel::setProperties(const boost::property_tree::ptree& properties)
{
    CAnalogInChannel::setProperties(properties);
    if (boost::optional<bool> flag = optionalFlag(properties, "UnsignedValues"))
        m_UnsignedValues = *flag;
    // A missing start bit resets the field to -1, which turns the cut off, whereas a missing type
    // keeps the earlier one.
    m_StartBit = properties.get<std::int32_t>("Data.<xmlattr>.Startbit", -1);
    const std::string type = properties.get<std::string>("Data.<xmlattr>.Type", "");
    if (type == "i32")
        m_ValueType = VALUE_TYPE_I32;
    else if (type == "u8")
        m_ValueType = VALUE_TYPE_U8;
}

double CBeckhoffAnalogInChannel::readRawDeviceInput()
{
    return cutField(analogInDevice()->readInput(deviceChannel()), m_UnsignedValues, m_StartBit, m_ValueType);
}

double CBeckhoffAnalogInChannel::cutField(double raw, bool unsignedValues, int startBit, int valueType)
{
    // Rounded first, then reduced to 16 bits: -1 becomes 65535. As this precedes the cut, a field
    // starting at bit 16 or higher then reads 0.
    if (unsignedValues)
        raw = static_cast<double>(truncatedBits(std::round(raw)) & 0xFFFF);
    if (startBit < 0 || (valueType != VALUE_TYPE_I32 && valueType != VALUE_TYPE_U8))
        return raw;
    // Arithmetic shift of the signed 64-bit value, taken modulo 64.
    const std::int64_t field = truncatedBits(raw) >> (startBit % 64);
    // Keeps the low 32 bits and reads them as signed: raw 0xFFFFFFFE05 with start bit 8 gives
    // 0xFFFFFFFE, hence -2. As "u8" with start bit 0 the same raw value gives 5.
    if (valueType == VALUE_TYPE_I32)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(field)));
    return static_cast<double>(static_cast<std::uint64_t>(field) & 0xFFu);
}

std::string CBeckhoffAnalogInChannelFactory::getTypeName() const
{
    return "Orx::CBeckhoffAnalogInChannel";
}

CAnalogInChannel* CBeckhoffAnalogInChannelFactory::createAnalogInChannel(const std::string& name,
                                                                         IAnalogInInterface* device,
                                                                         unsigned short channel)
{
    return new CBeckhoffAnalogInChannel(name, device, channel);
}

} // namespace Orx
