#include "zub/Crc.h"

#include <array>

namespace Zub {

namespace {

constexpr std::array<uint8_t, 256> makeCrc8Table()
{
    std::array<uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0x8Cu : crc >> 1;
        table[i] = static_cast<uint8_t>(crc);
    }
    return table;
}

constexpr std::array<uint8_t, 256> s_crc8Table = makeCrc8Table();

// Below this many bytes the bit loop is cheaper than filling a table.
constexpr int kTableWorthBytes = 64;

// The remainder of every byte value at the top of a width-bit register, for
// the generator last used on this thread.
const std::array<uint16_t, 256>& crc16Table(uint32_t generator, int width)
{
    thread_local uint32_t filledFor = 0;
    thread_local std::array<uint16_t, 256> table{};
    if (filledFor != generator) {
        const uint32_t top = 1u << (width - 1);
        const uint32_t mask = (1u << width) - 1u;
        const uint32_t poly = generator & mask;
        for (uint32_t value = 0; value < 256; ++value) {
            uint32_t reg = value << (width - 8);
            for (int bit = 0; bit < 8; ++bit)
                reg = (reg & top) != 0 ? ((reg << 1) & mask) ^ poly : (reg << 1) & mask;
            table[value] = static_cast<uint16_t>(reg);
        }
        filledFor = generator;
    }
    return table;
}

} // namespace

uint8_t crc8(const uint8_t* data, uint8_t length)
{
    if (data == nullptr)
        return 0;
    uint8_t crc = 0;
    for (unsigned i = 0; i < length; ++i)
        crc = s_crc8Table[crc ^ data[i]];
    return crc;
}

uint16_t simpleCRC16(const uint8_t* data, int length, uint32_t generator)
{
    if (data == nullptr || length <= 0 || generator == 0)
        return 0;
    int width = 31;
    while ((generator & (1u << width)) == 0)
        --width;
    if (width < 1 || width > 16)
        return 0;

    const uint32_t top = 1u << (width - 1);
    const uint32_t mask = (1u << width) - 1u;
    const uint32_t poly = generator & mask;
    uint32_t reg = 0;
    int i = 0;
    if (width >= 8 && length >= kTableWorthBytes) {
        // A byte at a time through a table of the generator's 256 remainders
        // (a block transfer checks tens of kilobytes); the same register as
        // the bit loop below, eight bits per step.
        const std::array<uint16_t, 256>& table = crc16Table(generator, width);
        for (; i < length; ++i)
            reg = ((reg << 8) & mask) ^ table[((reg >> (width - 8)) ^ data[i]) & 0xFFu];
    }
    for (; i < length; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool t = ((reg & top) != 0) != (((data[i] >> bit) & 1u) != 0);
            reg = (reg << 1) & mask;
            if (t)
                reg ^= poly;
        }
    }
    return static_cast<uint16_t>(reg);
}

} // namespace Zub
