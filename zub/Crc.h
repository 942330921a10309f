// Checksums of the base library: the 1-Wire CRC-8 and the plain MSB-first
// CRC that the SDO block transfer uses (CRC-16/XMODEM with generator 11021h).
#pragma once

#include <cstdint>

#include "zub/zub_export.h"

namespace Zub {

// CRC-8/MAXIM (reflected polynomial 8Ch, initial 0, no final XOR) of at most
// 255 bytes. A null pointer gives 0.
ZUB_EXPORT uint8_t crc8(const uint8_t* data, uint8_t length);

// MSB-first CRC without reflection or final XOR. The generator is given with
// its leading term (11021h for CRC-16/XMODEM); its width is the position of
// its highest set bit and must lie between 1 and 16. A length of 0 or less, a
// null pointer or an unusable generator give 0.
ZUB_EXPORT uint16_t simpleCRC16(const uint8_t* data, int length, uint32_t generator);

} // namespace Zub
