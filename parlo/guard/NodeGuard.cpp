/*
 * Polls a remote node for its state by remote frames. Each request raises a count of open
 * requests, and an answer whose toggle bit has changed sets it back to 0. The verdict falls in
 * sendRequest, so an error is raised or resolved with a request and not when the answer arrives.
 */
#include "parlo/guard/NodeGuard.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/StackDiag.h"
#include "parlo/device/RemoteNode.h"
#include "zub/AlarmTimer.h"
#include "zub/ErrorCodes.h"
#include "zub/Guard.h"

namespace Zub {

CNodeGuard::CNodeGuard(CRemoteNode* node, unsigned short guardTimeMs, unsigned char lifeTimeFactor)
    : CNodeGuardBase(node, guardTimeMs)
    , m_nLifetimeFactor(lifeTimeFactor)
{
}

CNodeGuard::~CNodeGuard()
{
    stopTimer();
}

unsigned char CNodeGuard::openRequests()
{
    CGuard lock(m_node->dataAccessMutex());
    return m_openRequests;
}

// Empty because the state passed in has lost the toggle bit; processRxMsg does the accounting from
// the raw byte.
void CNodeGuard::notifyNodeStateReceived(unsigned char) {}

void CNodeGuard::processRxMsg(const CCANMsg& msg)
{
    // Checked here as well as in the base method, which returns without telling, since msg[0] is
    // read below.
    if (msg.isRTR() || msg.getDataLen() < 1)
        return;
    CNodeGuardBase::processRxMsg(msg);
    const unsigned char toggle = msg[0] & 0x80;
    // An answer that repeats the last toggle does not reset the count, though its state has been
    // stored. The initial FFh equals neither 0 nor 80h, so the first answer is accepted.
    if (toggle == m_lastToggle)
        return;
    m_lastToggle = toggle;
    CGuard lock(m_node->dataAccessMutex());
    m_openRequests = 0;
}

int CNodeGuard::start()
{
    if (m_nLifetimeFactor == 0) {
        PARLO_TRACE_IF(StackDiag::TRACE_NMT, "m_nLifetimeFactor = 0");
        return 0;
    }
    m_timer->start();
    return sendRequest();
}

bool CNodeGuard::processAlarm(CAlarmTimer*)
{
    sendRequest();
    return CAlarmTimer::RUN_TIMER;
}

int CNodeGuard::sendRequest()
{
    CCANMsg request(getCanId(), 1, CAN_REMOTE_FRAME);
    unsigned char open;
    {
        CGuard lock(m_node->dataAccessMutex());
        // Saturates: a count that wrapped would look like a fresh answer.
        if (m_openRequests < 0xFF)
            ++m_openRequests;
        open = m_openRequests;
    }
    CCANopenBus* bus = getBus();
    const int result = bus != nullptr ? bus->writeMsg(request) : -ZUB_ERR_CAN_NOT_CONNECTED;
    // With factor 3, requests one to three without an accepted answer pass and the fourth raises
    // the error. The result of the write plays no part, so requests that failed to go out count
    // too.
    if (open > m_nLifetimeFactor) {
        if (!m_guardingError) {
            m_guardingError = true;
            m_node->handleNodeEvent(NODEGUARD_ERR_OCCURED);
        }
    } else if (m_guardingError) {
        // Reached with the first request after an accepted answer, when the count is back to 1.
        m_guardingError = false;
        m_node->handleNodeEvent(NODEGUARD_ERR_RESOLVED);
    }
    return result;
}

int CNodeGuard::writeCfgToDev(ICfgWriter* writer, bool& changed)
{
    // The heartbeat producer is turned off first, before guard time and factor switch node
    // guarding on.
    const CCfgValue values[3] = {{0x1017, 2, 0},
                                 {0x100C, 2, static_cast<unsigned short>(m_timer->getInterval())},
                                 {0x100D, 1, m_nLifetimeFactor}};
    return writeEntries(writer, changed, values);
}

} // namespace Zub
