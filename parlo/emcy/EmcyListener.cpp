/*
 * Stores each emergency frame under the node's data-access lock, then passes it to the device with
 * that lock released.
 */
#include "parlo/emcy/EmcyListener.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/StackDiag.h"
#include "parlo/device/RemoteDevice.h"

namespace Zub {

CEmcyListener::CEmcyListener(CRemoteDevice* device)
    : CAsyncCANListener(COBID_EMCY + (device != nullptr ? device->getNodeId() : 0u), EMCY)
    , m_device(device)
    , m_lastMsg(0u)
{
}

CEmcyListener::~CEmcyListener()
{
    // Done here because, once this destructor has ended, a frame would no longer reach this
    // class's handleAsyncEvent.
    leaveBus();
}

void CEmcyListener::handleAsyncEvent(const CStackEventData& event)
{
    if (!PARLO_CHECK(m_device != nullptr, "m_pRemoteDevice"))
        return;
    m_device->lockDataAccess();
    m_lastMsg = event.Msg;
    m_device->unlockDataAccess();
    // A local copy, so the device handles this frame even if m_lastMsg changes meanwhile.
    const CEmcyMsg msg(event.Msg);
    m_device->handleEmcy(msg);
}

unsigned short CEmcyListener::getLastErrCode()
{
    // Without a device there is no lock to take.
    if (m_device == nullptr)
        return m_lastMsg.emergencyErrorCode();
    m_device->lockDataAccess();
    const unsigned short code = m_lastMsg.emergencyErrorCode();
    m_device->unlockDataAccess();
    return code;
}

void CEmcyListener::setDefaultCOBID()
{
    if (m_device != nullptr)
        setCanId(COBID_EMCY + m_device->getNodeId());
}

} // namespace Zub
