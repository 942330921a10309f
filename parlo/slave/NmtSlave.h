// Network management of a local node: takes NMT commands from the bus,
// queues them in arrival order, and applies them in the node's process cycle
// through a state machine that tells the node about every state it enters.
#pragma once

#include "parlo/bus/CANListener.h"
#include "parlo/parlo_export.h"
#include "zub/Sigslot.h"

#include <memory>

namespace Zub {

class CCANMsg;
class CSlaveDevice;
class CNmtSlavePrivate;

class PARLO_EXPORT CNmtSlave : public CCANListener
{
public:
    enum eNodeState {
        INITIALISING = 0,
        STOPPED = 4,
        OPERATIONAL = 5,
        PRE_OPERATIONAL = 127,
        RESET_APPLICATION = 256,
        RESET_COMMUNICATION = 512,
    };

    // Builds and starts the machine: the node is initialising.
    explicit CNmtSlave(CSlaveDevice* node);
    ~CNmtSlave() override;
    CNmtSlave(const CNmtSlave&) = delete;
    CNmtSlave& operator=(const CNmtSlave&) = delete;

    // An NMT frame (CAN id 0): byte 0 the command, byte 1 the node (0: all).
    void processRxMsg(const CCANMsg& frame) override;
    // Queues a command behind those not yet applied (up to 16).
    void processNmtRequest(unsigned char command);
    // One step of the machine, then every queued command in arrival order
    // (the reset states take none). Once the node has a fatal error the
    // slave takes no command and enters no state. Always 0.
    int process();

    // The CiA 301 state byte (both reset states read 0).
    unsigned char getNmtState() const;
    eNodeState nodeState() const;
    int sendBootupMessage();

    // Emitted with each state entered, in the process-cycle thread and
    // outside the node's lock; for reset communication before the boot-up,
    // which a fatal error reported by then holds back.
    sigslot::signal1<unsigned short> nodeStateSignal;

protected:
    friend class CNmtSlavePrivate;
    // Tells about a state entered, which is stored by then.
    void nodeStateEntered(eNodeState state);
    void setNodeState(eNodeState state);
    // Takes the oldest queued command; 0 when none waits.
    unsigned char readAndResetLastNmtRequest();

private:
    std::unique_ptr<CNmtSlavePrivate> d;
};

} // namespace Zub
