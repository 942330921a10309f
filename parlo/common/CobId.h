// A CiA 301 COB-ID entry: bit 31 not valid, bit 30 no RTR allowed, bit 29
// 29-bit identifier, bits 0-28 the CAN identifier.
#pragma once

namespace Zub {

class CCobId
{
public:
    static constexpr unsigned int INVALID_BIT = 0x80000000u;
    static constexpr unsigned int NO_RTR_BIT = 0x40000000u;
    static constexpr unsigned int EXTENDED_BIT = 0x20000000u;

    CCobId(unsigned int value = 0) : m_value(value) {}

    unsigned int getValue() const { return m_value; }
    unsigned int& rData() { return m_value; }

    unsigned int getCanId() const { return m_value & (is29BitId() ? 0x1FFFFFFFu : 0x7FFu); }
    bool is29BitId() const { return (m_value & EXTENDED_BIT) != 0; }
    bool isRtrAllowed() const { return (m_value & NO_RTR_BIT) == 0; }
    bool isValid() const { return (m_value & INVALID_BIT) == 0; }
    unsigned char nodeId() const { return static_cast<unsigned char>(m_value & 0x7Fu); }

    void setValid(bool valid) { m_value = valid ? (m_value & ~INVALID_BIT) : (m_value | INVALID_BIT); }
    void setRtrAllowed(bool allowed) { m_value = allowed ? (m_value & ~NO_RTR_BIT) : (m_value | NO_RTR_BIT); }

    // Replaces the identifier bits (11 or 29 of them) and bit 29; every other
    // bit keeps its value. Returns the identifier as stored.
    unsigned int setCanId(unsigned int id, bool extended)
    {
        const unsigned int mask = extended ? 0x1FFFFFFFu : 0x7FFu;
        m_value = extended ? (m_value | EXTENDED_BIT) : (m_value & ~EXTENDED_BIT);
        m_value = (m_value & ~mask) | (id & mask);
        return id & mask;
    }

private:
    unsigned int m_value;
};

} // namespace Zub
