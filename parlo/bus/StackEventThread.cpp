/*
 * Takes one event at a time from the shared queue through the bus's private part and routes it:
 * asynchronous events go to the handler they carry, the other known types to the bus itself. Each
 * successful beginDelivery is paired with one endDelivery, made once deliver has been left. The
 * bus is held by plain pointer, so it must outlive the running thread.
 */
#include "parlo/bus/StackEventThread.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/bus/CANopenBus_p.h"
#include "parlo/common/StackDiag.h"

namespace Zub {

namespace {
constexpr int kEventThreadPriority = 6;
constexpr unsigned int kEventTakeWaitMs = 90;

const char* const kDeliveryTexts[] = {
    nullptr,
    "STACK_EVENT_NMT Data1 %d Data2 %d",
    "STACK_EVENT_DLL Data1 %d Data2 %d",
    "STACK_EVENT_CAL Data1 %d Data2 %d",
    "STACK_EVENT_ERR Data1 %d Data2 %d",
    "STACK_EVENT_EMCY Data1 %d Data2 %d",
    "STACK_EVENT_GUARD Data1 %d Data2 %d",
};
} // namespace

CStackEventThread::CStackEventThread(CCANopenBus* bus, std::shared_ptr<CBoundedQueue<CStackEventData>> queue)
    : CThread("CAN Event", kEventThreadPriority)
    , m_queue(std::move(queue))
    , m_bus(bus)
{
}

CStackEventThread::~CStackEventThread() = default;

void CStackEventThread::run()
{
    PARLO_TRACE_IF(StackDiag::TRACE_THREADS, "THREAD StackEvent running");
    CStackEventData event;
    while (isActive()) {
        // On false there is nothing to deliver and no delivery to end; going round also looks at
        // isActive() again.
        if (!m_bus->d->beginDelivery(*m_queue, *this, event, kEventTakeWaitMs))
            continue;
        // Ended also when a handler throws, or a purge would wait for ever.
        struct CDeliveryEnd {
            CCANopenBusPrivate& bus;
            ~CDeliveryEnd() { bus.endDelivery(); }
        } end{*m_bus->d};
        deliver(event);
    }
    PARLO_TRACE_IF(StackDiag::TRACE_THREADS, "THREAD StackEvent finishing");
}

void CStackEventThread::deliver(const CStackEventData& event)
{
    // Tested before the data words are read, because Handler shares their storage and they hold no
    // numbers in this kind of event.
    if (event.EventType == STACK_EVENT_ASYNC) {
        if (event.Handler != nullptr)
            event.Handler->handleAsyncEvent(event);
        return;
    }
    // Guards the table index below: a new event type needs both a text and a higher bound here.
    if (event.EventType > STACK_EVENT_GUARD) {
        PARLO_LOG(StackDiag::LEVEL_ERROR, "Unknown stack event %d", static_cast<int>(event.EventType));
        return;
    }
    PARLO_LOG(StackDiag::LEVEL_INFO, kDeliveryTexts[event.EventType], static_cast<int>(event.Data1),
              static_cast<int>(event.Data2));
    m_bus->handleStackEvent(event);
}

} // namespace Zub
