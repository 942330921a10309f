/*
 * Swaps a listener in for one scope and undoes the steps in reverse: the old client's transfers
 * are locked before the exchange and unlocked only once it is filed again.
 */
#include "parlo/sdo/SdoClientTakeover.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/sdo/SDOClient.h"

namespace Zub {

CSdoClientTakeover::CSdoClientTakeover(CCANopenBus& bus, CSDOClient& client)
    : m_bus(bus), m_client(client)
{
    if (CCANListener* filed = bus.listener(client.getCanId())) {
        // A listener that is no SDO client gives null here and is displaced without a lock.
        m_heldClient = dynamic_cast<CSDOClient*>(filed);
        if (m_heldClient == &client)
            m_heldClient = nullptr;
        if (m_heldClient != nullptr)
            m_heldClient->lockTransfers();
    }
    m_displaced = bus.addListener(client);
    if (m_displaced == &client)
        m_displaced = nullptr;
}

CSdoClientTakeover::~CSdoClientTakeover()
{
    if (m_displaced != nullptr)
        m_bus.addListener(*m_displaced);
    else
        m_bus.removeListener(m_client);
    if (m_heldClient != nullptr)
        m_heldClient->unlockTransfers();
}

} // namespace Zub
