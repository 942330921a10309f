/*
 * Carries values between a frame's data bytes and the process image, at the offset fixed when the
 * object was mapped. Without an image entry nothing is copied.
 */
#include "parlo/pdo/MappingEntry.h"

#include "parlo/pdo/PdoHost.h"

#include <cstring>

namespace Zub {

namespace {

unsigned int mappingOf(const IPdoProcessData* entry)
{
    if (entry == nullptr)
        return 0;
    // Index 0x6040, sub-index 0 and two bytes give 0x60400010.
    return unsigned(entry->getObjDicIndex()) << 16 | unsigned(entry->getObjDicSub() & 0xFF) << 8
           | (unsigned(entry->getDataSize()) * 8u & 0xFFu);
}

} // namespace

CMappingEntry::CMappingEntry(IPdoProcessData* entry, unsigned char byteOffset)
    : IMappingEntry(mappingOf(entry), byteOffset)
    , m_entry(entry)
{
}

void CMappingEntry::copyProcessDataToTxMsg(CCANMsg& msg) const
{
    if (m_entry == nullptr)
        return;
    msg.setData(m_entry->data(), m_byteOffset, m_entry->getDataSize());
}

bool CMappingEntry::copyRxDataToProcessImage(const uCANMsgData& data)
{
    // Testing the offset first keeps 8 - m_byteOffset positive; offset 6 admits at most two bytes.
    if (m_entry == nullptr || m_byteOffset >= 8 || m_entry->getDataSize() > 8 - m_byteOffset)
        return false;
    return m_entry->writeReceivedProcessData(data.bytes + m_byteOffset);
}

bool CMappingEntry::processDataChanged() const
{
    return m_entry != nullptr && m_entry->changed();
}

} // namespace Zub
