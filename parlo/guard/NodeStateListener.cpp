/*
 * Receives the state messages of a remote node and keeps two states: the reported one under the
 * node's data-access mutex and the expected one as an atomic. A boot-up message also resets the
 * expected state and informs the node. Writing the configuration goes through writeEntries, which
 * the supervising subclasses reuse with their own values.
 */
#include "parlo/guard/NodeStateListener.h"

#include "parlo/common/CANMsg.h"
#include "parlo/common/StackDiag.h"
#include "parlo/device/NmtState.h"
#include "parlo/device/RemoteNode.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "zub/Guard.h"

namespace Zub {

// The identifier is 700h plus the node id, so node 5 is heard on 705h.
CNodeStateListener::CNodeStateListener(CRemoteNode* node)
    : CCANListener(COBID_NODE_STATE_BASE + (node != nullptr ? node->getNodeId() : 0),
                   CCANListener::eListenerTypes(2))
    , m_node(node)
{
}

CNodeStateListener::~CNodeStateListener() = default;

unsigned char CNodeStateListener::storeReceivedState(const CCANMsg& msg)
{
    // Bit 7 is the toggle bit of a guard answer: 85h becomes state 05h.
    const unsigned char state = msg[0] & 0x7F;
    {
        // The block ends the lock before handleBootup is called, so the node's handler runs
        // without the mutex.
        CGuard lock(m_node->dataAccessMutex());
        m_receivedState = state;
    }
    // A node that booted again is pre-operational, whatever was commanded
    // before, and runs with its default configuration: the bus is told.
    if (state == NMT_STATE_BOOTUP) {
        // Without this the plain form would go on returning the state commanded before the reboot.
        m_expectedState = NMT_STATE_PREOPERATIONAL;
        m_node->handleBootup();
    }
    return state;
}

void CNodeStateListener::processRxMsg(const CCANMsg& msg)
{
    if (msg.isRTR() || msg.getDataLen() < 1)
        return;
    const unsigned char state = storeReceivedState(msg);
    PARLO_TRACE_IF(StackDiag::TRACE_NMT, "RX nodestate %x", state);
}

// Returns what was commanded, or pre-operational after a boot-up; a state the node reports
// otherwise does not show here.
unsigned char CNodeStateListener::getNodeState()
{
    return m_expectedState;
}

void CNodeStateListener::setDesiredNodeState(unsigned char state)
{
    m_expectedState = state;
}

int CNodeStateListener::start()
{
    return 0;
}

void CNodeStateListener::setDefaultCOBID()
{
    setCanId(COBID_NODE_STATE_BASE + m_node->getNodeId());
}

int CNodeStateListener::writeEntries(ICfgWriter* writer, bool& changed, const CCfgValue (&values)[3])
{
    if (writer == nullptr)
        return -22;
    for (const CCfgValue& v : values) {
        // Low byte first, as CANopen transmits: 1000 (03E8h) becomes E8h, 03h. An entry of size 1
        // needs the low byte alone.
        unsigned char raw[2] = {static_cast<unsigned char>(v.value), static_cast<unsigned char>(v.value >> 8)};
        CRemoteObjDicEntry entry(raw, v.size, v.index, 0);
        // The first failure ends the loop; entries already written stay written.
        const int result = writer->writeCfgEntryToDevice(entry, changed, true);
        if (result != 0)
            return result;
    }
    return 0;
}

int CNodeStateListener::writeCfgToDev(ICfgWriter* writer, bool& changed)
{
    // Zero in all three entries leaves the node with neither heartbeat nor node guarding.
    const CCfgValue values[3] = {{0x1017, 2, 0}, {0x100C, 2, 0}, {0x100D, 1, 0}};
    return writeEntries(writer, changed, values);
}

} // namespace Zub
