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

CCANListener::~CCANListener() = default;

void CCANListener::setBus(CCANopenBus* bus)
{
    m_bus = bus;
}

void CCANListener::setCanId(unsigned int canId)
{
    if (canId == m_CanID)
        return;
    const bool registered = isRegisteredOnBus();
    const unsigned int oldId = m_CanID;
    m_CanID = canId;
    if (registered)
        m_bus->changeListenerCanId(this, oldId);
}

bool CCANListener::isRegisteredOnBus() const
{
    return m_bus != nullptr && m_bus->isListenerRegistered(this);
}

} // namespace Zub
