// What the SDO server and its block handler share about a download: how
// many bytes an entry takes, and how a received value is checked and stored.
// No allocation is ever sized by the wire beyond what the entry can take.
#pragma once

#include <cstdint>
#include <vector>

namespace Zub {

class CLocalObjDicEntry;
class CLocalObjDictionary;

namespace SdoDownload {

// The bytes an entry takes and the abort code for more than that.
struct Capacity
{
    std::uint32_t bytes;
    std::uint32_t tooLargeAbort;
    // The entry needs exactly its size (a type of fixed size).
    bool fixedSize;
};

Capacity capacityOf(const CLocalObjDicEntry& entry, std::uint32_t domainLimit);

// The abort code for an indicated size, 0 when it fits.
std::uint32_t checkIndicatedSize(const CLocalObjDicEntry& entry, const Capacity& capacity, std::uint32_t size);

// Applies a received value (received bytes in buffer, which may be resized
// and zero-filled up to the entry's size). The abort code, 0 when stored.
std::uint32_t store(CLocalObjDicEntry& entry, CLocalObjDictionary& dictionary, const Capacity& capacity,
                    std::vector<std::uint8_t>& buffer, std::uint32_t received, bool segmented);

} // namespace SdoDownload
} // namespace Zub
