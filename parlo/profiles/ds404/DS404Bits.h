// Bit containers of CiA 404 controllers and analog inputs: the controller's
// control byte and status word, and an analog input's status byte. Plain
// copyable values.
#pragma once

#include <cstdint>

namespace Zub {
namespace DS404 {

template <class T>
class CBitValue
{
public:
    explicit CBitValue(T value = 0) : m_value(value) {}

    T value() const { return m_value; }
    operator T() const { return m_value; }

    // The mask's bits set when flag is true; nothing otherwise.
    void setBits(T mask, bool flag)
    {
        if (flag)
            m_value = static_cast<T>(m_value | mask);
    }
    // The mask's bits cleared when flag is true; nothing otherwise.
    void clearBits(T mask, bool flag)
    {
        if (flag)
            m_value = static_cast<T>(m_value & ~mask);
    }
    void setBitValues(T mask, bool value)
    {
        m_value = value ? static_cast<T>(m_value | mask) : static_cast<T>(m_value & ~mask);
    }

protected:
    T m_value;
};

// A controller's control byte (6425h).
class CControlByte : public CBitValue<std::uint8_t>
{
public:
    static constexpr std::uint8_t DISABLED = 0;
    static constexpr std::uint8_t INVALID = 255;

    explicit CControlByte(std::uint8_t value = DISABLED) : CBitValue(value) {}

    // Every mask bit set; bits beyond the byte are never set.
    bool isBitmaskSet(std::uint16_t mask) const { return (m_value & mask) == mask; }
    bool isBitmaskCleared(std::uint16_t mask) const { return (m_value & mask) == 0; }
};

// A controller's status word (6427h).
class CStatusWord : public CBitValue<std::uint16_t>
{
public:
    explicit CStatusWord(std::uint16_t value = 0) : CBitValue(value) {}

    bool isBitmaskSet(std::uint16_t mask) const { return (m_value & mask) == mask; }
    bool isBitmaskCleared(std::uint16_t mask) const { return (m_value & mask) == 0; }
};

// An analog input's status (6150h); built from a word, it keeps the low byte.
class CAnalogInStatusByte : public CBitValue<std::uint8_t>
{
public:
    explicit CAnalogInStatusByte(std::uint16_t value = 0) : CBitValue(static_cast<std::uint8_t>(value)) {}
};

} // namespace DS404
} // namespace Zub
