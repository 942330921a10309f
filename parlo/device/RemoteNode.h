// The master's proxy for one remote CANopen node: its SDO client, the NMT
// commands addressed to it, the NMT state the master knows of it, and the
// listener on 700h + id that supervises it. Guarding events found by that
// listener become GUARD stack events of the bus, boot-ups NMT stack events.
#pragma once

#include "parlo/common/GuardEvent.h"
#include "parlo/device/NmtState.h"
#include "parlo/sdo/SDOClient.h"
#include "zub/Mutex.h"

#include <memory>

namespace Zub {

class ICANBus;
class CNodeStateListener;

class PARLO_EXPORT CRemoteNode : public CSDOClient
{
public:
    static constexpr unsigned int COBID_NMT_SERVICE = 0;
    // Margin of the heartbeat consumer over the node's producer time.
    static constexpr unsigned int HEARTBEAT_CONSUMER_MARGIN = 2000;

    explicit CRemoteNode(unsigned char nodeId);
    ~CRemoteNode() override;

    virtual int resetComm(bool send);
    virtual int reset(bool send);
    virtual void setNodeId(unsigned char nodeId);
    virtual int start(bool send);
    virtual int setPreOperational(bool send);
    virtual int stop(bool send);
    virtual void notifyNMTRequestTransmission(NmtRequest::eNmtCmdId cmd);
    virtual void handleNodeEvent(eGuardEvent event);
    // The node sent its boot-up message (on "CAN Dispatch"): the bus reports
    // it (CCANopenBus::notifyBootup).
    void handleBootup();
    virtual int initGuarding();

    unsigned char getNodeId() const { return m_nodeId; }
    int sendNMTRequest(unsigned char cmd);
    static int sendNMTRequest(NmtRequest::eNmtCmdId cmd, unsigned char nodeId, ICANBus* bus);
    static int broadcastNMTRequest(NmtRequest::eNmtCmdId cmd, ICANBus* bus);

    unsigned char getNodeState();
    bool isNmtOperational();
    bool isPresentInNetwork();
    void lockDataAccess();
    void unlockDataAccess();
    // The lock of the node's supervision data, for its listeners.
    CMutex& dataAccessMutex() { return m_dataAccess; }

    // The listener of the moment; never null.
    CNodeStateListener* nodeStateListener() const { return m_listener.get(); }
    // Puts a listener of the caller's choice (a node guard, say) in place of
    // the current one, on the bus when the current one was filed there.
    void replaceNodeStateListener(std::unique_ptr<CNodeStateListener> listener);

protected:
    void setDesiredState(eNmtState state);

private:
    // Sends cmd when asked to, then expects the node in the desired state.
    int requestState(unsigned char cmd, bool send, eNmtState desired);

    unsigned char m_nodeId;
    std::unique_ptr<CNodeStateListener> m_listener;
    CMutex m_dataAccess;
};

} // namespace Zub
