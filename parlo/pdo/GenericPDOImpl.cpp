/*
 * Builds the layout of a PDO by appending objects back to back, and moves that layout between
 * master and node. Entries are added by mapProcessData, and a mapping read from the node goes
 * through it too, so the same limits hold there. m_mappedObjCnt and m_mappingEntryStart advance
 * together and tell the next free slot and the next free byte. writeConfiguration sends the
 * finished layout to the node in a fixed order of steps.
 */
#include "parlo/pdo/GenericPDOImpl.h"

#include "parlo/common/StackDiag.h"
#include "parlo/device/RemoteNode.h"
#include "parlo/pdo/MappingEntry.h"
#include "parlo/pdo/PdoDataAccess.h"
#include "parlo/pdo/PdoHost.h"
#include "zub/ErrorCodes.h"

#include <cstring>

namespace Zub {

CGenericPDOImpl::CGenericPDOImpl(IPdoHost* host, ePdoType type, unsigned char transmissionType,
                                 unsigned char pdoNumber)
    : IPDO(host, type, transmissionType, pdoNumber)
{
}

// The mapping entries are owned here, the process data entries they point to are not. Unfilled
// slots hold null, which delete ignores.
CGenericPDOImpl::~CGenericPDOImpl()
{
    for (CMappingEntry*& entry : m_mappingEntries) {
        delete entry;
        entry = nullptr;
    }
}

int CGenericPDOImpl::mapProcessData(unsigned char dataBytes, unsigned short index, unsigned char subIndex)
{
    // A filed TxPDO may take a frame on "CAN Event" meanwhile.
    CPdoDataAccess access(m_host);
    // Nothing may land beyond the eight slots or the eight data bytes.
    if (!PARLO_CHECK(dataBytes <= MAX_DATA_BYTES && dataBytes > 0, "DataBytes <= 8 && DataBytes > 0"))
        return -ZUB_ERR_SDO_PDO_LENGTH;
    // After a 4-byte and a 2-byte object the start is 6, so two more bytes fit and another 4-byte
    // object is refused.
    if (!PARLO_CHECK(MAX_DATA_BYTES - m_mappingEntryStart >= dataBytes, "8 - m_MappingEntryStart >= DataBytes"))
        return -ZUB_ERR_SDO_PDO_LENGTH;
    if (!PARLO_CHECK(m_mappedObjCnt < MAX_MAPPED_OBJECTS, "m_MappedObjCnt < 8"))
        return -ZUB_ERR_SDO_PDO_LENGTH;
    if (!PARLO_CHECK(m_host != nullptr, "pLogicalDevice"))
        return -ZUB_ERR_EINVAL;
    // Asked for after the limits are checked, so a refused mapping does not request an image entry
    // from the host.
    IPdoProcessData* data = m_host->pdoProcessData(dataBytes, index, subIndex, m_type == RX_PDO);
    if (!PARLO_CHECK(data != nullptr, "pProcessDataImage"))
        return -ZUB_ERR_EINVAL;
    m_mappingEntries[m_mappedObjCnt] = new CMappingEntry(data, m_mappingEntryStart);
    ++m_mappedObjCnt;
    m_mappingEntryStart = static_cast<unsigned char>(m_mappingEntryStart + dataBytes);
    return 0;
}

IMappingEntry* CGenericPDOImpl::mappingEntry(unsigned char position)
{
    return mappedEntry(position);
}

CMappingEntry* CGenericPDOImpl::mappedEntry(unsigned char position) const
{
    if (position >= m_mappedObjCnt || position >= MAX_MAPPED_OBJECTS)
        return nullptr;
    return m_mappingEntries[position];
}

int CGenericPDOImpl::readMappingFromDev()
{
    const int count = readNoOfMappedObjects(objDicIndexMapping());
    if (count < 0)
        return PARLO_REPORT_ERROR("Return code ", count);
    // The node's count is not trusted: eight entries is all a PDO holds.
    if (count > MAX_MAPPED_OBJECTS)
        return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_SDO_PDO_LENGTH);
    for (int position = 0; position < count; ++position) {
        const int result = readMappingEntryFromDev(static_cast<unsigned char>(position));
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    return 0;
}

int CGenericPDOImpl::readMappingEntryFromDev(unsigned char position)
{
    CRemoteNode* node = CANopenNode();
    if (!PARLO_CHECK(node != nullptr, "pCANopenNode"))
        return -ZUB_ERR_EINVAL;
    unsigned int mapping = 0;
    // Sub-index 0 holds the count, so position 0 is read from sub-index 1.
    const int result = node->readObjDicEntry(&mapping, 4, objDicIndexMapping(),
                                             static_cast<unsigned char>(position + 1), true);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // The mapping gives its length in bits: 32 becomes 4 bytes. A length below 8 bits becomes 0,
    // which mapProcessData refuses.
    return mapProcessData(static_cast<unsigned char>(getLenFromMapping(mapping) / 8),
                          getObjDicIdxFromMapping(mapping), getSubFromMapping(mapping));
}

// The count is an end position, not a number of entries to write: first 2 with count 5 writes
// positions 2, 3 and 4. A missing entry is reported and skipped, while a failed write ends the
// loop.
int CGenericPDOImpl::writeMappingEntries(ICfgWriter* writer, bool& changed, unsigned char first,
                                         unsigned char count)
{
    for (unsigned char position = first; position < count && position < MAX_MAPPED_OBJECTS; ++position) {
        CMappingEntry* entry = mappedEntry(position);
        if (!PARLO_CHECK(entry != nullptr, "pMapEntry"))
            continue;
        const int result = writeMappingEntry(entry->mappingValue(), position, writer, changed);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    return 0;
}

// Default for PDO kinds without extra parameters; the 0 lets writeConfiguration go on.
int CGenericPDOImpl::writeCommParamExtras(ICfgWriter*, bool&)
{
    return 0;
}

// The PDO is made invalid first because a node may refuse changes to a valid one. Each later step
// runs if result is still not negative, so after a failure the closing writePdoValid(true) is
// skipped and a PDO already made invalid stays so on the node.
int CGenericPDOImpl::writeConfiguration(ICfgWriter* writer, bool& changed, eTransmissionTypeWrite typeWrite)
{
    PARLO_CHECK(m_mappedObjCnt < 8, "m_MappedObjCnt < 8");
    if (!hasUsableCobId())
        // Its identifier belongs to another service of the node.
        return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_EINVAL);
    int result = writePdoValid(false);
    if (result >= 0 && typeWrite == WITH_TRANSMISSION_TYPE)
        result = writeTransmissionType(writer, changed);
    if (result >= 0)
        result = writeCommParamExtras(writer, changed);
    if (result >= 0)
        result = writePdoMappingDisabled(writer);
    if (result >= 0)
        result = writeMappingEntries(writer, changed, 0, m_mappedObjCnt);
    // The count follows the entries because a non-zero count puts the mapping into force on the
    // node.
    if (result >= 0)
        result = writeNoOfMappingEntries(m_mappedObjCnt, writer, changed);
    if (result >= 0)
        result = writePdoValid(true);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return result;
}

void CGenericPDOImpl::copyFrameData(const uCANMsgData& data, void* buffer, unsigned char offset,
                                    unsigned char length) const
{
    const bool offsetOk = PARLO_CHECK(offset <= 7, "Offset <= 7");
    const bool bufferOk = PARLO_CHECK(buffer != nullptr, "pDataBuf");
    PARLO_CHECK(8 - offset >= length, "(8 - Offset) >= DataLen");
    if (!offsetOk || !bufferOk)
        return;
    // The length check above reports but does not stop the copy; the length is cut here instead.
    // Offset 6 with length 4 copies 2 bytes.
    const unsigned char count = length < 8 - offset ? length : static_cast<unsigned char>(8 - offset);
    CRemoteNode* node = CANopenNode();
    if (node != nullptr)
        node->lockDataAccess();
    std::memcpy(buffer, data.bytes + offset, count);
    if (node != nullptr)
        node->unlockDataAccess();
}

} // namespace Zub
