// Forwards the SDO traffic of one node between two buses: requests that a
// client on the client bus sends to a node id there go to the real node on
// the server bus, and that node's answers come back under the client-side
// id while the response window of the last request is open.
#pragma once

#include "parlo/parlo_export.h"

#include <memory>

namespace Zub {

class CCANMsg;
class CCANopenBus;
class CSDOBridgePrivate;

class PARLO_EXPORT CSDOBridge
{
public:
    static constexpr unsigned char INVALID_NODE_ID = 255;
    static constexpr unsigned int RESPONSE_WINDOW_MS = 1000;

    CSDOBridge();
    // Clears the receive callbacks it installed.
    ~CSDOBridge();
    CSDOBridge(const CSDOBridge&) = delete;
    CSDOBridge& operator=(const CSDOBridge&) = delete;

    void setClientBus(CCANopenBus* bus);
    void setServerBus(CCANopenBus* bus);
    // Node serverNode on the server bus answers for clientSideNode on the
    // client bus. Either id 255: both callbacks are cleared.
    void connect(unsigned char serverNode, unsigned char clientSideNode);
    void disconnect();

    void clientSdoReceived(const CCANMsg& frame);
    void serverSdoReceived(const CCANMsg& frame);
    unsigned int clientToServerTxCanID() const;

private:
    std::unique_ptr<CSDOBridgePrivate> d;
};

} // namespace Zub
