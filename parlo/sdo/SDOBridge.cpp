/*
 * Rewrites the CAN ids of SDO frames and passes them on from one bus to the other. Both buses must
 * be set before connect(), which works out the four ids and installs the receive callbacks. A
 * request then opens the response window, and an answer is let through while it is open.
 */
#include "parlo/sdo/SDOBridge.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/CANMsg.h"
#include "zub/PollingTimer.h"

#include <mutex>

namespace Zub {

class CSDOBridgePrivate
{
public:
    CCANopenBus* serverBus = nullptr;
    unsigned int serverTxId = 0;
    unsigned int clientSideTxId = 0;
    CCANopenBus* clientBus = nullptr;
    unsigned int clientSideRxId = 0;
    unsigned int serverRxId = 0;
    // The two callbacks run on the dispatch threads of two buses.
    std::mutex mutex;
    CPollingTimer responseWindow;
    bool connected = false;
};

CSDOBridge::CSDOBridge()
    : d(std::make_unique<CSDOBridgePrivate>())
{
}

CSDOBridge::~CSDOBridge()
{
    disconnect();
}

void CSDOBridge::setClientBus(CCANopenBus* bus)
{
    d->clientBus = bus;
}

void CSDOBridge::setServerBus(CCANopenBus* bus)
{
    d->serverBus = bus;
}

void CSDOBridge::connect(unsigned char serverNode, unsigned char clientSideNode)
{
    if (serverNode == INVALID_NODE_ID || clientSideNode == INVALID_NODE_ID) {
        disconnect();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // With server node 5 and client-side node 20, a request on 614h leaves as 605h, and the
        // answer on 585h goes back as 594h.
        d->serverTxId = 0x580u + serverNode;
        d->clientSideTxId = 0x580u + clientSideNode;
        d->clientSideRxId = 0x600u + clientSideNode;
        d->serverRxId = 0x600u + serverNode;
        d->responseWindow = CPollingTimer();
        d->connected = true;
    }
    if (d->clientBus != nullptr)
        d->clientBus->setCANRxCallback(CCANopenBus::MsgCallback(this, &CSDOBridge::clientSdoReceived));
    if (d->serverBus != nullptr)
        d->serverBus->setCANRxCallback(CCANopenBus::MsgCallback(this, &CSDOBridge::serverSdoReceived));
}

void CSDOBridge::disconnect()
{
    // A callback that has not yet passed its check when the flag below is cleared drops its frame.
    if (d->clientBus != nullptr)
        d->clientBus->setCANRxCallback(CCANopenBus::MsgCallback());
    if (d->serverBus != nullptr)
        d->serverBus->setCANRxCallback(CCANopenBus::MsgCallback());
    std::lock_guard<std::mutex> lock(d->mutex);
    d->connected = false;
}

void CSDOBridge::clientSdoReceived(const CCANMsg& frame)
{
    CCANMsg forward(frame);
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (!d->connected || frame.getID() != d->clientSideRxId || d->serverBus == nullptr)
            return;
        forward.setID(d->serverRxId);
        // Restarted by each request, so a long segmented transfer goes on as long as the client
        // keeps asking.
        d->responseWindow = CPollingTimer(RESPONSE_WINDOW_MS);
    }
    // Written after the lock is released, so the other bus's callback is not held up while this
    // write waits.
    d->serverBus->writeMsg(forward);
}

void CSDOBridge::serverSdoReceived(const CCANMsg& frame)
{
    CCANMsg forward(frame);
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (!d->connected || frame.getID() != d->serverTxId || d->clientBus == nullptr
            || d->responseWindow.isExpired())
            return;
        forward.setID(d->clientSideTxId);
    }
    d->clientBus->writeMsg(forward);
}

unsigned int CSDOBridge::clientToServerTxCanID() const
{
    return d->clientSideRxId;
}

} // namespace Zub
