/*
 * Reads and changes the parameters of one PDO directly on a node, by SDO transfers over the bus.
 * The transfers go through read and write, which address the node by its current id and answer
 * -ZUB_ERR_EINVAL without a bus. Mapping data is read afresh when needed; the COB-ID is kept in
 * m_cobId between steps. Code that changes a PDO therefore loads the COB-ID first, makes the PDO
 * invalid, makes the change and then puts the former valid state back.
 */
#include "parlo/pdo/PDOConfig.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/StackDiag.h"
#include "parlo/pdo/PdoList.h"
#include "zub/ErrorCodes.h"

namespace Zub {

namespace {

constexpr unsigned char COMM_SUB_COBID = 1;
constexpr unsigned char COMM_SUB_INHIBIT_TIME = 3;

} // namespace

CPDOConfig::CPDOConfig(CCANopenBus* bus, IPDO::ePdoType type, unsigned char pdoNumber)
    : m_bus(bus)
    , m_type(type)
    , m_pdoNumber(pdoNumber)
{
}

// Transfers go to the current id, while default COB-IDs are calculated from the future one. With
// current 3, future 5 and logical device 0, TxPDO number 0 is given 0x185 through node 3.
void CPDOConfig::setNodeId(unsigned char current, unsigned char future)
{
    m_currentNodeId = current;
    m_futureNodeId = future;
}

unsigned short CPDOConfig::objDicIndexCommParam() const
{
    return IPDO::pdoObjDicIndexCommParam(m_type, m_pdoNumber, m_logicalDeviceIndex);
}

unsigned short CPDOConfig::objDicIndexMapping() const
{
    return IPDO::pdoObjDicIndexMapping(m_type, m_pdoNumber, m_logicalDeviceIndex);
}

int CPDOConfig::read(unsigned short index, unsigned char subIndex, void* data, unsigned short size,
                     bool byteOrder) const
{
    if (m_bus == nullptr)
        return -ZUB_ERR_EINVAL;
    return m_bus->readObjDicEntry(m_currentNodeId, m_bus->sdoTransferTimeout(SDO_TIMEOUT_PREOP), data, size, index,
                                  subIndex, byteOrder);
}

int CPDOConfig::write(unsigned short index, unsigned char subIndex, const void* data, unsigned short size,
                      bool byteOrder) const
{
    if (m_bus == nullptr)
        return -ZUB_ERR_EINVAL;
    return m_bus->writeObjDicEntry(m_currentNodeId, m_bus->sdoTransferTimeout(SDO_TIMEOUT_PREOP), data, size,
                                   index, subIndex, byteOrder);
}

int CPDOConfig::readCOBID(CCobId& cobId) const
{
    return read(objDicIndexCommParam(), COMM_SUB_COBID, &cobId.rData(), 4, true);
}

int CPDOConfig::initCOBIDFromDevice()
{
    return readCOBID(m_cobId);
}

int CPDOConfig::writeCOBID(CCobId cobId) const
{
    const unsigned int value = cobId.getValue();
    return write(objDicIndexCommParam(), COMM_SUB_COBID, &value, 4, true);
}

// Writes the whole of m_cobId, so initCOBIDFromDevice has to run first; otherwise the node's
// identifier would be replaced by whatever m_cobId holds.
int CPDOConfig::writePDOValid(bool valid)
{
    m_cobId.setValid(valid);
    return writeCOBID(m_cobId);
}

// Writes in one step, without reading the node's COB-ID or making the PDO invalid first as
// restoreDefaultCOBID does.
int CPDOConfig::writeDefaultCOBID()
{
    m_cobId.setCanId(IPDO::defaultCOBID(m_futureNodeId, m_type, m_pdoNumber, m_logicalDeviceIndex), false);
    return writeCOBID(m_cobId);
}

int CPDOConfig::restoreDefaultCOBID()
{
    int result = initCOBIDFromDevice();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    const bool wasValid = m_cobId.isValid();
    // CiA 301 does not allow the identifier to change while the PDO is valid, hence this separate
    // write before the new one. If the last write fails, the PDO stays invalid on the node.
    result = writePDOValid(false);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    m_cobId.setValid(wasValid);
    m_cobId.setCanId(IPDO::defaultCOBID(m_futureNodeId, m_type, m_pdoNumber, m_logicalDeviceIndex), false);
    return writeCOBID(m_cobId);
}

int CPDOConfig::readInhibitTime() const
{
    unsigned short time = 0;
    const int result = read(objDicIndexCommParam(), COMM_SUB_INHIBIT_TIME, &time, 2, true);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // In units of 100 microseconds, so 500 means 50 ms. The 16-bit value fits an int without
    // turning negative, which keeps it apart from an error code.
    return time;
}

int CPDOConfig::writeInhibitTime(unsigned short time100us) const
{
    return write(objDicIndexCommParam(), COMM_SUB_INHIBIT_TIME, &time100us, 2, true);
}

int CPDOConfig::readPdoParam(void* data, unsigned short size, unsigned char subIndex, bool byteOrder) const
{
    return read(objDicIndexCommParam(), subIndex, data, size, byteOrder);
}

int CPDOConfig::writePdoParam(const void* data, unsigned short size, unsigned char subIndex, bool byteOrder) const
{
    return write(objDicIndexCommParam(), subIndex, data, size, byteOrder);
}

int CPDOConfig::readNoOfMappingEntries(unsigned char& count) const
{
    return read(objDicIndexMapping(), 0, &count, 1, true);
}

int CPDOConfig::readMappingEntry(signed char position, CPdoMappingEntryDword& entry) const
{
    // Positions start at 0 and sub-indices of entries at 1. A position of -1 would address
    // sub-index 0, the count.
    return read(objDicIndexMapping(), static_cast<unsigned char>(position + 1), &entry.rData(), 4, true);
}

int CPDOConfig::writeNoOfMappingEntries(unsigned char count) const
{
    return write(objDicIndexMapping(), 0, &count, 1, true);
}

int CPDOConfig::writePdoMappingDisabled() const
{
    return writeNoOfMappingEntries(0);
}

int CPDOConfig::writePDOMappingEntry(unsigned int mapping, signed char position) const
{
    return write(objDicIndexMapping(), static_cast<unsigned char>(position + 1), &mapping, 4, true);
}

int CPDOConfig::readMapping(CPdoMappingEntries& entries) const
{
    unsigned char count = 0;
    int result = readNoOfMappingEntries(count);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // Cleared after the count has been read, so a failure there leaves the caller's list as it
    // was. A failure further on leaves the entries read so far.
    entries.clear();
    // The counter is wider than the count on purpose: an unsigned char could not pass 255, and a
    // count of 255 would loop forever.
    for (unsigned int sub = 1; sub <= count; ++sub) {
        CPdoMappingEntryDword value;
        result = readMappingEntry(static_cast<signed char>(sub - 1), value);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
        entries.append(value);
    }
    return 0;
}

// A missing object is not an error: the result is 0 and the position is -1. On a failed read the
// position is left untouched, so check the result first. The mapped length plays no part in the
// match.
int CPDOConfig::entryMappingPosition(const CObjDicIndex& key, signed char& position) const
{
    unsigned char count = 0;
    int result = readNoOfMappingEntries(count);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    for (unsigned int sub = 1; sub <= count; ++sub) {
        CPdoMappingEntryDword value;
        result = readMappingEntry(static_cast<signed char>(sub - 1), value);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
        if (CObjDicIndex(objDicIndexFromMappingEntry(value.value()), objDicSubIndexFromMappingEntry(value.value()))
            == key) {
            position = static_cast<signed char>(sub - 1);
            return 0;
        }
    }
    position = -1;
    return 0;
}

int CPDOConfig::mapIntoPDO(const CObjDicIndex& key, unsigned char dataBytes, signed char position)
{
    // Sub 0 is the count and a PDO holds eight bytes in eight entries.
    if (position < 0 || position >= IPDO::MAX_MAPPED_OBJECTS || dataBytes == 0 || dataBytes > IPDO::MAX_DATA_BYTES)
        return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_EINVAL);
    int result = initCOBIDFromDevice();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // Remembered because writePDOValid(false) overwrites the state in m_cobId.
    const bool wasValid = m_cobId.isValid();
    result = writePDOValid(false);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    unsigned char count = 0;
    result = readNoOfMappingEntries(count);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // A node accepts new mapping entries while the count is zero, so the count is read beforehand
    // and put back after the entry is written. A failure in between leaves the PDO invalid with
    // its mapping disabled.
    result = writePdoMappingDisabled();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // Index 0x6064, sub-index 0 and 4 bytes give 0x60640020.
    const unsigned int mapping = unsigned(key.index()) << 16 | unsigned(key.subIndex()) << 8
                                 | (unsigned(dataBytes) * 8u & 0xFFu);
    result = writePDOMappingEntry(mapping, position);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // The same count as before goes back, so this call does not lengthen the mapping.
    result = writeNoOfMappingEntries(count);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // Restores the former state instead of enabling the PDO, so one that was invalid stays
    // invalid.
    result = writePDOValid(wasValid);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return result;
}

} // namespace Zub
