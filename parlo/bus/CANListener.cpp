/*
 * Holds a listener's identifier, type and bus pointer, and asks the bus to file the listener anew
 * when its identifier changes.
 */
#include "parlo/bus/CANListener.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/StackDiag.h"

namespace Zub {

CCANListener::CCANListener(unsigned int canId, eListenerTypes type) : m_CanID(canId), m_type(type)
{
    PARLO_CHECK(canId <= 0x7FF, "m_CanID <= 0x7FF");
}

CCANListener::CCANListener(eListenerTypes type) : m_CanID(0), m_type(type)
{
}

// Takes over the bus pointer but files nothing: the copy has no slot until someone adds it.
CCANListener::CCANListener(const CCANListener& other)
    : m_CanID(other.m_CanID), m_type(other.m_type), m_bus(other.getBus())
{
}

CCANListener& CCANListener::operator=(const CCANListener& other)
{
    m_CanID = other.m_CanID;
    m_type = other.m_type;
    m_bus.store(other.getBus(), std::memory_order_release);
    return *this;
}

CCANListener::~CCANListener() = default;

void CCANListener::setBus(CCANopenBus* bus)
{
    m_bus.store(bus, std::memory_order_release);
}

void CCANListener::setCanId(unsigned int canId)
{
    if (canId == m_CanID)
        return;
    // Asked while m_CanID still names the old slot. The old identifier is kept as well, because
    // the bus must empty that slot after the change.
    const bool registered = isRegisteredOnBus();
    const unsigned int oldId = m_CanID;
    m_CanID = canId;
    if (registered)
        getBus()->changeListenerCanId(this, oldId);
}

bool CCANListener::isRegisteredOnBus() const
{
    CCANopenBus* bus = getBus();
    return bus != nullptr && bus->isListenerRegistered(this);
}

} // namespace Zub
