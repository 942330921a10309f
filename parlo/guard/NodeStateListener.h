// Listener on 700h + node id, the CiA 301 error-control identifier: records
// the NMT state a remote node reports (boot-up, heartbeat, guard answer) and
// the state the master expects. The plain form supervises nothing; the
// heartbeat consumer and the node guard build on it.
#pragma once

#include "parlo/bus/CANListener.h"
#include "parlo/device/CfgWriter.h"
#include "parlo/parlo_export.h"

#include <atomic>

namespace Zub {

class CRemoteNode;

class PARLO_EXPORT CNodeStateListener : public CCANListener, public IConfigurable
{
public:
    static constexpr unsigned int COBID_NODE_STATE_BASE = 0x700;

    explicit CNodeStateListener(CRemoteNode* node);
    ~CNodeStateListener() override;

    void processRxMsg(const CCANMsg& msg) override;

protected:
    // Declared here to keep its slot ahead of the state accessors.
    virtual int start();

public:
    // Plain form: the expected state. Supervising forms: the received state.
    virtual unsigned char getNodeState();
    virtual void setDesiredNodeState(unsigned char state);

    int writeCfgToDev(ICfgWriter* writer, bool& changed) override;
    void setDefaultCOBID();
    unsigned char getDesiredNodeState() const { return m_expectedState; }
    CRemoteNode* node() const { return m_node; }

protected:
    // State byte of a message (toggle bit dropped), stored under the node's
    // data-access lock; a boot-up makes pre-operational the expected state
    // and is passed to the node's handleBootup.
    unsigned char storeReceivedState(const CCANMsg& msg);
    // Writes the three error-control entries 1017h, 100Ch, 100Dh in the
    // given order (sizes 2, 2, 1).
    struct CCfgValue { unsigned short index; unsigned char size; unsigned short value; };
    static int writeEntries(ICfgWriter* writer, bool& changed, const CCfgValue (&values)[3]);

    unsigned char m_receivedState = 0;
    // Single bytes that callers and "CAN Dispatch" share without the lock.
    std::atomic<unsigned char> m_expectedState{0};
    CRemoteNode* m_node;
    std::atomic<bool> m_guardingError{false};
};

} // namespace Zub
