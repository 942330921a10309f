/*
 * Spreads each received channel-multiplexed frame over the image entries of the channel it names.
 * processRxMsg takes the image lock, drops what it cannot place and hands the mapped entries one
 * by one to updateMappedProcessData. Towards the device there is only configuration, to which
 * writeCommParamExtras adds the inhibit time; transmit is refused and writes into the image are
 * ignored.
 */
#include "parlo/driver/ds301/KsVarioCmRemoteTxPDO.h"

#include "parlo/common/StackDiag.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "parlo/pdo/PdoDataAccess.h"
#include "zub/ErrorCodes.h"

namespace Zub {

namespace {
constexpr unsigned char COMM_SUB_INHIBIT_TIME = 3;
} // namespace

CKsVarioCmRemoteTxPDO::CKsVarioCmRemoteTxPDO(IPdoHost* host, unsigned char pdoNumber, unsigned char channels,
                                             unsigned short inhibitTime100us)
    : CCANListener(PDO)
    , CKsVarioChannelMultiplexedPDO(host, TX_PDO, pdoNumber, channels)
    , m_inhibitTime(inhibitTime100us)
{
    m_cobId.setRtrAllowed(false);
    // Copied once, after the COB-ID is final; a later change of m_cobId does not reach m_CanID by
    // itself.
    m_CanID = m_cobId.getCanId();
}

CKsVarioCmRemoteTxPDO::CKsVarioCmRemoteTxPDO(IPdoHost* host, unsigned char pdoNumber, CCobId cobId,
                                             unsigned char channels)
    : CCANListener(PDO)
    , CKsVarioChannelMultiplexedPDO(host, TX_PDO, pdoNumber, channels)
    , m_inhibitTime(0)
{
    m_cobId = cobId;
    m_CanID = m_cobId.getCanId();
}

CKsVarioCmRemoteTxPDO::~CKsVarioCmRemoteTxPDO() = default;

void CKsVarioCmRemoteTxPDO::processRxMsg(const CCANMsg& msg)
{
    // A remote request carries no values.
    if (msg.isRTR())
        return;
    // Byte 0 counts from 1, so 1 gives channel 0; a 0 wraps to 255, which the bound below refuses
    // whatever the channel count.
    const auto channel = static_cast<unsigned char>(msg[0] - 1);
    // Held until the last entry is copied, so nobody else holding the image lock sees a half-filed
    // frame.
    CPdoDataAccess access(m_host);
    if (channel >= channelCount()) {
        PARLO_LOG(StackDiag::LEVEL_ERROR, "Rx channel number %d out of bounds", channel);
        return;
    }
    // A frame shorter than the mapping would file stale bytes as the
    // channel's values.
    if (msg.getDataLen() < m_mappingEntryStart) {
        PARLO_LOG(StackDiag::LEVEL_ERROR, "Rx frame of %d bytes shorter than the mapped %d bytes", msg.getDataLen(),
                  m_mappingEntryStart);
        return;
    }
    // Position 0 is the channel field, already evaluated above; the values start at position 1.
    for (unsigned char position = 1; position < m_mappedObjCnt; ++position)
        updateMappedProcessData(msg, position);
}

void CKsVarioCmRemoteTxPDO::updateMappedProcessData(const CCANMsg& msg, unsigned char position)
{
    const auto channel = static_cast<unsigned char>(msg[0] - 1);
    // A channel out of range is skipped without a log entry. The frame length is not looked at
    // here, so the caller must have compared it with the mapping first.
    if (channel < channelCount())
        copyFrameToChannel(msg.readData(), channel, position);
}

int CKsVarioCmRemoteTxPDO::writeCfgToDev(ICfgWriter* writer, bool& changed)
{
    return writeMultiplexedConfiguration(writer, changed);
}

int CKsVarioCmRemoteTxPDO::writeCommParamExtras(ICfgWriter* writer, bool& changed)
{
    if (!PARLO_CHECK(writer != nullptr, "pCfgWriter"))
        return -ZUB_ERR_EINVAL;
    unsigned short value = m_inhibitTime;
    CRemoteObjDicEntry entry(&value, sizeof value, objDicIndexCommParam(), COMM_SUB_INHIBIT_TIME);
    return writer->writeCfgEntryToDevice(entry, changed, true);
}

int CKsVarioCmRemoteTxPDO::transmit()
{
    return -ZUB_ERR_OP_NOT_SUPPORTED;
}

void CKsVarioCmRemoteTxPDO::processDataWritten(const CProcessDataEntry*)
{
}

} // namespace Zub
