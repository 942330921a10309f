/*
 * Sends one frame through a local node at a fixed period, driven by an alarm timer that calls back
 * into the producer. start() sends the first frame on the caller's thread, and the later ones go
 * out from processAlarm(). The frame and node are plain pointers that are not deleted here, so
 * both must outlive the timer. Tearing down therefore begins with the timer, then the frame.
 */
#include "parlo/bus/CyclMsgProducer.h"

#include "parlo/common/CANMsg.h"
#include "parlo/common/StackDiag.h"
#include "parlo/slave/SlaveDevice.h"
#include "zub/AlarmTimer.h"

#include <string>

namespace Zub {

// The producer's timer: its destruction waits for an alarm under way.
class CCyclMsgProducer::CCycleTimer : public CAlarmTimer
{
public:
    CCycleTimer(unsigned int intervalMs, IAlarmHandler* handler) : CAlarmTimer(intervalMs, 0, handler) {}
    ~CCycleTimer() override { stopAndWaitForAlarms(); }
    // Ends the alarms for good while the producer still holds the timer: the
    // alarm thread reads the producer's pointer to it.
    void finish() { stopAndWaitForAlarms(); }
};

CCyclMsgProducer::CCyclMsgProducer(unsigned int intervalMs, CCANMsg* frame, CSlaveDevice* node)
    : m_pCycleTimer(std::make_unique<CCycleTimer>(intervalMs, this))
    , m_frame(frame)
    , m_node(node)
{
    // Node 5 gives the suffix 5; without a node the suffix is 0.
    m_pCycleTimer->setName("Zub::CyclMsgProducer_Node_"
                           + std::to_string(node != nullptr ? static_cast<unsigned int>(node->getNodeId()) : 0u));
}

CCyclMsgProducer::~CCyclMsgProducer()
{
    // A subclass's members and its sendMsg() override are already gone here. If the subclass has
    // shut the timer down itself, this finds no timer and does nothing more.
    shutdownTimer();
}

void CCyclMsgProducer::start()
{
    m_active = true;
    // With interval 0 the producer counts as active but sends nothing.
    if (!m_pCycleTimer || m_pCycleTimer->getInterval() == 0)
        return;
    sendMsg();
    m_pCycleTimer->start();
}

void CCyclMsgProducer::stop()
{
    m_active = false;
    if (m_pCycleTimer)
        m_pCycleTimer->stop();
}

bool CCyclMsgProducer::isActive() const
{
    return m_active;
}

void CCyclMsgProducer::setTxCanMsg(CCANMsg* frame)
{
    m_frame = frame;
}

int CCyclMsgProducer::sendMsg()
{
    // Nothing to send counts as success.
    if (m_node == nullptr || m_frame == nullptr)
        return 0;
    return m_node->writeCANMsg(*m_frame);
}

bool CCyclMsgProducer::processAlarm(CAlarmTimer* timer)
{
    PARLO_CHECK(timer == m_pCycleTimer.get(), "pAlarmTimer == m_pCycleTimer");
    sendMsg();
    // The timer keeps running whatever sendMsg() returned, so a failed write does not end the
    // cycle.
    return CAlarmTimer::RUN_TIMER;
}

void CCyclMsgProducer::shutdownTimer()
{
    m_active = false;
    // reset() clears the pointer before it deletes the timer, and an alarm still running would
    // then fail the comparison in processAlarm().
    if (m_pCycleTimer)
        m_pCycleTimer->finish();
    m_pCycleTimer.reset();
}

CAlarmTimer* CCyclMsgProducer::cycleTimer() const
{
    return m_pCycleTimer.get();
}

CSlaveDevice* CCyclMsgProducer::node() const
{
    return m_node;
}

CCANMsg* CCyclMsgProducer::txCanMsg() const
{
    return m_frame;
}

// The base is built before m_syncMsg exists, so it starts with no frame and gets it in the body,
// while the timer is not yet running.
CSyncProducer::CSyncProducer(unsigned int intervalMs, CSlaveDevice* node)
    : CCyclMsgProducer(intervalMs, nullptr, node)
    , m_syncMsg(std::make_unique<CCANMsg>(0x80, 0))
{
    setTxCanMsg(m_syncMsg.get());
}

CSyncProducer::~CSyncProducer()
{
    // The timer must be gone before the frame it sends.
    shutdownTimer();
}

} // namespace Zub
