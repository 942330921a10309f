/*
 * Sends NMT commands to one CANopen node, records the state each should lead to, and supervises
 * the node through a single listener on its bus. Commands run through requestState, which sends
 * the frame and then sets the desired state in the listener; commands known to be sent already
 * take the same path with send false. Events and boot-ups found by the listener go on to the bus.
 * The listener may be exchanged at run time, and the old one has to leave the bus before it is
 * deleted.
 */
#include "parlo/device/RemoteNode.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/StackDiag.h"
#include "parlo/guard/HeartbeatConsumer.h"
#include "parlo/guard/NodeStateListener.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "parlo/sdo/SDOClient_p.h"
#include "zub/ErrorCodes.h"

#include <algorithm>

namespace Zub {

namespace {

constexpr unsigned short OBJ_DEVICE_TYPE = 0x1000;
constexpr unsigned short OBJ_PRODUCER_HEARTBEAT_TIME = 0x1017;

// Takes a listener off its bus when it is the one filed under its identifier.
void leaveBus(CCANListener& listener)
{
    // Another listener may be filed under the same identifier by now; the comparison leaves that
    // one in place.
    CCANopenBus* bus = listener.getBus();
    if (bus != nullptr && bus->listener(listener.getCanId()) == &listener)
        bus->removeListener(listener);
}

} // namespace

CRemoteNode::CRemoteNode(unsigned char nodeId)
    : CSDOClient(nodeId, TRANSFER_TIMEOUT_DEFAULT)
    , m_nodeId(nodeId)
{
    m_listener.reset(new CNodeStateListener(this));
}

CRemoteNode::~CRemoteNode()
{
    // A listener leaves its bus before it is deleted, so "CAN Dispatch"
    // never enters a deleted one.
    leaveBus(*m_listener);
    m_listener.reset();
}

void CRemoteNode::setNodeId(unsigned char nodeId)
{
    // The id is stored before the listener is told: setDefaultCOBID gets no id as argument, so
    // whatever it asks of this node must already be the new one.
    m_nodeId = nodeId;
    setDefaultCOBIDs(nodeId);
    m_listener->setDefaultCOBID();
}

int CRemoteNode::sendNMTRequest(NmtRequest::eNmtCmdId cmd, unsigned char nodeId, ICANBus* bus)
{
    PARLO_TRACE_IF(StackDiag::TRACE_NMT, "Send NMT request %d to node %d", cmd, nodeId);
    if (bus == nullptr)
        return -ZUB_ERR_CAN_NOT_CONNECTED;
    CCANMsg frame(COBID_NMT_SERVICE, 2);
    frame[0] = cmd;
    frame[1] = nodeId;
    return bus->writeMsg(frame);
}

int CRemoteNode::broadcastNMTRequest(NmtRequest::eNmtCmdId cmd, ICANBus* bus)
{
    PARLO_TRACE_IF(StackDiag::TRACE_NMT, "Broadcast NMT request: %d", cmd);
    if (bus == nullptr)
        return -ZUB_ERR_CAN_NOT_CONNECTED;
    CCANMsg frame(COBID_NMT_SERVICE, 2);
    frame[0] = cmd;
    // Node id 0 addresses every node on the network.
    frame[1] = 0;
    // Self-reception gives this host its own broadcast back as a received frame. No desired state
    // is set here, since this static method knows no node object.
    frame.enableSelfReception(true);
    return bus->writeMsg(frame);
}

int CRemoteNode::sendNMTRequest(unsigned char cmd)
{
    // Negative results are reported, positive ones returned silently; both skip the notification,
    // so the desired state moves only after a result of 0.
    const int result = sendNMTRequest(NmtRequest::eNmtCmdId(cmd), m_nodeId, getBus());
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    if (result != 0)
        return result;
    notifyNMTRequestTransmission(NmtRequest::eNmtCmdId(cmd));
    return 0;
}

// With send false only the expectation changes, for a command that went out by another route.
// start(true), for example, sends the frame, reaches start(false) through
// notifyNMTRequestTransmission, which sets OPERATIONAL, and then sets the same state once more on
// return. A failed send leaves this method's state change undone.
int CRemoteNode::requestState(unsigned char cmd, bool send, eNmtState desired)
{
    const int result = send ? sendNMTRequest(cmd) : 0;
    if (result != 0)
        return result;
    setDesiredState(desired);
    return 0;
}

void CRemoteNode::setDesiredState(eNmtState state)
{
    m_listener->setDesiredNodeState(state);
}

int CRemoteNode::start(bool send)
{
    return requestState(NmtRequest::NMT_START, send, NMT_STATE_OPERATIONAL);
}

int CRemoteNode::stop(bool send)
{
    return requestState(NmtRequest::NMT_STOP, send, NMT_STATE_STOPPED);
}

int CRemoteNode::setPreOperational(bool send)
{
    return requestState(NmtRequest::NMT_ENTER_PREOPERATIONAL, send, NMT_STATE_PREOPERATIONAL);
}

int CRemoteNode::reset(bool send)
{
    // A CANopen node enters pre-operational by itself after its boot-up, so that is the state
    // expected after either kind of reset.
    return requestState(NmtRequest::NMT_RESET_NODE, send, NMT_STATE_PREOPERATIONAL);
}

int CRemoteNode::resetComm(bool send)
{
    return requestState(NmtRequest::NMT_RESET_COMMUNICATION, send, NMT_STATE_PREOPERATIONAL);
}

void CRemoteNode::notifyNMTRequestTransmission(NmtRequest::eNmtCmdId cmd)
{
    // The commands are called with send false: true would transmit the command again and come back
    // here without end. Being virtual, they also run a derived class's version.
    switch (cmd) {
    case NmtRequest::NMT_START:
        start(false);
        break;
    case NmtRequest::NMT_STOP:
        stop(false);
        break;
    case NmtRequest::NMT_ENTER_PREOPERATIONAL:
        setPreOperational(false);
        break;
    case NmtRequest::NMT_RESET_NODE:
        reset(false);
        break;
    case NmtRequest::NMT_RESET_COMMUNICATION:
        resetComm(false);
        break;
    default:
        break;
    }
}

unsigned char CRemoteNode::getNodeState()
{
    return m_listener->getNodeState();
}

bool CRemoteNode::isNmtOperational()
{
    return getNodeState() == NMT_STATE_OPERATIONAL;
}

bool CRemoteNode::isPresentInNetwork()
{
    // Object 1000h is mandatory in CANopen, so a node that answers the read is there. A result
    // other than 0, a timeout included, counts as absent.
    CRemoteObjDicEntry entry(4, OBJ_DEVICE_TYPE, 0);
    return readObjDicEntry(entry, true) == 0;
}

void CRemoteNode::lockDataAccess() { m_dataAccess.lock(); }
void CRemoteNode::unlockDataAccess() { m_dataAccess.unlock(); }

void CRemoteNode::handleNodeEvent(eGuardEvent event)
{
    // The switch only writes the trace; the bus is told of each event below whether tracing is on
    // or not.
    if (StackDiag::isTraceBitSet(StackDiag::TRACE_NMT)) {
        switch (event) {
        case NODEGUARD_ERR_OCCURED:
            PARLO_LOG(StackDiag::LEVEL_TRACE, "NODEGUARD_ERR_OCCURED on node %d", m_nodeId);
            break;
        case NODEGUARD_ERR_RESOLVED:
            PARLO_LOG(StackDiag::LEVEL_TRACE, "NODEGUARD_ERR_RESOLVED on node %d", m_nodeId);
            break;
        case HEARTBEAT_ERR_OCCURED:
            PARLO_LOG(StackDiag::LEVEL_TRACE, "HEARTBEAT_ERR_OCCURED on node %d", m_nodeId);
            break;
        case HEARTBEAT_ERR_RESOLVED:
            PARLO_LOG(StackDiag::LEVEL_TRACE, "HEARTBEAT_ERR_RESOLVED on node %d", m_nodeId);
            break;
        case NODESTATE_ERR:
            PARLO_LOG(StackDiag::LEVEL_TRACE, "NODESTATE_ERR on node %d  Desired State: %x  State: %x   ", m_nodeId,
                      m_listener->getDesiredNodeState(), getNodeState());
            break;
        case NODESTATE_CHANGED:
            PARLO_LOG(StackDiag::LEVEL_TRACE, "NODESTATE_CHANGED on node %d to state %x", m_nodeId, getNodeState());
            break;
        default:
            break;
        }
    }
    if (CCANopenBus* bus = getBus())
        bus->notifyGuardEvent(m_nodeId, event);
}

void CRemoteNode::handleBootup()
{
    if (CCANopenBus* bus = getBus())
        bus->notifyBootup(m_nodeId);
}

void CRemoteNode::replaceNodeStateListener(std::unique_ptr<CNodeStateListener> listener)
{
    // Ignoring null keeps m_listener set, which the other methods rely on when they use it
    // unchecked.
    if (!listener)
        return;
    CCANopenBus* bus = m_listener->getBus();
    // Found out before the exchange, because the move assignment below deletes the old listener
    // and the bus must not keep a pointer to it.
    const bool wasFiled = bus != nullptr && bus->listener(m_listener->getCanId()) == m_listener.get();
    if (wasFiled)
        bus->removeListener(*m_listener);
    m_listener = std::move(listener);
    if (wasFiled)
        bus->addListener(*m_listener);
}

int CRemoteNode::initGuarding()
{
    // Its destructor brings the default SDO timeout back on every way out of the method.
    struct CDefaultTimeoutAfter {
        CRemoteNode& node;
        ~CDefaultTimeoutAfter() { node.setSdoTransferTimeoutDefault(); }
    } restore{*this};
    setSdoTransferTimeoutPreop();

    unsigned char raw[2] = {0, 0};
    int result = readObjDicEntry(raw, 2, OBJ_PRODUCER_HEARTBEAT_TIME, 0, true);
    if (result == 0) {
        // CANopen sends the low byte first: E8h 03h gives 1000 ms, and with the margin a consumer
        // time of 3000 ms. A sum above 65535, as from 64000, becomes 65535. A producer time of 0
        // means no heartbeat, and the present listener stays.
        const unsigned int producerTime = unsigned(raw[0]) | unsigned(raw[1]) << 8;
        if (producerTime != 0) {
            // The consumer time is 16-bit: clamp rather than wrap to a short one.
            const unsigned int consumerTime = std::min(producerTime + HEARTBEAT_CONSUMER_MARGIN, 0xFFFFu);
            CCANopenBus* bus = getBus();
            if (bus != nullptr && bus->listener(m_listener->getCanId()) == m_listener.get())
                bus->removeListener(*m_listener);
            m_listener.reset(new CHeartbeatConsumer(this, static_cast<unsigned short>(consumerTime),
                                                    static_cast<unsigned short>(producerTime)));
            // Unlike replaceNodeStateListener, this files the new consumer whenever there is a
            // bus, even if the old listener was not on it.
            if (bus != nullptr)
                bus->addListener(*m_listener);
        }
    } else if (result == -ZUB_ERR_SDO_NO_OBJECT) {
        // A node without object 1017h is no failure: the result becomes 0 and the present listener
        // stays. Other read errors go back to the caller.
        PARLO_LOG(StackDiag::LEVEL_INFO, "OD_H1017_PRODUCER_HB_TIME does not exist - no heartbeat support");
        result = 0;
    }
    return result;
}

} // namespace Zub
