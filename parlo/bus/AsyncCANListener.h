// A listener that moves the handling of its frames from "CAN Dispatch" to
// "CAN Event". Its queued frames hold a raw pointer to it, so it never leaves
// a bus with frames still queued there or with "CAN Event" inside it.
#pragma once

#include "parlo/bus/CANListener.h"
#include "parlo/bus/StackEvent.h"

namespace Zub {

class PARLO_EXPORT CAsyncCANListener : public CCANListener, public IAsyncEventHandler
{
public:
    CAsyncCANListener(unsigned int canId, eListenerTypes type);
    explicit CAsyncCANListener(eListenerTypes type);
    // Leaves its bus as leaveBus() does; a derived class calls leaveBus()
    // first in its own destructor, as "CAN Event" calls its overrides.
    ~CAsyncCANListener() override;

    // On "CAN Dispatch": queues the frame for "CAN Event".
    void processRxMsg(const CCANMsg& msg) override;
    // Leaving a bus (to none or another) drops the frames still queued there
    // for this listener and waits until "CAN Event" is no longer inside it.
    void setBus(CCANopenBus* bus) override;

    // Off the bus it is filed on, with its queued frames dropped.
    void leaveBus();
};

} // namespace Zub
