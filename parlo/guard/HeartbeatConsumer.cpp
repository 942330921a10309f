/*
 * Watches the heartbeat of a remote node. The base class hands each state message to
 * notifyNodeStateReceived and re-arms the timer, and processAlarm runs when the timer expires
 * first. The error flag, changed under the node's data-access mutex, reduces an outage to one
 * occurred and one resolved event. The producer time for the node is worked out on construction
 * and written by writeCfgToDev.
 */
#include "parlo/guard/HeartbeatConsumer.h"

#include "parlo/device/RemoteNode.h"
#include "zub/AlarmTimer.h"
#include "zub/Guard.h"
#include "zub/PollingTimer.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Zub {

namespace {

log4cplus::Logger heartbeatLogger()
{
    return log4cplus::Logger::getInstance("HeartbeatLogger");
}

// With the margin of 2000 ms, 5000 gives 3000. At 2000 the difference would be 0, which turns a
// heartbeat producer off, and below that it would wrap, so such times are halved: 2000 gives 1000.
unsigned short producerTimeFor(unsigned short consumerTimeMs)
{
    return consumerTimeMs > CRemoteNode::HEARTBEAT_CONSUMER_MARGIN
               ? static_cast<unsigned short>(consumerTimeMs - CRemoteNode::HEARTBEAT_CONSUMER_MARGIN)
               : static_cast<unsigned short>(consumerTimeMs / 2);
}

} // namespace

CHeartbeatConsumer::CHeartbeatConsumer(CRemoteNode* node, unsigned short consumerTimeMs)
    : CHeartbeatConsumer(node, consumerTimeMs, producerTimeFor(consumerTimeMs))
{
}

CHeartbeatConsumer::CHeartbeatConsumer(CRemoteNode* node, unsigned short consumerTimeMs,
                                       unsigned short producerTimeMs)
    : CNodeGuardBase(node, consumerTimeMs)
    , m_producerTimeMs(producerTimeMs)
{
}

CHeartbeatConsumer::~CHeartbeatConsumer()
{
    stopTimer();
}

unsigned int CHeartbeatConsumer::heartbeatsReceived()
{
    CGuard lock(m_node->dataAccessMutex());
    return m_heartbeats;
}

void CHeartbeatConsumer::notifyNodeStateReceived(unsigned char)
{
    // Carries the old flag out of the locked block, so that the node's event handler runs without
    // the mutex held.
    bool wasError;
    {
        CGuard lock(m_node->dataAccessMutex());
        ++m_heartbeats;
        m_lastHeartbeat = CPollingTimer::getMilliSec();
        wasError = m_guardingError;
        m_guardingError = false;
    }
    if (wasError) {
        LOG4CPLUS_INFO(heartbeatLogger(), "Heartbeat error resolved");
        m_node->handleNodeEvent(HEARTBEAT_ERR_RESOLVED);
    }
}

bool CHeartbeatConsumer::processAlarm(CAlarmTimer*)
{
    const std::uint64_t now = CPollingTimer::getMilliSec();
    bool wasError;
    std::uint64_t last;
    {
        // Testing and setting the flag in one locked step keeps a heartbeat from slipping in
        // between and having its reset overwritten unseen.
        CGuard lock(m_node->dataAccessMutex());
        wasError = m_guardingError;
        last = m_lastHeartbeat;
        m_guardingError = true;
    }
    // Later alarms of the same outage stay silent, but the timer keeps running until a heartbeat
    // clears the flag.
    if (wasError)
        return CAlarmTimer::RUN_TIMER;
    LOG4CPLUS_WARN(heartbeatLogger(), "Heartbeat error occured: LastRxTime: "
                                          << last << "  TimeNow: " << now << " TimeSinceLastRx: " << now - last
                                          << " ConsumerTime: " << m_timer->getInterval());
    m_node->handleNodeEvent(HEARTBEAT_ERR_OCCURED);
    return CAlarmTimer::RUN_TIMER;
}

int CHeartbeatConsumer::writeCfgToDev(ICfgWriter* writer, bool& changed)
{
    // The node produces at its producer time; writing the consumer time would
    // make it beat only as often as the consumer's time-out.
    const CCfgValue values[3] = {{0x100C, 2, 0}, {0x100D, 1, 0}, {0x1017, 2, m_producerTimeMs}};
    return writeEntries(writer, changed, values);
}

} // namespace Zub
