// The set of device-event numbers (0 to 31) that a device emits; drivers set
// the bits, usually in their constructor.
#pragma once

#include <cstdint>

namespace Orx {

class CDeviceEventFlags
{
public:
    CDeviceEventFlags() = default;
    explicit CDeviceEventFlags(uint32_t bits) : m_bits(bits) {}

    uint32_t value() const { return m_bits; }
    void setValue(uint32_t bits) { m_bits = bits; }

    // Ids outside 0 to 31 are ignored by the setters and never set.
    void set(int id)
    {
        if (isValidId(id))
            m_bits |= bit(id);
    }
    void reset(int id)
    {
        if (isValidId(id))
            m_bits &= ~bit(id);
    }
    bool test(int id) const { return isValidId(id) && (m_bits & bit(id)) != 0; }
    void clear() { m_bits = 0; }
    bool none() const { return m_bits == 0; }

    static constexpr bool isValidId(int id) { return id >= 0 && id < 32; }

private:
    static constexpr uint32_t bit(int id) { return uint32_t(1) << id; }

    uint32_t m_bits = 0;
};

} // namespace Orx
