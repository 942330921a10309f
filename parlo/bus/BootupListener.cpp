/*
 * Swaps one listener into the archive slots of nodes 1 to 126 and remembers what each slot held,
 * so that the slots can be given back afterwards. In between, a frame's identifier yields the node
 * id to record and the slot to forward to.
 */
#include "parlo/bus/BootupListener.h"

#include "parlo/bus/ListenerArchive.h"
#include "parlo/bus/NodeIdList.h"
#include "parlo/common/CANMsg.h"

#include <algorithm>

namespace Zub {

CBootupListener::CBootupListener(CListenerArchive* archive, INodeIdList* detected)
    : CCANListener(COBID_BOOTUP, NODE_STATE)
    , m_detected(detected)
    , m_archive(archive)
{
    std::fill(m_displaced, m_displaced + kNodeSlots, nullptr);
}

CBootupListener::~CBootupListener() = default;

void CBootupListener::registerListeners()
{
    // A second takeover would save this object as its own displaced listener, and processRxMsg()
    // would then call itself without end.
    if (m_listening || m_archive == nullptr)
        return;
    m_listening = true;
    // Node 127 (77Fh) is left alone.
    for (unsigned int node = 1; node <= 126; ++node)
        m_displaced[node] = m_archive->replaceListener(this, COBID_BOOTUP + node);
}

void CBootupListener::removeListeners()
{
    if (!m_listening || m_archive == nullptr)
        return;
    for (unsigned int node = 1; node <= 126; ++node) {
        m_archive->replaceListener(m_displaced[node], COBID_BOOTUP + node);
        m_displaced[node] = nullptr;
    }
    m_listening = false;
}

void CBootupListener::processRxMsg(const CCANMsg& msg)
{
    const unsigned int id = msg.getID();
    // Only the identifiers taken over carry boot-up messages for us.
    if (id <= COBID_BOOTUP || id >= COBID_BOOTUP + kNodeSlots)
        return;
    // 705h gives node 5; the check above keeps the index within 1 to 126.
    const unsigned int node = id - COBID_BOOTUP;
    if (m_detected != nullptr)
        m_detected->addId(static_cast<unsigned char>(node));
    if (m_displaced[node] != nullptr)
        m_displaced[node]->processRxMsg(msg);
}

} // namespace Zub
