// The parameter block of one write into a local dictionary entry: what the
// write hook of an entry sees and answers through.
#pragma once

#include <cstdint>

namespace Zub {

class CSDOServer;

struct CObjDicWriteParam
{
    // Copy of the entry's previous value (entries of up to 8 bytes).
    std::uint8_t oldValue[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const void* newData = nullptr;
    // Bytes a segmented or block transfer delivered; 0 for an expedited one.
    std::uint32_t transferredBytes = 0;
    CSDOServer* server = nullptr;
    // 0 for an SDO write, 1 for a PDO write.
    std::uint32_t source = 0;
    // Out: a write hook refuses an SDO write with this CiA 301 abort code.
    std::uint32_t abortCode = 0;
    void* oldValuePtr = nullptr;
    std::uint8_t pdoFlag = 0;
    std::uint8_t changed = 0;
    std::uint8_t accepted = 0;
};

} // namespace Zub
