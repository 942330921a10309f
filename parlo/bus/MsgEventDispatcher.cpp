/*
 * Hooks itself into a bus when constructed and passes each frame on to the connected receivers, on
 * the very thread that made the callback.
 */
#include "parlo/bus/MsgEventDispatcher.h"

#include "parlo/bus/CANopenBus.h"

namespace Zub {

CMsgEventDispatcher::CMsgEventDispatcher(CCANopenBus* bus)
{
    // Without a bus, signals fire just through direct notify calls.
    if (bus == nullptr)
        return;
    bus->setCANRxCallback(CCANopenBus::MsgCallback(this, &CMsgEventDispatcher::notifyRxMsg));
    bus->setCANTxCallback(CCANopenBus::MsgCallback(this, &CMsgEventDispatcher::notifyTxMsg));
}

CMsgEventDispatcher::~CMsgEventDispatcher() = default;

void CMsgEventDispatcher::notifyRxMsg(const CCANMsg& msg)
{
    rxMsgSignal.emit(msg);
}

void CMsgEventDispatcher::notifyTxMsg(const CCANMsg& msg)
{
    txMsgSignal.emit(msg);
}

} // namespace Zub
