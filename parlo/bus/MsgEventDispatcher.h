// Turns a bus's receive and transmit callbacks into two signals that any
// number of receivers connect to (CAN tracing).
#pragma once

#include "parlo/parlo_export.h"
#include "zub/Sigslot.h"

namespace Zub {

class CCANMsg;
class CCANopenBus;

class PARLO_EXPORT CMsgEventDispatcher
{
public:
    // Replaces the bus's two callbacks. Keep the dispatcher alive until the
    // bus is closed or its callbacks are replaced.
    explicit CMsgEventDispatcher(CCANopenBus* bus);
    ~CMsgEventDispatcher();

    void notifyRxMsg(const CCANMsg& msg);
    void notifyTxMsg(const CCANMsg& msg);

    sigslot::signal1<const CCANMsg&, sigslot::single_threaded> rxMsgSignal;
    sigslot::signal1<const CCANMsg&, sigslot::single_threaded> txMsgSignal;
};

} // namespace Zub
