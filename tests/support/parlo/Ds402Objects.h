// CiA 402 objects and bits the drive twins share, and the key under which a
// twin keeps an object it refuses.
#pragma once

#include <cstdint>

namespace ParloTest {
namespace Ds402Objects {

constexpr unsigned short CONTROL_WORD = 0x6040;
constexpr unsigned short STATUS_WORD = 0x6041;
constexpr unsigned short MODES_OF_OPERATION = 0x6060;
constexpr unsigned short MODES_DISPLAY = 0x6061;
constexpr unsigned short POSITION_DEMAND = 0x6062;
constexpr unsigned short POSITION_ACTUAL = 0x6064;
constexpr unsigned short QUICK_STOP_OPTION_CODE = 0x605A;
constexpr unsigned short VL_TARGET_VELOCITY = 0x6042;
constexpr unsigned short VL_VELOCITY_ACTUAL = 0x6044;
constexpr unsigned short VELOCITY_ACTUAL = 0x606C;
constexpr unsigned short TARGET_VELOCITY = 0x60FF;
constexpr unsigned short TARGET_POSITION = 0x607A;
constexpr unsigned short HOME_OFFSET = 0x607C;
constexpr unsigned short HOMING_METHOD = 0x6098;
constexpr unsigned short SUPPORTED_MODES = 0x6502;

// Bits 0 to 3, 5 and 6 of the status word, which together name the drive state. Bit 4 (voltage
// enabled) and bit 7 (warning) stay out, so they cannot disturb a comparison with a state.
constexpr std::uint16_t STATE_MASK = 0x6F;
constexpr std::uint16_t BIT_NEW_SETPOINT = 0x10;
constexpr std::uint16_t BIT_RELATIVE = 0x40;
constexpr std::uint16_t BIT_FAULT_RESET = 0x80;
constexpr std::uint16_t BIT_HALT = 0x100;
constexpr std::uint16_t BIT_TARGET_REACHED = 0x400;
// Bit 12 depends on the mode: set-point acknowledged in profile position, speed zero in profile
// velocity, homing attained in homing.
constexpr std::uint16_t BIT_MODE_SPECIFIC = 0x1000;
constexpr signed char MODE_PROFILE_POSITION = 1;
constexpr signed char MODE_VELOCITY = 2;
constexpr signed char MODE_PROFILE_VELOCITY = 3;
constexpr signed char MODE_HOMING = 6;
constexpr signed char HOMING_ON_CURRENT_POSITION = 35;

inline unsigned int keyOf(unsigned short index, unsigned char subIndex)
{
    // The sub-index fills the low byte, so two objects cannot share a key: 6099h sub 2 gives
    // 0x609902.
    return (static_cast<unsigned int>(index) << 8) | subIndex;
}

} // namespace Ds402Objects
} // namespace ParloTest
