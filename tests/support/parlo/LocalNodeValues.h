// Values of a local node's entries as its application sets and sees them:
// written into the entry's variable under the dictionary's data mutex (the
// node's transmit PDOs pick the change up in their cycle), and read back
// whole.
#pragma once

#include "parlo/objdic/LocalObjDicEntry.h"
#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/sdo/SDOServer.h"

#include <cstdint>
#include <vector>

namespace ParloTest {

// The low bytes of value, as many as the entry holds; false without entry.
inline bool setLocalValue(Zub::CSDOServer& node, unsigned short index, unsigned char sub, std::uint64_t value)
{
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    Zub::CObjDicAccessGuard guard(node.objectDictionary());
    Zub::CLocalObjDicEntry* entry = node.findObjDicEntry(Zub::CObjDicIndex(index, sub));
    if (entry == nullptr || entry->dataSize() > 8)
        return false;
    entry->writeData(bytes);
    return true;
}

// The entry's bytes as an unsigned number (little-endian); ~0 without entry.
inline std::uint64_t localValue(Zub::CSDOServer& node, unsigned short index, unsigned char sub)
{
    std::vector<std::uint8_t> bytes;
    if (node.readWholeValue(Zub::CObjDicIndex(index, sub), bytes) != 0)
        return ~std::uint64_t(0);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes.size() && i < 8; ++i)
        value |= std::uint64_t(bytes[i]) << (8 * i);
    return value;
}

} // namespace ParloTest
