/*
 * Adds an alarm timer to the node-state listener. A state message is stored, passed to the
 * subclass and then re-arms the timer; if none comes in time, the timer calls the subclass's
 * processAlarm. The received state is shared under the node's data-access mutex.
 */
#include "parlo/guard/NodeGuardBase.h"

#include "parlo/common/CANMsg.h"
#include "parlo/common/StackDiag.h"
#include "parlo/device/RemoteNode.h"
#include "zub/AlarmTimer.h"
#include "zub/Guard.h"

#include <string>

namespace Zub {

// The timer receives this object as its handler before the subclass is built, so it must not be
// started here.
CNodeGuardBase::CNodeGuardBase(CRemoteNode* node, unsigned short timeMs)
    : CNodeStateListener(node)
    , m_timer(new CAlarmTimer(timeMs, 0, this))
{
    m_timer->setName("NodeLifeTimer_Node_" + std::to_string(node != nullptr ? node->getNodeId() : 0));
}

CNodeGuardBase::~CNodeGuardBase()
{
    stopTimer();
}

void CNodeGuardBase::stopTimer()
{
    if (!m_timer)
        return;
    m_timer->stop();
    // No further alarm starts after stop(); one that stop() gave up waiting
    // for still holds the alarm lock, so passing through it waits that out.
    CAlarmTimer::CAlarmLock& alarms = CAlarmTimer::alarmLock();
    // A thread already holding the alarm lock, as inside an alarm callback, must skip this step,
    // because it would be waiting for itself.
    if (!alarms.isHeldByCurrentThread()) {
        alarms.lock();
        alarms.unlock();
    }
}

void CNodeGuardBase::processRxMsg(const CCANMsg& msg)
{
    if (msg.isRTR() || msg.getDataLen() < 1)
        return;
    const unsigned char state = storeReceivedState(msg);
    notifyNodeStateReceived(state);
    // Start doubles as restart: the first message begins the supervision, later ones push the
    // alarm back.
    m_timer->start();
    PARLO_TRACE_IF(StackDiag::TRACE_NMT, "RX nodestate %x", state);
}

void CNodeGuardBase::setBus(CCANopenBus* bus)
{
    CNodeStateListener::setBus(bus);
    if (bus == nullptr)
        stopTimer();
}

unsigned char CNodeGuardBase::getNodeState()
{
    CGuard lock(m_node->dataAccessMutex());
    return m_receivedState;
}

// Overwrites the received state too, because getNodeState returns that one here. The commanded
// state is thus reported until the node's next message replaces it.
void CNodeGuardBase::setDesiredNodeState(unsigned char state)
{
    m_expectedState = state;
    CGuard lock(m_node->dataAccessMutex());
    m_receivedState = state;
}

bool CNodeGuardBase::isStarted() const
{
    return m_timer->isStarted();
}

unsigned int CNodeGuardBase::timerInterval() const
{
    return m_timer->getInterval();
}

std::string CNodeGuardBase::timerName() const
{
    return m_timer->name();
}

int CNodeGuardBase::start()
{
    m_timer->start();
    return 0;
}

} // namespace Zub
