// Bit counting and the byte-order probe of the base library.
#pragma once

#include <cstdint>

#include "zub/zub_export.h"

namespace Zub {

// Number of bits set in value, 0 to 32.
ZUB_EXPORT int bitCount(uint32_t value);

// Byte order of this machine: 1234 little-endian, 4321 big-endian, 2 or 1 for
// the two mixed (PDP-style) orders, 0 for anything else.
ZUB_EXPORT int endianness();

} // namespace Zub
