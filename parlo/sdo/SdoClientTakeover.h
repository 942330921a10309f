// Files a short-lived SDO client under a node's answer identifier for one
// scope and puts the listener it displaced back afterwards. A displaced SDO
// client is held off meanwhile (and a transfer it runs finishes first), so
// its answers are never taken by the stand-in.
#pragma once

namespace Zub {

class CCANListener;
class CCANopenBus;
class CSDOClient;

class CSdoClientTakeover
{
public:
    CSdoClientTakeover(CCANopenBus& bus, CSDOClient& client);
    ~CSdoClientTakeover();
    CSdoClientTakeover(const CSdoClientTakeover&) = delete;
    CSdoClientTakeover& operator=(const CSdoClientTakeover&) = delete;

    CCANListener* displaced() const { return m_displaced; }

private:
    CCANopenBus& m_bus;
    CSDOClient& m_client;
    CSDOClient* m_heldClient = nullptr;
    CCANListener* m_displaced = nullptr;
};

} // namespace Zub
