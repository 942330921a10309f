#include "parlo/slave/NmtSlave.h"

#include "parlo/common/CANMsg.h"
#include "parlo/slave/SlaveDevice.h"
#include "zub/Macho.h"

#include <deque>
#include <vector>

namespace Zub {

namespace NmtFSA {

struct Context
{
    CNmtSlavePrivate* slave;
};

MACHO_TOPSTATE(StateMachine)
{
    MACHO_STATE(StateMachine)
    MACHO_BOX(Context)

    virtual void cycle() {}
    virtual void setPreOperational() {}
    virtual void start() {}
    virtual void stop() {}
    virtual void resetNode() {}
    virtual void resetCommunication() {}

protected:
    void entered(CNmtSlave::eNodeState state);

private:
    void init() override;
};

MACHO_SUBSTATE(Initialisation, StateMachine)
{
    MACHO_STATE(Initialisation)
};

MACHO_SUBSTATE(Initialising, Initialisation)
{
    MACHO_STATE(Initialising)
    void entry() override { entered(CNmtSlave::INITIALISING); }
    void cycle() override;
};

MACHO_SUBSTATE(ResetApplication, Initialisation)
{
    MACHO_STATE(ResetApplication)
    void entry() override { entered(CNmtSlave::RESET_APPLICATION); }
    void cycle() override;
};

MACHO_SUBSTATE(ResetComm, Initialisation)
{
    MACHO_STATE(ResetComm)
    void entry() override { entered(CNmtSlave::RESET_COMMUNICATION); }
    void cycle() override;
};

MACHO_SUBSTATE(Active, StateMachine)
{
    MACHO_STATE(Active)
    void resetNode() override { setState<ResetApplication>(); }
    void resetCommunication() override { setState<ResetComm>(); }
};

MACHO_SUBSTATE(PreOperational, Active)
{
    MACHO_STATE(PreOperational)
    void entry() override { entered(CNmtSlave::PRE_OPERATIONAL); }
    void start() override;
    void stop() override;
};

MACHO_SUBSTATE(Operational, Active)
{
    MACHO_STATE(Operational)
    void entry() override { entered(CNmtSlave::OPERATIONAL); }
    void setPreOperational() override { setState<PreOperational>(); }
    void stop() override;
};

MACHO_SUBSTATE(Stopped, Active)
{
    MACHO_STATE(Stopped)
    void entry() override { entered(CNmtSlave::STOPPED); }
    void setPreOperational() override { setState<PreOperational>(); }
    void start() override { setState<Operational>(); }
};

void StateMachine::init() { setState<Initialising>(); }
void Initialising::cycle() { setState<ResetApplication>(); }
void ResetApplication::cycle() { setState<ResetComm>(); }
void ResetComm::cycle() { setState<PreOperational>(); }
void PreOperational::start() { setState<Operational>(); }
void PreOperational::stop() { setState<Stopped>(); }
void Operational::stop() { setState<Stopped>(); }

} // namespace NmtFSA

class CNmtSlavePrivate
{
public:
    explicit CNmtSlavePrivate(CNmtSlave* q, CSlaveDevice* node) : q(q), node(node) {}

    void entered(CNmtSlave::eNodeState state)
    {
        q->setNodeState(state);
        // Entry actions run while the machine is built, before the slave
        // has its machine: those states are only stored.
        if (started)
            enteredStates.push_back(state);
    }

    // Under the node's lock: a node with a fatal error takes no command
    // and enters no state any more.
    bool halted() const
    {
        const CSlaveErrorHandler* errors = node != nullptr ? node->errorHandler() : nullptr;
        return errors != nullptr && errors->hasFatalError();
    }

    // One event to the machine. It runs under the node's lock together with
    // the fatal-error test, so that the state it enters is stored before a
    // fatal error is reported or not at all. What the node does on the new
    // state follows outside the lock, as its slots take other locks of the
    // node. False when the slave is halted.
    template <class Event>
    bool step(Event event)
    {
        std::vector<CNmtSlave::eNodeState> states;
        {
            CSlaveDeviceAccessGuard guard(node);
            if (halted())
                return false;
            event(*machine);
            states.swap(enteredStates);
        }
        for (const CNmtSlave::eNodeState state : states)
            q->nodeStateEntered(state);
        return true;
    }

    // Commands a burst may bring within one cycle; more are dropped.
    static constexpr std::size_t MAX_PENDING_REQUESTS = 16;

