/*
 * Receives the PDO frames of a remote node and spreads their bytes over the process data image,
 * then reports the objects whose value changed. The COB-ID and the listener identifier m_CanID are
 * kept in step by the constructors and setCOBID(). Inhibit time and event timer are only stored by
 * their setters, which also set a flag; the configuration write later sends just the flagged ones
 * to the node.
 */
#include "parlo/pdo/RemoteTxPDO.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/StackDiag.h"
#include "parlo/device/RemoteNode.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "parlo/pdo/MappingEntry.h"
#include "parlo/pdo/PdoDataAccess.h"
#include "zub/ErrorCodes.h"

#include <utility>
#include <vector>

namespace Zub {

const unsigned short defaultInhibitTime100us = 1000;

namespace {

constexpr unsigned char TX_COMM_SUB_INHIBIT_TIME = 3;
constexpr unsigned char COMM_SUB_EVENT_TIMER = 5;

} // namespace

CRemoteTxPDO::CRemoteTxPDO(IPdoHost* host, unsigned char pdoNumber)
    : CAsyncCANListener(PDO)
    , CGenericPDOImpl(host, TX_PDO, PDO_TRANSMISSION_EVENT_MANUFACTURER, pdoNumber)
    , m_inhibitTime(defaultInhibitTime100us)
{
    m_dataBuffer.qword = 0;
    m_cobId.setRtrAllowed(false);
    m_CanID = m_cobId.getCanId();
}

CRemoteTxPDO::CRemoteTxPDO(IPdoHost* host, unsigned char pdoNumber, unsigned int cobId)
    : CAsyncCANListener(PDO)
    , CGenericPDOImpl(host, TX_PDO, PDO_TRANSMISSION_EVENT_MANUFACTURER, pdoNumber)
    , m_inhibitTime(0)
{
    m_dataBuffer.qword = 0;
    m_cobId = CCobId(cobId);
    m_CanID = m_cobId.getCanId();
}

CRemoteTxPDO::~CRemoteTxPDO()
{
    // Has to happen here, while the object is still whole, because handleAsyncEvent() uses members
    // of this class and of its PDO base.
    leaveBus();
}

void CRemoteTxPDO::setCOBID(CCobId cobId)
{
    m_cobId = cobId;
    if (!hasUsableCobId()) {
        // Off the bus rather than onto another service's identifier.
        CCANopenBus* bus = getBus();
        // Removal comes before m_CanID changes, so the bus still sees the old identifier while it
        // takes the listener off.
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

// Works in three steps: copy into the image under the image lock, keep the raw frame under the
// node's lock, then notify with neither held. With 6 mapped bytes, a 4-byte frame is dropped
// before anything is stored, while an 8-byte frame is taken and its last two bytes reach no mapped
// object.
void CRemoteTxPDO::handleAsyncEvent(const CStackEventData& event)
{
    const CCANMsg& msg = event.Msg;
    // Keys of the values that really differed, gathered under the lock so that the notifications
    // can wait until it is released.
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

    // Runs after both locks are released, so a handler that reads the image or the node's data
    // does not enter with either one held by this method.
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
    copyFrameData(m_dataBuffer, buffer, offset, length);
}

int CRemoteTxPDO::writeInhibitTime(ICfgWriter* writer, bool& changed)
{
    if (!PARLO_CHECK(writer != nullptr, "pCfgWriter"))
        return -ZUB_ERR_EINVAL;
    unsigned short value = m_inhibitTime;
    // The entry is given the address of the local copy, which lives until the write has returned.
    CRemoteObjDicEntry entry(&value, 2, objDicIndexCommParam(), TX_COMM_SUB_INHIBIT_TIME);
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
    return writeConfiguration(writer, changed);
}

// Returns 0 when neither flag is set. A failed inhibit time write skips the event timer and its
// negative code is returned.
int CRemoteTxPDO::writeCommParamExtras(ICfgWriter* writer, bool& changed)
{
    int result = 0;
    if (m_configFlags.isSet(CPdoConfigFlags::INHIBIT_TIME))
        result = writeInhibitTime(writer, changed);
    if (result >= 0 && m_configFlags.isSet(CPdoConfigFlags::EVENT_TIMER))
        result = writeEventTimer(writer, changed);
    return result;
}

} // namespace Zub
