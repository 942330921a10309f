#include "parlo/bus/AsyncCANListener.h"

#include "parlo/bus/CANopenBus.h"

namespace Zub {

CAsyncCANListener::CAsyncCANListener(unsigned int canId, eListenerTypes type) : CCANListener(canId, type)
{
}

CAsyncCANListener::CAsyncCANListener(eListenerTypes type) : CCANListener(type)
{
}

CAsyncCANListener::~CAsyncCANListener()
{
    leaveBus();
}

void CAsyncCANListener::processRxMsg(const CCANMsg& msg)
{
    if (CCANopenBus* bus = getBus())
        bus->processRxCANMsgAsynchronously(this, msg);
}

void CAsyncCANListener::setBus(CCANopenBus* bus)
{
    CCANopenBus* previous = getBus();
    CCANListener::setBus(bus);
    if (previous != nullptr && previous != bus)
        previous->removeAsyncEvents(this);
}

void CAsyncCANListener::leaveBus()
{
    CCANopenBus* bus = getBus();
    if (bus == nullptr)
        return;
    // Off the archive first, so that "CAN Dispatch" queues nothing more;
    // the bus then hands the listener back through setBus(nullptr).
    if (bus->isListenerRegistered(this))
        bus->removeListener(*this);
    else
        setBus(nullptr);
}

} // namespace Zub
