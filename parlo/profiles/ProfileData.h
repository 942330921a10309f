// Values of profile objects as they travel: little-endian bytes of 1 to 8
// bytes, signed or unsigned, and doubles turned into the integers devices
// take. Internal to the profile classes.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace Zub {
namespace ProfileData {

inline std::uint64_t unsignedFromBytes(const unsigned char* bytes, unsigned int size)
{
    std::uint64_t value = 0;
    for (unsigned int i = 0; i < size && i < 8; ++i)
        value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return value;
}

// Sign-extended from the top bit of the last byte (size 1 to 4).
inline std::int32_t signedFromBytes(const unsigned char* bytes, unsigned int size)
{
    if (size == 0 || size > 4)
        return 0;
    const std::uint32_t raw = static_cast<std::uint32_t>(unsignedFromBytes(bytes, size));
    const unsigned int shift = 32 - 8 * size;
    return static_cast<std::int32_t>(raw << shift) >> shift;
}

inline void bytesFromValue(std::uint64_t value, unsigned char* bytes, unsigned int size)
{
    for (unsigned int i = 0; i < size && i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Toward zero; values beyond the 32-bit range give its nearest end and NaN
// gives 0, where a plain conversion would be undefined.
inline std::int32_t truncateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The code an I/O object passes to its listener: the channel (sub-index - 1,
// taken to 8 bits) in bits 8-15, the event id in bits 0-7.
inline int ioEventCode(unsigned char subIndex, int eventId)
{
    const unsigned int channel = static_cast<unsigned char>(subIndex - 1);
    return static_cast<int>(channel << 8 | (static_cast<unsigned int>(eventId) & 0xFFu));
}

} // namespace ProfileData
} // namespace Zub
