/*
 * Holds the bytes of one mapped object and lets three sources fill them: the master through
 * writeProcData, received frames through writeReceivedProcessData, and an SDO upload through
 * initFromDev. Only the master's write raises the changed flag. The read, write and receive
 * methods take no lock themselves, while initFromDev takes the image lock just for its final copy.
 */
#include "parlo/device/ProcessDataEntry.h"

#include "parlo/device/ProcessDataImage.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "zub/ErrorCodes.h"

#include <cstring>
#include <vector>

namespace Zub {

// A size of 0 still allocates one byte, but m_dataSize stays 0, so nothing is ever copied.
CProcessDataEntry::CProcessDataEntry(unsigned char size, unsigned short index, unsigned char subIndex,
                                     epProcDataDirection direction)
    : m_data(new char[size == 0 ? 1 : size]())
    , m_key(buildKey(index, subIndex, direction == OUTPUT_DATA))
    , m_dataSize(size)
{
}

CProcessDataEntry::~CProcessDataEntry() = default;

CProcessDataEntry* CProcessDataEntry::createInputProcessData(unsigned char size, unsigned short index,
                                                             unsigned char subIndex)
{
    return new CProcessDataEntry(size, index, subIndex, INPUT_DATA);
}

CProcessDataEntry* CProcessDataEntry::createOutputProcessData(unsigned char size, unsigned short index,
                                                              unsigned char subIndex)
{
    return new CProcessDataEntry(size, index, subIndex, OUTPUT_DATA);
}

unsigned int CProcessDataEntry::buildKey(unsigned short index, unsigned char subIndex, bool output)
{
    // Sub-index in bits 0-7, index in bits 8-23, direction in bit 31: 0x6040 sub 0 gives
    // 0x80604000 as output and 0x00604000 as input, so one object can be filed in both directions.
    return ((static_cast<unsigned int>(index) << 8) & 0xFFFFFFu) | subIndex | (output ? OUTPUT_DATA : 0u);
}

void CProcessDataEntry::readProcData(CRemoteObjDicEntry& entry, eEndianHandling)
{
    entry.writeData(m_data.get(), m_dataSize);
}

void CProcessDataEntry::writeProcData(CRemoteObjDicEntry& entry, eEndianHandling)
{
    entry.readData(m_data.get(), m_dataSize);
    // Raised even if the new bytes equal the old ones.
    m_changed.store(true, std::memory_order_relaxed);
    if (m_writeListener != nullptr)
        m_writeListener->processDataWritten(this);
}

bool CProcessDataEntry::hasProcessDataChanged(const void* src) const
{
    return std::memcmp(m_data.get(), src, m_dataSize) != 0;
}

bool CProcessDataEntry::writeReceivedProcessData(const void* src)
{
    // A null source counts as unchanged.
    if (src == nullptr || !hasProcessDataChanged(src))
        return false;
    std::memcpy(m_data.get(), src, m_dataSize);
    return true;
}

int CProcessDataEntry::initFromDev(CRemoteDevice* device)
{
    if (device == nullptr)
        return -ZUB_ERR_EINVAL;
    // Uploaded aside and copied in under the image lock: the node's TxPDOs
    // may already be filed and write the same bytes on "CAN Event".
    std::vector<char> value(m_dataSize);
    const int result = device->readObjDicEntry(value.data(), m_dataSize, getObjDicIndex(),
                                               static_cast<unsigned char>(getObjDicSub()), false);
    // A failed upload leaves the held bytes as they were.
    if (result < 0)
        return result;
    CProcessDataImage* image = device->processDataImage();
    if (image != nullptr)
        image->beginProcessDataAccess();
    // Neither the changed flag nor the write listener is touched: an uploaded value is not a
    // master's write.
    std::memcpy(m_data.get(), value.data(), m_dataSize);
    if (image != nullptr)
        image->endProcessDataAccess();
    return result;
}

} // namespace Zub