    CNmtSlave* q;
    CSlaveDevice* node;
    CNmtSlave::eNodeState state = CNmtSlave::INITIALISING;
    // Commands in arrival order, under the node's lock.
    std::deque<unsigned char> pendingRequests;
    // States entered by the event under way, under the node's lock.
    std::vector<CNmtSlave::eNodeState> enteredStates;
    bool started = false;
    std::unique_ptr<Macho::Machine<NmtFSA::StateMachine>> machine;
};

void NmtFSA::StateMachine::entered(CNmtSlave::eNodeState state)
{
    box().slave->entered(state);
}

CNmtSlave::CNmtSlave(CSlaveDevice* node)
    : CCANListener(0, CCANListener::NMT)
    , d(std::make_unique<CNmtSlavePrivate>(this, node))
{
    d->machine = std::make_unique<Macho::Machine<NmtFSA::StateMachine>>(NmtFSA::Context{d.get()});
    d->started = true;
}

CNmtSlave::~CNmtSlave()
{
    // No state has an exit action; the machine just goes, then the signal.
    d->started = false;
    d->machine.reset();
    nodeStateSignal.disconnectAll();
}

void CNmtSlave::processRxMsg(const CCANMsg& frame)
{
    if (frame.getDataLen() < 2 || d->node == nullptr)
        return;
    const unsigned char addressed = frame[1];
    if (addressed == 0 || addressed == d->node->getNodeId())
        processNmtRequest(frame[0]);
}

void CNmtSlave::processNmtRequest(unsigned char command)
{
    CSlaveDeviceAccessGuard guard(d->node);
    if (command == 0 || d->pendingRequests.size() >= CNmtSlavePrivate::MAX_PENDING_REQUESTS)
        return;
    d->pendingRequests.push_back(command);
}

int CNmtSlave::process()
{
    d->step([](auto& machine) { machine->cycle(); });
    // Each command queued so far, in the order it came, so that none replaces
    // another; one behind a reset meets the reset states, which take none.
    // Commands that the state changes bring wait for the next cycle. Once the
    // node has a fatal error the rest are dropped.
    std::deque<unsigned char> requests;
    {
        CSlaveDeviceAccessGuard guard(d->node);
        requests.swap(d->pendingRequests);
    }
    for (const unsigned char request : requests) {
        const bool applied = d->step([request](auto& machine) {
            switch (request) {
            case 0x01: machine->start(); break;
            case 0x02: machine->stop(); break;
            case 0x80: machine->setPreOperational(); break;
            case 0x81: machine->resetNode(); break;
            case 0x82: machine->resetCommunication(); break;
            default: break;
            }
        });
        if (!applied)
            break;
    }
    return 0;
}

unsigned char CNmtSlave::getNmtState() const
{
    CSlaveDeviceAccessGuard guard(d->node);
    return static_cast<unsigned char>(d->state & 0xFF);
}

CNmtSlave::eNodeState CNmtSlave::nodeState() const
{
    CSlaveDeviceAccessGuard guard(d->node);
    return d->state;
}

int CNmtSlave::sendBootupMessage()
{
    if (d->node == nullptr)
        return 0;
    CCANMsg bootup(0x700u + d->node->getNodeId(), 1);
    bootup[0] = 0;
    return d->node->writeCANMsg(bootup);
}

void CNmtSlave::nodeStateEntered(eNodeState state)
{
    // Outside the node's lock: the slots take other locks of the node.
    nodeStateSignal.emit(static_cast<unsigned short>(state));
    // The boot-up says that the node is ready: it goes out once the slots
    // have reset the communication objects (identifiers, receive filters).
    // A node that a fatal error has halted by then, also one that a slot
    // reported just now, is not ready: it announces nothing. The frame goes
    // out without the node's locks, which a master answering it at once
    // needs.
    if (state == RESET_COMMUNICATION && !d->halted())
        sendBootupMessage();
}

void CNmtSlave::setNodeState(eNodeState state)
{
    CSlaveDeviceAccessGuard guard(d->node);
    d->state = state;
}

unsigned char CNmtSlave::readAndResetLastNmtRequest()
{
    CSlaveDeviceAccessGuard guard(d->node);
    if (d->pendingRequests.empty())
        return 0;
    const unsigned char request = d->pendingRequests.front();
    d->pendingRequests.pop_front();
    return request;
}

} // namespace Zub
