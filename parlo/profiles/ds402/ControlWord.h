// The CiA 402 control word (6040h): the device-state commands and the
// mode-specific bits the profiles set.
#pragma once

namespace Zub {
namespace DS402 {

class CControlWord
{
public:
    enum eValue : unsigned short {
        DISABLE_VOLTAGE = 0x0000,
        QUICK_STOP = 0x0002,
        SHUTDOWN = 0x0006,
        SWITCH_ON = 0x0007,
        ENABLE_OPERATION = 0x000F,
        // Enabled with the halt bit, so a pending motion does not start.
        ENABLE_OPERATION_HALT = 0x010F,
        // New set-point, or homing operation start.
        ENABLE_OPERATION_NEW_SETPOINT = 0x001F,
        FAULT_RESET = 0x0080,
    };
    enum eBit : unsigned short {
        BIT_NEW_SETPOINT = 0x0010,
        BIT_CHANGE_IMMEDIATELY = 0x0020,
        BIT_RELATIVE = 0x0040,
        BIT_FAULT_RESET = 0x0080,
        BIT_HALT = 0x0100,
    };

    CControlWord(unsigned short value = 0) : m_value(value) {}

    bool isShutdown() const { return isCommand(0x87, 0x06); }
    bool isSwitchOn() const { return isCommand(0x87, 0x07); }
    bool isDisableVoltage() const { return isCommand(0x82, 0x00); }
    bool isQuickStop() const { return isCommand(0x86, 0x02); }
    bool isDisableOperation() const { return isCommand(0x8F, 0x07); }
    bool isEnableOperation() const { return isCommand(0x8F, 0x0F); }
    bool isFaultReset() const { return (m_value & BIT_FAULT_RESET) != 0; }

    void setBits(unsigned short mask, bool on)
    {
        m_value = on ? static_cast<unsigned short>(m_value | mask) : static_cast<unsigned short>(m_value & ~mask);
    }
    // Only clears, and only when asked to.
    void clearBits(unsigned short mask, bool clear)
    {
        if (clear)
            m_value = static_cast<unsigned short>(m_value & ~mask);
    }
    bool isBitSet(unsigned short mask) const { return (m_value & mask) == mask; }

    unsigned short data() const { return m_value; }
    unsigned short& data() { return m_value; }

private:
    bool isCommand(unsigned char mask, unsigned char value) const { return (m_value & mask) == value; }

    unsigned short m_value;
};

} // namespace DS402
} // namespace Zub
