// The CiA 402 status word (6041h): the drive state in the low byte and the
// bits the profiles look at beyond it.
#pragma once

namespace Zub {
namespace DS402 {

class CStatusWord
{
public:
    enum eBit : unsigned short {
        BIT_SWITCHED_ON = 0x0002,
        BIT_OPERATION_ENABLED = 0x0004,
        BIT_FAULT = 0x0008,
        // Clear while quick stop is active.
        BIT_QUICK_STOP = 0x0020,
        BIT_TARGET_REACHED = 0x0400,
        BIT_INTERNAL_LIMIT = 0x0800,
        // Set-point acknowledge, speed zero or homing attained, by mode.
        BIT_OPERATION_MODE_SPECIFIC = 0x1000,
        BIT_MANUFACTURER_15 = 0x8000,
    };

    CStatusWord() = default;
    CStatusWord(unsigned short value) : m_value(value) {}

    bool isNotReadyToSwitchOn() const { return isState(0x4F, 0x00); }
    bool isSwitchOnDisabled() const { return isState(0x4F, 0x40); }
    bool isReadyToSwitchOn() const { return isState(0x6F, 0x21); }
    bool isSwitchedOn() const { return isState(0x6F, 0x23); }
    bool isOperationEnabled() const { return isState(0x6F, 0x27); }
    bool isQuickStop() const { return isState(0x6F, 0x07); }
    bool isFaultReaction() const { return isState(0x4F, 0x0F); }
    bool isFault() const { return isState(0x4F, 0x08); }

    bool isFaultBitSet() const { return (m_value & BIT_FAULT) != 0; }
    bool isBitmaskSet(unsigned short mask) const { return (m_value & mask) == mask; }
    bool isBitmaskCleared(unsigned short mask) const { return (m_value & mask) == 0; }
    unsigned short changedBits(CStatusWord other) const { return static_cast<unsigned short>(m_value ^ other.m_value); }

    unsigned short data() const { return m_value; }
    unsigned short& data() { return m_value; }

private:
    bool isState(unsigned char mask, unsigned char value) const { return (m_value & mask) == value; }

    unsigned short m_value = 0;
};

} // namespace DS402
} // namespace Zub
