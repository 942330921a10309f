/*
 * Maps CAN identifiers to listeners by direct array index and keeps the occupied identifiers in a
 * set beside the table. It stores bare pointers and deletes none, so a listener must be taken out
 * before it is destroyed. No lock is taken here; callers on several threads have to serialise
 * their calls. Controller filters are touched just when upkeep is enabled and the bus has a
 * controller.
 */
#include "parlo/bus/ListenerArchive.h"

#include "parlo/bus/CANListener.h"
#include "parlo/bus/CANopenBus.h"
#include "parlo/common/StackDiag.h"
#include "parlo/controller/CANController.h"

#include <algorithm>

namespace Zub {

CListenerArchive::CListenerArchive(CCANopenBus* bus) : m_bus(bus)
{
    // A null slot means no listener; the array has no initialiser of its own.
    std::fill(m_Listeners, m_Listeners + SLOT_COUNT, nullptr);
}

// Out of line to keep the diagnostics out of the header. An identifier such as 0x800 is reported
// and then looks like an empty slot to the caller.
CCANListener* CListenerArchive::badId() const
{
    PARLO_CHECK(false, "dwCanID < 0x800");
    return nullptr;
}

void CListenerArchive::addListener(CCANListener* listener)
{
    if (!PARLO_CHECK(listener != nullptr, "listener"))
        return;
    const unsigned int canId = listener->getCanId();
    if (!PARLO_CHECK(canId < SLOT_COUNT, "listener->getCanId() < 0x800"))
        return;
    // Reports a taken slot but does not stop: the new listener goes in, and the displaced one is
    // neither deleted nor returned.
    PARLO_CHECK(m_Listeners[canId] == nullptr, "0 == m_Listeners[listener->getCanId()]");
    m_Listeners[canId] = listener;
    m_ids.insert(canId);
}

// Returns what the slot held, null if it was empty, so the caller can dispose of it.
CCANListener* CListenerArchive::removeListener(unsigned int canId)
{
    if (!PARLO_CHECK(canId < SLOT_COUNT, "dwCanID < 0x800"))
        return nullptr;
    CCANListener* previous = m_Listeners[canId];
    m_Listeners[canId] = nullptr;
    m_ids.erase(canId);
    return previous;
}

bool CListenerArchive::removeListener(CCANListener* listener)
{
    if (!PARLO_CHECK(listener != nullptr, "listener"))
        return false;
    const unsigned int canId = listener->getCanId();
    if (!PARLO_CHECK(canId < SLOT_COUNT, "listener->getCanId() < 0x800"))
        return false;
    if (m_Listeners[canId] == nullptr)
        return false;
    m_Listeners[canId] = nullptr;
    m_ids.erase(canId);
    return true;
}

CCANListener* CListenerArchive::replaceListener(CCANListener* listener, unsigned int canId)
{
    if (!PARLO_CHECK(canId < SLOT_COUNT, "dwCanID < 0x800"))
        return nullptr;
    CCANListener* previous = m_Listeners[canId];
    // Asks the old listener for its identifier, so that object must still be alive here.
    if (previous != nullptr)
        removeCANRxFilter(previous->getCanId());
    m_Listeners[canId] = listener;
    return previous;
}

bool CListenerArchive::containsListener(const CCANListener* listener) const
{
    if (!PARLO_CHECK(listener != nullptr, "listener"))
        return false;
    const unsigned int canId = listener->getCanId();
    if (!PARLO_CHECK(canId < SLOT_COUNT, "listener->getCanId() < 0x800"))
        return false;
    return m_Listeners[canId] != nullptr;
}

// Forgets the listeners without telling the controller, whose filters stay as they were.
void CListenerArchive::clear()
{
    std::fill(m_Listeners, m_Listeners + SLOT_COUNT, nullptr);
    m_ids.clear();
}

void CListenerArchive::enableCANRxFilterSupport(bool enable)
{
    m_filterUpkeep = enable;
}

// Hands over the whole identifier set at once. Unlike removeCANRxFilter() it does not ask whether
// the bus is connected.
int CListenerArchive::setAllCANRxFilters()
{
    if (!m_filterUpkeep)
        return 0;
    ICANController* controller = m_bus ? m_bus->CANController() : nullptr;
    // Without a controller there is no filter to set.
    if (controller == nullptr)
        return 0;
    return controller->setRxFilters(m_ids);
}

int CListenerArchive::addCANRxFilter(unsigned int canId)
{
    ICANController* controller = m_bus ? m_bus->CANController() : nullptr;
    if (!m_filterUpkeep || controller == nullptr || !m_bus->isConnected())
        return 0;
    const int result = controller->addRxFilter(canId);
    if (result < 0)
        PARLO_REPORT_ERROR("Setting CAN controller RX filter returned error ", result);
    return result < 0 ? result : 0;
}

int CListenerArchive::removeCANRxFilter(unsigned int canId)
{
    ICANController* controller = m_bus ? m_bus->CANController() : nullptr;
    if (!m_filterUpkeep || controller == nullptr || !m_bus->isConnected())
        return 0;
    const int result = controller->removeRxFilter(canId);
    if (result < 0)
        PARLO_REPORT_ERROR("Removing CAN controller RX filter returned error ", result);
    // Positive results are folded into 0: 3 becomes 0, while -7 is reported and returned as -7.
    return result < 0 ? result : 0;
}

} // namespace Zub
