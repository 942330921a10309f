// The flag word of an axis. Only one flag is defined: the axis has an
// absolute encoder, so it never needs homing to know where it is.
#pragma once

#include <cstdint>

namespace Orx {

class CAxisFlags
{
public:
    static constexpr std::uint32_t ABSOLUTE_ENCODER = 2;

    constexpr explicit CAxisFlags(std::uint32_t value = 0) : m_value(value) {}

    constexpr std::uint32_t value() const { return m_value; }
    constexpr operator std::uint32_t() const { return m_value; }

    constexpr bool hasAbsoluteEncoder() const { return (m_value & ABSOLUTE_ENCODER) != 0; }
    void setAbsoluteEncoder(bool on) { setBits(ABSOLUTE_ENCODER, on); }

    constexpr bool isAnyBitSet(std::uint32_t mask) const { return (m_value & mask) != 0; }
    void setBits(std::uint32_t mask, bool on) { m_value = on ? (m_value | mask) : (m_value & ~mask); }

private:
    std::uint32_t m_value;
};

} // namespace Orx
