// Stack events: what the CANopen stack reports to the layer above it, and how
// listeners move the handling of a received frame onto the "CAN Event" thread.
#pragma once

#include "parlo/common/CANMsg.h"

#include <cstdint>

namespace Zub {

enum eStackEventType : unsigned char {
    STACK_EVENT_ASYNC = 0,
    STACK_EVENT_NMT = 1,
    STACK_EVENT_DLL = 2,
    STACK_EVENT_CAL = 3,
    STACK_EVENT_ERR = 4,
    STACK_EVENT_EMCY = 5,
    STACK_EVENT_GUARD = 6,
};

// Data2 of an NMT event: the node's communication state. The stack reports
// boot-ups only (Zub::CCANopenBus::notifyBootup).
constexpr std::uint32_t NMT_EVENT_INITIALISING = 0;

class IAsyncEventHandler;

struct CStackEventData
{
    CStackEventData() : Handler(nullptr) {}

    // Only asynchronous CAN messages use the handler; the two data words
    // share its storage.
    union
    {
        struct
        {
            std::uint32_t Data1;
            std::uint32_t Data2;
        };
        IAsyncEventHandler* Handler;
    };
    CCANMsg Msg;
    std::uint8_t EventType = STACK_EVENT_ASYNC;
};

// Handles frames a listener posted with processRxCANMsgAsynchronously; runs
// on the "CAN Event" thread.
class IAsyncEventHandler
{
public:
    virtual ~IAsyncEventHandler() = default;
    virtual void handleAsyncEvent(const CStackEventData& event) = 0;
};

// The bus's one receiver of stack events; runs on the "CAN Event" thread.
class IStackEventListener
{
public:
    virtual void handleStackEvent(const CStackEventData& event) = 0;

protected:
    // Not deleted through this interface.
    ~IStackEventListener() = default;
};

} // namespace Zub
