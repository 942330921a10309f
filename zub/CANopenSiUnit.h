// The 32-bit SI-unit value of a CANopen object dictionary entry (CiA 303-2):
// byte 0 reserved (0), byte 1 the denominator (a time-unit code for rates),
// byte 2 the numerator unit code, byte 3 the prefix as a signed power of ten.
// Kept header-only so unit code can use it without the CANopen stack.
#pragma once

#include <cstdint>

namespace Zub {

class CCANopenSiUnit
{
public:
    constexpr CCANopenSiUnit() = default;
    constexpr explicit CCANopenSiUnit(std::uint32_t raw) : m_raw(raw) {}
    constexpr CCANopenSiUnit(std::int8_t prefix, std::uint8_t numerator, std::uint8_t denominator,
                             std::uint8_t reserved = 0)
        : m_raw((static_cast<std::uint32_t>(static_cast<std::uint8_t>(prefix)) << 24) |
                (static_cast<std::uint32_t>(numerator) << 16) |
                (static_cast<std::uint32_t>(denominator) << 8) | reserved)
    {
    }

    // The value as the object dictionary holds it.
    constexpr std::uint32_t value() const { return m_raw; }
    constexpr void setValue(std::uint32_t raw) { m_raw = raw; }

    // Byte i (0 = least significant); i above 3 gives 0.
    constexpr std::uint8_t byte(unsigned i) const
    {
        return i > 3 ? 0 : static_cast<std::uint8_t>(m_raw >> (8 * i));
    }
    constexpr void setByte(unsigned i, std::uint8_t b)
    {
        if (i > 3)
            return;
        m_raw = (m_raw & ~(0xFFu << (8 * i))) | (static_cast<std::uint32_t>(b) << (8 * i));
    }

    constexpr std::uint8_t reserved() const { return byte(0); }
    constexpr std::uint8_t denominator() const { return byte(1); }
    constexpr std::uint8_t numerator() const { return byte(2); }
    constexpr std::int8_t prefix() const { return static_cast<std::int8_t>(byte(3)); }

    constexpr void setDenominator(std::uint8_t code) { setByte(1, code); }
    constexpr void setNumerator(std::uint8_t code) { setByte(2, code); }
    constexpr void setPrefix(std::int8_t prefix) { setByte(3, static_cast<std::uint8_t>(prefix)); }

    constexpr bool operator==(const CCANopenSiUnit& o) const { return m_raw == o.m_raw; }
    constexpr bool operator!=(const CCANopenSiUnit& o) const { return m_raw != o.m_raw; }

private:
    std::uint32_t m_raw = 0;
};

} // namespace Zub
