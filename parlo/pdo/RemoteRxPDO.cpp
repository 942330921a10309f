/*
 * Fills a frame from the process data image, sends it over the node's bus and then clears the
 * changed flags of the values that went out. The flags drive the cycle: needsTransmission() looks
 * for one, updatePriority() weighs them, and transmit() leaves them set when sending fails, so the
 * PDO still counts as pending. Image and frame are guarded by different locks, taken one after the
 * other.
 */
#include "parlo/pdo/RemoteRxPDO.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/StackDiag.h"
#include "parlo/device/RemoteNode.h"
#include "parlo/pdo/MappingEntry.h"
#include "parlo/pdo/PdoDataAccess.h"
#include "parlo/pdo/PdoHost.h"
#include "zub/ErrorCodes.h"

#include <cstring>

namespace Zub {

CRemoteRxPDO::CRemoteRxPDO(IPdoHost* host, unsigned char pdoNumber, ePDOTransmissionType transmissionType)
    : CGenericPDOImpl(host, RX_PDO, transmissionType, pdoNumber)
{
    m_cobId.setRtrAllowed(false);
    takeIdentifierFromCobId();
    // Nothing is mapped yet, so the frame starts empty; each successful mapProcessData() call
    // updates the length.
    setDataLen(0);
}

CRemoteRxPDO::~CRemoteRxPDO() = default;

void CRemoteRxPDO::takeIdentifierFromCobId()
{
    setID(m_cobId.getCanId());
}

void CRemoteRxPDO::setCOBID(CCobId cobId)
{
    m_cobId = cobId;
    takeIdentifierFromCobId();
}

int CRemoteRxPDO::mapProcessData(unsigned char dataBytes, unsigned short index, unsigned char subIndex)
{
    const int result = CGenericPDOImpl::mapProcessData(dataBytes, index, subIndex);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // The start offset for the next entry equals the bytes mapped so far: a 2-byte and a 4-byte
    // object give a length of 6.
    setDataLen(m_mappingEntryStart);
    return 0;
}

void CRemoteRxPDO::copyMappedProcessDataToPDO()
{
    // Into a scratch frame under the image lock, then into this frame under
    // the node's lock: the two locks are never held together.
    CCANMsg scratch;
    {
        CPdoDataAccess access(m_host);
        for (unsigned char i = 0; i < m_mappedObjCnt; ++i)
            if (CMappingEntry* entry = mappedEntry(i))
                entry->copyProcessDataToTxMsg(scratch);
    }
    CRemoteNode* node = CANopenNode();
    if (node != nullptr)
        node->lockDataAccess();
    setData(scratch.readData());
    if (node != nullptr)
        node->unlockDataAccess();
}

// Compares each image value with the bytes sent and clears the flag only on a match. The bounds
// test keeps the comparison inside the frame: offset 4 with size 4 is compared, offset 6 with size
// 4 is skipped and stays flagged.
void CRemoteRxPDO::setMappedDataTransmitted(const uCANMsgData& sent)
{
    CPdoDataAccess access(m_host);
    for (unsigned char i = 0; i < m_mappedObjCnt; ++i) {
        CMappingEntry* entry = mappedEntry(i);
        IPdoProcessData* data = entry != nullptr ? entry->processDataEntry() : nullptr;
        // A value written while the frame was on its way still has to go.
        if (data != nullptr && entry->byteOffset() + data->getDataSize() <= 8
            && std::memcmp(data->data(), sent.bytes + entry->byteOffset(), data->getDataSize()) == 0)
            data->setTransmitted();
    }
}

int CRemoteRxPDO::transmit()
{
    if (!hasUsableCobId())
        return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_EINVAL);
    CRemoteNode* node = CANopenNode();
    CCANopenBus* bus = node != nullptr ? node->getBus() : nullptr;
    if (!PARLO_CHECK(bus != nullptr, "pBus"))
        return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_CAN_NOT_CONNECTED);
    copyMappedProcessDataToPDO();
    // A private copy lets writeMsg() run without the node's lock, and the later comparison then
    // uses exactly the bytes handed to the bus.
    CCANMsg frame;
    node->lockDataAccess();
    frame = static_cast<const CCANMsg&>(*this);
    node->unlockDataAccess();
    const int result = bus->writeMsg(frame);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    setMappedDataTransmitted(frame.readData());
    return 0;
}

// Without a usable COB-ID the answer is false even for changed data, which keeps such a PDO out of
// a transmit list, where its error would stop the others.
bool CRemoteRxPDO::needsTransmission() const
{
    if (!hasUsableCobId())
        return false;
    CPdoDataAccess access(m_host);
    for (unsigned char i = 0; i < m_mappedObjCnt; ++i)
        if (CMappingEntry* entry = mappedEntry(i))
            if (entry->processDataChanged())
                return true;
    return false;
}

void CRemoteRxPDO::updatePriority()
{
    int priority = 0;
    {
        CPdoDataAccess access(m_host);
        for (unsigned char i = 0; i < m_mappedObjCnt; ++i)
            if (CMappingEntry* entry = mappedEntry(i)) {
                const int size = entry->processDataEntry() != nullptr ? entry->processDataEntry()->getDataSize() : 0;
                // Unchanged bytes count against the PDO: a changed 4-byte value beside an
                // unchanged 2-byte one gives 4 - 2 = 2, while two changed 4-byte values give 8.
                priority += entry->processDataChanged() ? size : -size;
            }
    }
    m_priority = static_cast<signed char>(priority);
}

void CRemoteRxPDO::getData(void* buffer, unsigned char offset, unsigned char length)
{
    copyFrameData(readData(), buffer, offset, length);
}

int CRemoteRxPDO::writeCfgToDev(ICfgWriter* writer, bool& changed)
{
    return writeConfiguration(writer, changed);
}

} // namespace Zub
