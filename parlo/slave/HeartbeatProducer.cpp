#include "parlo/slave/HeartbeatProducer.h"

#include "parlo/common/CANMsg.h"
#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/objdic/SdoTransferData.h"
#include "parlo/slave/SlaveDevice.h"
#include "zub/AlarmTimer.h"

namespace Zub {

CHeartbeatProducer::CHeartbeatProducer(std::uint16_t heartbeatTimeMs, CSlaveDevice* node)
    : CCyclMsgProducer(heartbeatTimeMs, nullptr, node)
    , m_frame(std::make_unique<CCANMsg>(0x700u + (node != nullptr ? node->getNodeId() : 0u), 1))
    , m_heartbeatTime(heartbeatTimeMs)
{
    setTxCanMsg(m_frame.get());
}

CHeartbeatProducer::~CHeartbeatProducer()
{
    // The alarm reads the frame and the node: the timer goes first.
    shutdownTimer();
}

void CHeartbeatProducer::registerObjDicEntries(CLocalObjDictionary& dictionary)
{
    dictionary.addObjDicEntry(0x1017, 0, &m_heartbeatTime, 2, CANOPEN_UNSIGNED16, ENDIAN_CANOPEN,
                              OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_NONE, this);
}

void CHeartbeatProducer::finishDataAccess(CSdoTransferData& transfer)
{
    if (transfer.isWriteAccess())
        setTimer(m_heartbeatTime);
}

void CHeartbeatProducer::start()
{
    // The time is dictionary data (a restore writes it): read under its lock.
    const std::uint16_t ms = heartbeatTimeMsecs();
    if (CAlarmTimer* timer = cycleTimer())
        timer->setInterval(ms);
    CCyclMsgProducer::start();
}

void CHeartbeatProducer::setHeartbeatTimeMsecs(std::uint16_t ms)
{
    {
        CObjDicAccessGuard guard(node() != nullptr ? node()->objectDictionary() : nullptr);
        m_heartbeatTime = ms;
    }
    setTimer(ms);
}

std::uint16_t CHeartbeatProducer::heartbeatTimeMsecs() const
{
    CObjDicAccessGuard guard(node() != nullptr ? node()->objectDictionary() : nullptr);
    return m_heartbeatTime;
}

void CHeartbeatProducer::setDefaultCOBID()
{
    if (node() == nullptr)
        return;
    // The node id is read under the dictionary lock, which ranks before the
    // send lock: read it first.
    const unsigned int canId = 0x700u + node()->getNodeId();
    std::lock_guard<std::mutex> lock(m_sendMutex);
    m_frame->setID(canId);
}

int CHeartbeatProducer::sendMsg()
{
    CSlaveDevice* slave = node();
    if (slave == nullptr)
        return 0;
    // Dictionary, then node (the node's lock order, as for an emergency),
    // held until the frame is out: the NMT state cannot change between
    // reading and sending it, so no heartbeat of the state before a reset
    // follows the boot-up, and a time of 0 written meanwhile is seen.
    CObjDicAccessGuard dictionary(slave->objectDictionary());
    CSlaveDeviceAccessGuard guard(slave);
    const unsigned char state = slave->getNmtState();
    // A 00h frame is a boot-up to every consumer: while the node resets it
    // sends its one boot-up itself and the heartbeat stays silent.
    if (m_heartbeatTime == 0 || state == 0)
        return 0;
    // The send lock only guards the frame and stays innermost.
    CCANMsg frame;
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        (*m_frame)[0] = state;
        frame = *m_frame;
    }
    return slave->writeCANMsg(frame);
}

void CHeartbeatProducer::setTimer(std::uint16_t ms)
{
    CAlarmTimer* timer = cycleTimer();
    if (timer == nullptr)
        return;
    if (ms == 0) {
        // Stopped before the interval changes: a running timer must never
        // see a period of 0.
        timer->stop();
        timer->setInterval(0);
        return;
    }
    timer->setInterval(ms);
    if (!timer->isStarted() && isActive()) {
        sendMsg();
        timer->start();
    }
}

} // namespace Zub
