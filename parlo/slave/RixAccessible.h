// What the serial object-access server serves: an object that reads and
// writes dictionary entries, whole or in segments. Every operation answers
// a CANopen SDO abort code, 0 on success.
#pragma once

#include "parlo/common/ObjDicIndex.h"
#include "parlo/parlo_export.h"

#include <cstdint>

namespace Zub {

class CLocalObjDicEntry;

// The state of one segmented serial transfer.
struct CRixDataTransfer
{
    CObjDicIndex key;
    std::uint8_t nodeId = 0;
    std::uint32_t dataSize = 0;
    std::uint32_t transferredBytes = 0;
    std::uint8_t toggle = 0;
    CLocalObjDicEntry* entry = nullptr;
};

class PARLO_EXPORT IRixAccessible
{
public:
    virtual ~IRixAccessible() = default;
    virtual unsigned int rixWriteObjDicEntry(const void* data, unsigned short size, const CObjDicIndex& key) = 0;
    virtual unsigned int rixReadObjDicEntry(void* buffer, unsigned short size, const CObjDicIndex& key) = 0;
    virtual unsigned int rixInitSegmentedRead(CRixDataTransfer& transfer);
    virtual unsigned int rixReadSegment(CRixDataTransfer& transfer, void* buffer, unsigned char length);
    virtual unsigned int rixInitSegmentedWrite(CRixDataTransfer& transfer);
    virtual unsigned int rixWriteSegment(CRixDataTransfer& transfer, void* data, unsigned char length);
};

} // namespace Zub
