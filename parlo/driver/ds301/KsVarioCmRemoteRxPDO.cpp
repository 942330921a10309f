/*
 * Sends changed channel values to the node, one frame per channel. A write to a mapped image entry
 * arrives in processDataWritten, which queues the channel; transmit builds a frame for each queued
 * channel and takes it off the queue once the sent values are still the current ones. The queue is
 * guarded by the image lock, the PDO's own frame by the node's data lock, and transmit never holds
 * both at once.
 */
#include "parlo/driver/ds301/KsVarioCmRemoteRxPDO.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/StackDiag.h"
#include "parlo/device/RemoteNode.h"
#include "parlo/driver/ds301/KsVarioMappingEntry.h"
#include "parlo/pdo/PdoDataAccess.h"
#include "zub/ErrorCodes.h"

#include <algorithm>

namespace Zub {

namespace {
constexpr unsigned char BYTES_PER_ENTRY = 2;
constexpr unsigned char RX_FRAME_BYTES = 8;
} // namespace

CKsVarioCmRemoteRxPDO::CKsVarioCmRemoteRxPDO(IPdoHost* host, unsigned char pdoNumber, unsigned char channels)
    : CKsVarioChannelMultiplexedPDO(host, RX_PDO, pdoNumber, channels)
{
    m_cobId.setRtrAllowed(false);
    takeIdentifierFromCobId();
    setDataLen(BYTES_PER_ENTRY);
}

CKsVarioCmRemoteRxPDO::CKsVarioCmRemoteRxPDO(IPdoHost* host, unsigned char pdoNumber, CCobId cobId,
                                             unsigned char channels)
    : CKsVarioChannelMultiplexedPDO(host, RX_PDO, pdoNumber, channels)
{
    // The base constructor has set the default COB-ID; the identifier is taken over only after the
    // given one has replaced it.
    m_cobId = cobId;
    takeIdentifierFromCobId();
    setDataLen(BYTES_PER_ENTRY);
}

CKsVarioCmRemoteRxPDO::~CKsVarioCmRemoteRxPDO() = default;

void CKsVarioCmRemoteRxPDO::takeIdentifierFromCobId()
{
    // The PDO is itself the CAN message that transmit copies, so its identifier and format must
    // follow each change of m_cobId.
    setID(m_cobId.getCanId());
    setExtended(m_cobId.is29BitId());
}

int CKsVarioCmRemoteRxPDO::writeCfgToDev(ICfgWriter* writer, bool& changed)
{
    return writeMultiplexedConfiguration(writer, changed);
}

int CKsVarioCmRemoteRxPDO::mapChannelProcessData(unsigned char dataBytes, unsigned short index)
{
    const int result = CKsVarioChannelMultiplexedPDO::mapChannelProcessData(dataBytes, index);
    if (result < 0)
        return result;
    // The count includes the channel field: with two objects, 2 * 3 = 6 bytes.
    const unsigned int length = BYTES_PER_ENTRY * m_mappedObjCnt;
    if (!PARLO_CHECK(length <= RX_FRAME_BYTES, "getDataLen() <= 8"))
        PARLO_LOG(StackDiag::LEVEL_TRACE, "m_DLC %d out of bounds (8)", length);
    // transmit copies the frame under this lock. Without a node it returns before touching the
    // frame, so no lock is needed then.
    CRemoteNode* node = CANopenNode();
    if (node != nullptr)
        node->lockDataAccess();
    setDataLen(static_cast<unsigned char>(length));
    if (node != nullptr)
        node->unlockDataAccess();
    return 0;
}

void CKsVarioCmRemoteRxPDO::processDataWritten(const CProcessDataEntry* entry)
{
    // Changes m_queue without locking, so the image lock must already be held by the caller.
    if (entry == nullptr)
        return;
    const unsigned int sub = entry->getObjDicSub();
    if (sub == 0 || sub > channelCount())
        return;
    const auto channel = static_cast<unsigned char>(sub - 1);
    // A channel waits only once: several writes before the next transmit go out as one frame with
    // the latest values, at the channel's first place in the queue.
    if (std::find(m_queue.begin(), m_queue.end(), channel) == m_queue.end())
        m_queue.push_back(channel);
}

std::vector<unsigned char> CKsVarioCmRemoteRxPDO::pendingChannels() const
{
    CPdoDataAccess access(m_host);
    return std::vector<unsigned char>(m_queue.begin(), m_queue.end());
}

bool CKsVarioCmRemoteRxPDO::needsTransmission() const
{
    if (!hasUsableCobId())
        return false;
    CPdoDataAccess access(m_host);
    return !m_queue.empty();
}

void CKsVarioCmRemoteRxPDO::updatePriority()
{
    int bytes = 0;
    {
        CPdoDataAccess access(m_host);
        for (unsigned char position = 0; position < m_mappedObjCnt; ++position)
            if (const CKsVarioMappingEntry* entry = channelMappingEntry(position))
                bytes += entry->dataSize();
    }
    // More mapped bytes give a lower value: the channel field and two 16-bit objects make -6. The
    // value is kept until the next call, so a later mapping does not change it by itself.
    m_priority = static_cast<signed char>(-bytes);
}

signed char CKsVarioCmRemoteRxPDO::priority() const
{
    return m_priority;
}

int CKsVarioCmRemoteRxPDO::transmit()
{
    if (!hasUsableCobId())
        return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_EINVAL);
    CRemoteNode* node = CANopenNode();
    CCANopenBus* bus = node != nullptr ? node->getBus() : nullptr;
    if (!PARLO_CHECK(bus != nullptr, "pBus"))
        return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_CAN_NOT_CONNECTED);
    // Frames are filled under the image lock and sent outside it: the bus
    // takes its own lock, which "CAN Dispatch" holds while it takes the image's.
    const std::vector<unsigned char> channels = pendingChannels();
    int result = 0;
    for (unsigned char channel : channels) {
        node->lockDataAccess();
        CCANMsg frame = static_cast<const CCANMsg&>(*this);
        node->unlockDataAccess();
        uCANMsgData data;
        data.qword = 0;
        // Channel 0 goes out as 1; byte 1 of the field stays 0.
        data.bytes[0] = static_cast<unsigned char>(channel + 1);
        {
            CPdoDataAccess access(m_host);
            copyChannelToFrame(channel, data);
        }
        frame.setData(data);
        node->lockDataAccess();
        setData(data);
        node->unlockDataAccess();
        result = bus->writeMsg(frame);
        // The failed channel and those after it stay queued for the next call.
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
        CPdoDataAccess access(m_host);
        // If a driver wrote a new value while the frame was being sent, say 200 after 100 went
        // out, the channel stays queued and the next call sends 200.
        if (channelHolds(channel, data)) {
            const auto it = std::find(m_queue.begin(), m_queue.end(), channel);
            if (it != m_queue.end())
                m_queue.erase(it);
        }
    }
    return result;
}

void CKsVarioCmRemoteRxPDO::detachFromImage()
{
    // Has to run while the image entries and this PDO both exist; afterwards writes to the entries
    // no longer call it. Channels already queued stay in the queue.
    CPdoDataAccess access(m_host);
    for (unsigned char position = 1; position < m_mappedObjCnt; ++position)
        if (const CKsVarioMappingEntry* entry = channelMappingEntry(position))
            for (CProcessDataEntry* channelEntry : entry->channelEntries())
                if (channelEntry != nullptr)
                    channelEntry->setWriteListener(nullptr);
}

} // namespace Zub
