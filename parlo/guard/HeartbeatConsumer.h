// CiA 301 heartbeat consumer: one consumer time without a heartbeat raises one
// HEARTBEAT_ERR_OCCURED, the next heartbeat HEARTBEAT_ERR_RESOLVED.
// Supervision begins with the first heartbeat received.
#pragma once

#include "parlo/guard/NodeGuardBase.h"

#include <cstdint>

namespace Zub {

class PARLO_EXPORT CHeartbeatConsumer : public CNodeGuardBase
{
public:
    // The producer time written into the node (1017h) is the consumer time
    // less the 2000 ms margin initGuarding adds, or half of a shorter one.
    CHeartbeatConsumer(CRemoteNode* node, unsigned short consumerTimeMs);
    CHeartbeatConsumer(CRemoteNode* node, unsigned short consumerTimeMs, unsigned short producerTimeMs);
    ~CHeartbeatConsumer() override;

    bool processAlarm(CAlarmTimer* timer) override;
    int writeCfgToDev(ICfgWriter* writer, bool& changed) override;

    unsigned int heartbeatsReceived();
    unsigned short producerTime() const { return m_producerTimeMs; }

protected:
    void notifyNodeStateReceived(unsigned char state) override;

private:
    unsigned int m_heartbeats = 0;
    std::uint64_t m_lastHeartbeat = 0;
    unsigned short m_producerTimeMs;
};

} // namespace Zub
