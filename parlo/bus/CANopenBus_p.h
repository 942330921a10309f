// State of a CCANopenBus, shared with its two threads. Members are declared
// in the order they may be destroyed: the threads go before what they use.
#pragma once

#include "parlo/bus/BootupListener.h"
#include "parlo/bus/CANopenBus.h"
#include "parlo/bus/ListenerArchive.h"
#include "parlo/bus/NodeIdList.h"
#include "zub/BoundedQueue.h"
#include "zub/Mutex.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Zub {

class CDispatchThread;
class CStackEventThread;
class CThread;

typedef CBoundedQueue<CStackEventData> CStackEventQueue;

class CCANopenBusPrivate
{
public:
    explicit CCANopenBusPrivate(CCANopenBus* bus);
    ~CCANopenBusPrivate();

    // "CAN Event": takes the next event of queue and marks it as being
    // delivered; false when none came within waitMs or the thread was asked
    // to stop.
    bool beginDelivery(CStackEventQueue& queue, const CThread& thread, CStackEventData& event,
                       unsigned int waitMs);
    void endDelivery();
    // Waits for the retired threads to end and deletes what they used.
    void collectRetired();
    // Whether the calling thread holds a lock under which the bus runs
    // outside code: the bus mutex (frame listeners on "CAN Dispatch", or a
    // thread that took busMutex()), or a frame callback's lock (the receive
    // callback on "CAN Dispatch", the send callback on the writing thread).
    // Such a thread must not wait for the bus's threads: they may need that
    // lock, or "CAN Dispatch" itself.
    bool holdsALockAroundOutsideCode() const;

    // Before the threads so the threads go first.
    mutable CMutex mutex;
    CListenerArchive archive;
    CNodeIdListBitfield detected;
    CBootupListener bootup;
    CStackEventQueue appQueue{1024};

    // Touched by the owner's thread only (connect, close, destruction).
    std::unique_ptr<CStackEventThread> eventThread;
    std::unique_ptr<CDispatchThread> dispatchThread;
    bool controllerSetByUser = false;
    // Threads of a connection closed from one of them: stopped, ending on
    // their own, collected at the next connect or at destruction, and the
    // default controller to delete then.
    std::unique_ptr<CStackEventThread> retiredEventThread;
    std::unique_ptr<CDispatchThread> retiredDispatchThread;
    std::unique_ptr<ICANController> retiredController;

    // "CAN Event" takes each event and marks what it delivers under this
    // lock, so a handler that goes can purge its events and wait for a
    // delivery to it in progress. Taken before the event queue's own lock.
    std::mutex deliveryMutex;
    std::condition_variable deliveryDone;
    const IAsyncEventHandler* delivering = nullptr;
    // A stack event is on its way to the stack-event listener.
    bool deliveringToListener = false;
    std::uint64_t deliveringThread = 0;

    // The event thread's queue as posters see it; posters on any thread copy
    // the pointer under the lock, so a closing bus never frees a queue that a
    // post is still using.
    std::mutex eventQueueMutex;
    std::shared_ptr<CStackEventQueue> eventQueue;

    // Read by the dispatch thread and by writers on any thread.
    std::atomic<ICANController*> controller{nullptr};
    std::atomic<bool> connected{false};
    // A bit-rate change closed the connection and has not opened it again.
    std::atomic<bool> bitRateChangePending{false};
    std::atomic<int> lastWriteResult{0};
    std::atomic<std::uint64_t> lastRxTime{0};
    std::atomic<IStackEventListener*> stackEventListener{nullptr};
    std::atomic<IDeviceEventListener*> deviceEventListener{nullptr};
    std::atomic<unsigned int> sdoTimeoutDefault{200};
    std::atomic<unsigned int> sdoTimeoutPreop{100};
    bool rxEnabled = true; // under mutex
    bool bootupReporting = false; // under mutex

    // Each callback is called under its own lock, so a setter returns only
    // after a call of the callback it replaces has ended (its object may go
    // next). Recursive for a callback that writes on this bus or sets itself.
    // Whether a callback is set, so a frame with none costs no lock; written
    // under the callback's lock.
    CMutex rxCallbackMutex;
    CCANopenBus::MsgCallback rxCallback;
    std::atomic<bool> hasRxCallback{false};
    CMutex txCallbackMutex;
    CCANopenBus::MsgCallback txCallback;
    std::atomic<bool> hasTxCallback{false};
};

} // namespace Zub
