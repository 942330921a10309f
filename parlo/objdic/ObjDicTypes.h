// The CANopen types the local dictionary works with, and the two conversions
// between an entry's address and its 32-bit key.
#pragma once

#include "parlo/common/CANopenData.h"
#include "parlo/common/ObjDicIndex.h"

#include <cstdint>

namespace Zub {

inline CObjDicIndex objDicKey(unsigned short index, unsigned char subIndex)
{
    return CObjDicIndex(index, subIndex);
}

inline std::uint32_t objDicKeyValue(const CObjDicIndex& key)
{
    return key.value();
}

} // namespace Zub
