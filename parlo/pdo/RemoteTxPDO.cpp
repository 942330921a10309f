#include "parlo/pdo/RemoteTxPDO.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/StackDiag.h"
#include "parlo/device/RemoteNode.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "parlo/pdo/MappingEntry.h"
#include "parlo/pdo/PdoDataAccess.h"
#include "zub/ErrorCodes.h"

#include <cstring>
#include <utility>
#include <vector>

namespace Zub {

const unsigned short defaultInhibitTime100us = 1000;

namespace {

constexpr unsigned char COMM_SUB_INHIBIT_TIME = 3;
constexpr unsigned char COMM_SUB_EVENT_TIMER = 5;

} // namespace

CRemoteTxPDO::CRemoteTxPDO(IPdoHost* host, unsigned char pdoNumber)
    : CCANListener(PDO)
    , CGenericPDOImpl(host, TX_PDO, PDO_TRANSMISSION_EVENT_MANUFACTURER, pdoNumber)
    , m_inhibitTime(defaultInhibitTime100us)
{
    m_dataBuffer.qword = 0;
    m_cobId.setRtrAllowed(false);
    m_CanID = m_cobId.getCanId();
}

CRemoteTxPDO::CRemoteTxPDO(IPdoHost* host, unsigned char pdoNumber, unsigned int cobId)
    : CCANListener(PDO)
    , CGenericPDOImpl(host, TX_PDO, PDO_TRANSMISSION_EVENT_MANUFACTURER, pdoNumber)
    , m_inhibitTime(0)
{
    m_dataBuffer.qword = 0;
    m_cobId = CCobId(cobId);
    m_CanID = m_cobId.getCanId();
}

CRemoteTxPDO::~CRemoteTxPDO() = default;

void CRemoteTxPDO::setCOBID(CCobId cobId)
{
    m_cobId = cobId;
    if (!hasUsableCobId()) {
        // Off the bus rather than onto another service's identifier.
        CCANopenBus* bus = getBus();
        if (bus != nullptr && isRegisteredOnBus())
            bus->removeListener(*this);
        m_CanID = m_cobId.getCanId();
        return;
    }
    setCanId(m_cobId.getCanId());
}

void CRemoteTxPDO::setInhibitTime(unsigned short time100us)
{
    m_inhibitTime = time100us;
    m_configFlags.set(CPdoConfigFlags::INHIBIT_TIME);
}

void CRemoteTxPDO::setEventTimer_ms(unsigned short ms)
{
    m_eventTimer = ms;
    m_configFlags.set(CPdoConfigFlags::EVENT_TIMER);
}

void CRemoteTxPDO::processRxMsg(const CCANMsg& msg)
{
    CCANopenBus* bus = getBus();
    if (bus != nullptr)
        bus->processRxCANMsgAsynchronously(this, msg);
}

void CRemoteTxPDO::handleAsyncEvent(const CStackEventData& event)
{
    const CCANMsg& msg = event.Msg;
    std::vector<std::pair<unsigned short, unsigned char>> changed;
    {
        CPdoDataAccess access(m_host);
        // A remote request or a frame shorter than the mapping carries no
        // value for every mapped object: taking it would file stale bytes as
        // changes.
        if (msg.isRTR() || msg.getDataLen() < m_mappingEntryStart)
            return;
        PARLO_CHECK(m_mappedObjCnt <= 8, "m_MappedObjCnt <= 8");
        for (unsigned char i = 0; i < m_mappedObjCnt; ++i) {
            CMappingEntry* entry = mappedEntry(i);
            if (entry != nullptr && entry->copyRxDataToProcessImage(msg.readData()))
                changed.emplace_back(entry->processDataEntry()->getObjDicIndex(),
                                     static_cast<unsigned char>(entry->processDataEntry()->getObjDicSub()));
        }
    }
    CRemoteNode* node = CANopenNode();
    if (node != nullptr)
        node->lockDataAccess();
    m_dataBuffer = msg.readData();
    if (node != nullptr)
        node->unlockDataAccess();

    if (m_host != nullptr)
        for (const auto& key : changed)
            m_host->pdoDataChanged(key.first, key.second);
}

int CRemoteTxPDO::transmit()
{
    return -ZUB_ERR_OP_NOT_SUPPORTED;
}

void CRemoteTxPDO::getData(void* buffer, unsigned char offset, unsigned char length)
{
    const bool offsetOk = PARLO_CHECK(offset <= 7, "Offset <= 7");
    const bool bufferOk = PARLO_CHECK(buffer != nullptr, "pDataBuf");
    PARLO_CHECK(8 - offset >= length, "(8 - Offset) >= DataLen");
    if (!offsetOk || !bufferOk)
        return;
    const unsigned char count = length < 8 - offset ? length : static_cast<unsigned char>(8 - offset);
    CRemoteNode* node = CANopenNode();
    if (node != nullptr)
        node->lockDataAccess();
    std::memcpy(buffer, m_dataBuffer.bytes + offset, count);
    if (node != nullptr)
        node->unlockDataAccess();
}

int CRemoteTxPDO::writeInhibitTime(ICfgWriter* writer, bool& changed)
{
    if (!PARLO_CHECK(writer != nullptr, "pCfgWriter"))
        return -ZUB_ERR_EINVAL;
    unsigned short value = m_inhibitTime;
    CRemoteObjDicEntry entry(&value, 2, objDicIndexCommParam(), COMM_SUB_INHIBIT_TIME);
    return writer->writeCfgEntryToDevice(entry, changed, true);
}

int CRemoteTxPDO::writeEventTimer(ICfgWriter* writer, bool& changed)
{
    if (!PARLO_CHECK(writer != nullptr, "pCfgWriter"))
        return -ZUB_ERR_EINVAL;
    unsigned short value = m_eventTimer;
    CRemoteObjDicEntry entry(&value, 2, objDicIndexCommParam(), COMM_SUB_EVENT_TIMER);
    return writer->writeCfgEntryToDevice(entry, changed, true);
}

int CRemoteTxPDO::writeCfgToDev(ICfgWriter* writer, bool& changed)
{
    PARLO_CHECK(m_mappedObjCnt < 8, "m_MappedObjCnt < 8");
    if (!hasUsableCobId())
        // Its default identifier belongs to another service of the node.
        return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_EINVAL);
    int result = writePdoValid(false);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    result = writeTransmissionType(writer, changed);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    if (m_configFlags.isSet(CPdoConfigFlags::INHIBIT_TIME)) {
        result = writeInhibitTime(writer, changed);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    if (m_configFlags.isSet(CPdoConfigFlags::EVENT_TIMER)) {
        result = writeEventTimer(writer, changed);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    result = writePdoMappingDisabled(writer);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    result = writeMappingEntries(writer, changed, 0, m_mappedObjCnt);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    result = writeNoOfMappingEntries(m_mappedObjCnt, writer, changed);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    result = writePdoValid(true);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return result;
}

} // namespace Zub
