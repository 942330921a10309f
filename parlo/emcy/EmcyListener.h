// The master's consumer of one remote node's emergency messages: listens on
// the node's EMCY identifier, moves every frame to "CAN Event", keeps the
// latest one and hands it to the remote device.
#pragma once

#include "parlo/bus/AsyncCANListener.h"
#include "parlo/emcy/EmcyMsg.h"

namespace Zub {

class CRemoteDevice;

class PARLO_EXPORT CEmcyListener : public CAsyncCANListener
{
public:
    static constexpr unsigned int COBID_EMCY = 0x80;

    // On 80h + the device's node id, not yet on a bus.
    explicit CEmcyListener(CRemoteDevice* device);
    // Leaves its bus with its queued frames first.
    ~CEmcyListener() override;

    // On "CAN Event".
    void handleAsyncEvent(const CStackEventData& event) override;

    // 0 before any message came.
    unsigned short getLastErrCode();
    // Back to 80h + the device's node id, on the bus as well.
    void setDefaultCOBID();

private:
    CRemoteDevice* m_device;
    // Guarded by the node's data-access lock.
    CEmcyMsg m_lastMsg;
};

} // namespace Zub
