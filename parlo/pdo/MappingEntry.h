// One mapped object of a PDO: its CiA 301 mapping value (index in bits 31-16,
// sub-index in bits 15-8, length in bits in bits 7-0) and the byte offset of
// its value within the PDO's eight data bytes.
#pragma once

#include "parlo/common/CANMsg.h"
#include "parlo/parlo_export.h"

namespace Zub {

class IPdoProcessData;

class PARLO_EXPORT IMappingEntry
{
public:
    IMappingEntry(unsigned int mapping, unsigned char byteOffset) : m_mapping(mapping), m_byteOffset(byteOffset) {}
    virtual ~IMappingEntry() = default;

    unsigned int mappingValue() const { return m_mapping; }
    unsigned char byteOffset() const { return m_byteOffset; }

protected:
    unsigned int m_mapping;
    unsigned char m_byteOffset;
};

// A mapped object served by an entry of the node's process data image.
class PARLO_EXPORT CMappingEntry : public IMappingEntry
{
public:
    // The mapping value comes from the entry: its index, sub-index and size.
    CMappingEntry(IPdoProcessData* entry, unsigned char byteOffset);

    IPdoProcessData* processDataEntry() const { return m_entry; }
    // The entry's value into the frame at the byte offset (inside its 8 bytes).
    void copyProcessDataToTxMsg(CCANMsg& msg) const;
    // The received bytes from the byte offset into the entry; true when the
    // value changed. Bytes beyond the eight are never read.
    bool copyRxDataToProcessImage(const uCANMsgData& data);
    bool processDataChanged() const;

private:
    IPdoProcessData* m_entry;
};

} // namespace Zub
