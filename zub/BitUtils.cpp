/*
 * Counts bits by summing neighbouring fields in parallel, and finds the byte order by reading four
 * known bytes as one word.
 */
#include "zub/BitUtils.h"

#include <cstring>

namespace Zub {

int bitCount(uint32_t value)
{
    value = value - ((value >> 1) & 0x55555555u);
    value = (value & 0x33333333u) + ((value >> 2) & 0x33333333u);
    value = (value + (value >> 4)) & 0x0F0F0F0Fu;
    // The multiplication adds the four byte counts into the top byte.
    return static_cast<int>((value * 0x01010101u) >> 24);
}

int endianness()
{
    const unsigned char bytes[4] = {0x00, 0x01, 0x02, 0x03};
    uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    switch (word) {
    case 0x03020100u: return 1234;
    case 0x00010203u: return 4321;
    case 0x01000302u: return 2;
    case 0x02030001u: return 1;
    default: return 0;
    }
}

} // namespace Zub
