/*
 * Joins a CAN controller to protocol listeners, stack-event handlers and user callbacks. Received
 * frames enter through notifyRecvMsg(), reach the listener filed under their identifier with the
 * bus mutex held, and then go to the receive callback. Events share the path through
 * notifyStackEvent(), into the queue of the running connection or into the application queue.
 * openNetwork() creates that queue and both threads; close() takes them down and parks in the
 * private object whatever the calling thread still runs on. Delivery marks shared with the event
 * thread let handlers be taken off while events flow.
 */
#include "parlo/bus/CANopenBus.h"

#include "parlo/bus/CANListener.h"
#include "parlo/bus/CANopenBus_p.h"
#include "parlo/bus/DeviceEventListener.h"
#include "parlo/bus/DispatchThread.h"
#include "parlo/bus/StackEventThread.h"
#include "parlo/common/StackDiag.h"
#include "parlo/controller/CANController.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/emcy/EmcyMsg.h"
#include "zub/ErrorCodes.h"
#include "zub/Guard.h"
#include "zub/PollingTimer.h"
#include "zub/Thread.h"

#include <string>
#include <vector>

namespace Zub {

namespace {
// Bounds how long a full event queue can hold up the posting thread, which may own the bus mutex,
// before the event is given up.
constexpr unsigned int kEventPostWaitMs = 10;
// Granted to each thread separately; overrunning it adds a log entry but does not end the wait.
constexpr unsigned int kCloseGraceMs = 150;

// Indexed by EventType in notifyStackEvent(), so the order must follow the event type values.
// Data1 and Data2 are passed to each text in that order.
const char* const kPostTexts[] = {
    nullptr,
    "notifyStackEvent() called - EventType: NMT, Data1: %x, Data2: %x",
    "notifyStackEvent() called - EventType: DLL, DevErrCode: %x",
    "notifyStackEvent() called - EventType: CAL, Data1: %x, Data2: %x",
    "notifyStackEvent() called - EventType: ERR, ErrCode: %x",
    "notifyStackEvent() called - EventType: EMCY, NodeId: %x, EmcyErrCode: %x",
    "notifyStackEvent() called - EventType: GUARD, NodeId: %x, GuardEventId: %x",
};

// Waits for a stopped thread; one that overruns the grace period is logged
// and still waited for, as the thread object must outlive its body.
void finishThread(CThread& thread, unsigned int graceMs, const char* name)
{
    if (thread.waitForCompletion(graceMs))
        return;
    PARLO_LOG(StackDiag::LEVEL_ERROR, "THREAD %s did not end within %u ms", name, graceMs);
    while (!thread.waitForCompletion(1000)) {
    }
}
} // namespace

// The boot-up listener just stores the two addresses here; it touches the archive first in
// registerListeners().
CCANopenBusPrivate::CCANopenBusPrivate(CCANopenBus* bus) : archive(bus), bootup(&archive, &detected)
{
}

CCANopenBusPrivate::~CCANopenBusPrivate() = default;

// Takes one event and marks who receives it. A true result must be followed by endDelivery(),
// since removeAsyncEvents() and setStackEventListener() wait on these marks. False means that
// nothing came in time, the thread was stopped, or the event was purged between the wait and the
// lock.
bool CCANopenBusPrivate::beginDelivery(CStackEventQueue& queue, const CThread& thread, CStackEventData& event,
                                       unsigned int waitMs)
{
    if (!queue.waitForItem(waitMs))
        return false;
    // Taken under the delivery lock: a handler that purges its events either
    // finds this one still queued or sees it marked as being delivered.
    std::lock_guard<std::mutex> lock(deliveryMutex);
    if (!thread.isActive() || !queue.take(event, 0))
        return false;
    // An asynchronous event marks its handler, any other the stack-event listener, so a remover
    // waits just for the delivery that concerns it.
    delivering = event.EventType == STACK_EVENT_ASYNC ? event.Handler : nullptr;
    deliveringToListener = event.EventType != STACK_EVENT_ASYNC;
    // Lets a handler that removes itself from inside its own delivery be recognised and not wait
    // for itself.
    deliveringThread = CThread::currentThreadId();
    return true;
}

void CCANopenBusPrivate::endDelivery()
{
    std::lock_guard<std::mutex> lock(deliveryMutex);
    delivering = nullptr;
    deliveringToListener = false;
    deliveringThread = 0;
    // Wakes all waiters, as several threads may wait here with different conditions.
    deliveryDone.notify_all();
}

void CCANopenBusPrivate::collectRetired()
{
    // A retired thread that reconnects the bus cannot wait for itself; it
    // stays retired until a later call collects it.
    const std::uint64_t me = CThread::currentThreadId();
    const bool onRetired = (retiredDispatchThread && retiredDispatchThread->getId() == me) ||
                           (retiredEventThread && retiredEventThread->getId() == me);
    if (onRetired)
        return;
    if (retiredDispatchThread) {
        finishThread(*retiredDispatchThread, kCloseGraceMs, "Dispatch");
        retiredDispatchThread.reset();
    }
    if (retiredEventThread) {
        finishThread(*retiredEventThread, kCloseGraceMs, "StackEvent");
        retiredEventThread.reset();
    }
    // Comes last: both retired threads could still use this controller until they ended.
    retiredController.reset();
}

// Frame listeners run under the first mutex and the two callbacks under their own, so this tells
// whether the caller may be inside one of them.
bool CCANopenBusPrivate::holdsALockAroundOutsideCode() const
{
    return mutex.isHeldByCurrentThread() || rxCallbackMutex.isHeldByCurrentThread() ||
           txCallbackMutex.isHeldByCurrentThread();
}

ICANBus::~ICANBus() = default;

CCANopenBus::CCANopenBus() : d(new CCANopenBusPrivate(this))
{
}

// close() may find the bus already closed by one of its own threads; collectRetired() then deals
// with the threads that such a call left behind.
CCANopenBus::~CCANopenBus()
{
    close();
    d->collectRetired();
    connected.disconnectAll();
    aboutToClose.disconnectAll();
    bitRateChanged.disconnectAll();
}

// Marks the controller as the user's: close() then closes it but neither forgets nor deletes it,
// and the next opening uses it again.
void CCANopenBus::setController(ICANController* controller)
{
    PARLO_CHECK(controller != nullptr, "pController");
    d->controller.store(controller, std::memory_order_release);
    d->controllerSetByUser = true;
}

ICANController* CCANopenBus::CANController() const
{
    return d->controller.load(std::memory_order_acquire);
}

int CCANopenBus::connectToNetwork(eBaudRate rate)
{
    return openNetwork(rate, true);
}

int CCANopenBus::closeForBitRateChange()
{
    // Read first, because close() clears the pending flag. A bus left closed by a failed reopening
    // still counts as having a connection.
    const bool connection = isConnected() || d->bitRateChangePending.load();
    const int result = close();
    d->bitRateChangePending = connection;
    return result;
}

int CCANopenBus::reconnectToNetwork(eBaudRate rate)
{
    // Read before openNetwork(), which clears the flag on success. A failed opening leaves it set,
    // so that a later attempt can continue the same connection.
    const bool sameConnection = d->bitRateChangePending.load();
    const int result = openNetwork(rate, !sameConnection);
    if (result == 0 && sameConnection)
        bitRateChanged.emit(rate);
    return result;
}

int CCANopenBus::openNetwork(eBaudRate rate, bool newConnection)
{
    if (isConnected())
        return -ZUB_ERR_EBUSY;
    // A connection closed from its own thread ends before the next begins.
    d->collectRetired();
    if (newConnection) {
        d->bitRateChangePending = false;
        setBootupReporting(false);
    }
    // A controller already set is the sole candidate: its error is returned and no default is
    // tried.
    if (ICANController* controller = CANController()) {
        const int result = controller->open(rate);
        if (result == -ZUB_ERR_EBUSY) {
            PARLO_LOG(StackDiag::LEVEL_ERROR, "m_pCANController->open() returned -ERR_BUSY");
            return result;
        }
        if (result != 0) {
            PARLO_LOG(StackDiag::LEVEL_ERROR, "m_pCANController->open() returned error %x",
                      static_cast<unsigned int>(result));
            return result;
        }
    } else {
        std::vector<std::string> names;
        ICANController::platformDefaultControllers(names);
        // No driver of the list present in this build: no hardware found.
        int result = -ZUB_ERR_CAN_HW_NOT_FOUND;
        ICANController* opened = nullptr;
        // The first candidate that opens wins. When all fail, the last error is returned: results
        // of -5 and then -7 give the caller -7.
        for (const std::string& name : names) {
            std::unique_ptr<ICANController> candidate(ICANController::createController(name));
            if (!candidate)
                continue;
            result = candidate->open(rate);
            if (result == 0) {
                // Ownership passes to the bus, which deletes or retires this controller in
                // close().
                opened = candidate.release();
                break;
            }
        }
        if (opened == nullptr)
            return result;
        d->controller.store(opened, std::memory_order_release);
        d->controllerSetByUser = false;
    }

    // A fresh queue for each connection, since a retired event thread or a thread in the middle of
    // posting may still hold the former one.
    auto queue = std::make_shared<CStackEventQueue>(1024);
    {
        std::lock_guard<std::mutex> lock(d->eventQueueMutex);
        d->eventQueue = queue;
    }
    d->eventThread.reset(new CStackEventThread(this, queue));
    d->dispatchThread.reset(new CDispatchThread(this));
    // Set before the threads start, so that a listener answering the very first frame is not
    // refused by writeMsg() as not connected.
    d->connected = true;
    d->bitRateChangePending = false;
    d->eventThread->start();
    d->dispatchThread->start();
    // Emitted with both threads started, so a slot can already exchange frames.
    connected.emit();
    return 0;
}

int CCANopenBus::close()
{
    // Cleared even when the bus is closed already: this call also ends a connection that a
    // bit-rate change left pending.
    d->bitRateChangePending = false;
    if (!isConnected())
        return 0;
    // Slots still find a working bus here, as threads, queue and controller are untouched so far.
    aboutToClose.emit();
    const std::uint64_t me = CThread::currentThreadId();
    const bool onDispatchThread = d->dispatchThread->getId() == me;
    const bool onEventThread = d->eventThread->getId() == me;
    // Both threads are told to stop before either is waited for, so that their endings overlap.
    d->dispatchThread->requestStop();
    d->eventThread->requestStop();
    if (onDispatchThread) {
        // Called from a frame listener or the receive callback: the thread
        // ends when the call returns, and it reads no further frame.
        d->retiredDispatchThread = std::move(d->dispatchThread);
    } else {
        finishThread(*d->dispatchThread, kCloseGraceMs, "Dispatch");
        d->dispatchThread.reset();
    }
    std::shared_ptr<CStackEventQueue> queue;
    {
        std::lock_guard<std::mutex> lock(d->eventQueueMutex);
        // From here on notifyStackEvent() finds no queue and drops new events. The dispatch
        // thread, whose listeners may post, has ended by now unless it is the caller.
        queue = std::move(d->eventQueue);
    }
    if (onDispatchThread || onEventThread) {
        // Called from a listener or a stack-event handler: "CAN Event" ends
        // after its delivery in progress; what it had not taken yet goes.
        {
            // Keeps beginDelivery() from taking an event while the queue is being emptied.
            std::lock_guard<std::mutex> lock(d->deliveryMutex);
            queue->removeIf([](const CStackEventData&) { return true; });
        }
        d->retiredEventThread = std::move(d->eventThread);
    } else {
        finishThread(*d->eventThread, kCloseGraceMs, "StackEvent");
        d->eventThread.reset();
    }
    d->connected = false;

    ICANController* controller = CANController();
    int result = 0;
    if (controller != nullptr) {
        // The dispatch thread has ended or, closing from it, reads no more.
        result = controller->close();
        if (result != 0)
            PARLO_LOG(StackDiag::LEVEL_ERROR, "m_pCANController->close() returned error %x",
                      static_cast<unsigned int>(result));
        if (!d->controllerSetByUser) {
            // A default controller is chosen again at the next connect; one
            // the retired threads may still touch goes when they have ended.
            d->controller.store(nullptr, std::memory_order_release);
            if (onDispatchThread || onEventThread)
                d->retiredController.reset(controller);
            else
                delete controller;
        }
    }
    // A controller error takes precedence: CLOSE_PENDING is returned only when the controller
    // closed with 0.
    if (result == 0 && (onDispatchThread || onEventThread))
        return CLOSE_PENDING;
    return result;
}

bool CCANopenBus::isConnected() const
{
    return d->connected.load(std::memory_order_acquire);
}

int CCANopenBus::writeMsg(const CCANMsg& msg)
{
    ICANController* controller = CANController();
    if (!isConnected() || controller == nullptr)
        return -ZUB_ERR_CAN_NOT_CONNECTED;
    const int result = controller->writeCANMessage(msg);
    noteWritten(&msg, result == 0 ? 1 : 0, result);
    return result;
}

int CCANopenBus::writeMsgs(const CCANMsg* msgs, unsigned int count, unsigned int& written,
                           const std::function<bool()>& giveUp)
{
    written = 0;
    ICANController* controller = CANController();
    if (!isConnected() || controller == nullptr)
        return -ZUB_ERR_CAN_NOT_CONNECTED;
    if (count == 0)
        return 0;
    const int result = controller->writeCANMessages(msgs, count, written, giveUp);
    noteWritten(msgs, written, result);
    return result;
}

void CCANopenBus::noteWritten(const CCANMsg* msgs, unsigned int written, int result)
{
    // One report per run of identical results, even with several writers.
    // A result like the last one changes nothing: no exchange, which would
    // cost every frame of a run of successes a locked instruction.
    int previous = d->lastWriteResult.load(std::memory_order_relaxed);
    // The exchange settles which of several writers reports. If two writers get -5 after a 0, the
    // first exchange yields 0 and reports, the second yields -5 and stays silent. A success stores
    // 0 again, so the next failure is reported anew.
    if (previous != result)
        previous = d->lastWriteResult.exchange(result, std::memory_order_relaxed);
    if (result != 0) {
        PARLO_LOG(StackDiag::LEVEL_TRACE, "m_pCANController->writeMsg(rMsg) returned %d", result);
        if (result != previous) {
            PARLO_LOG(StackDiag::LEVEL_ERROR, "m_pCANController->writeMsg(rMsg) returned %d", result);
            notifyDllEvent(static_cast<unsigned int>(result));
        }
    }
    // The flag spares the mutex when no callback is set. A batch that failed midway is still
    // reported for its sent part: with 2 of 5 frames written, the callback gets msgs[0] and
    // msgs[1].
    if (written == 0 || !d->hasTxCallback.load(std::memory_order_acquire))
        return;
    CGuard guard(d->txCallbackMutex);
    // Tested again under the mutex, as the callback may have been cleared since the flag was read.
    if (d->txCallback)
        for (unsigned int i = 0; i < written; ++i)
            d->txCallback(msgs[i]);
}

void CCANopenBus::notifyRecvMsg(const CCANMsg& msg)
{
    {
        // Held while the listener runs, so a removeListener() on another thread returns only after
        // the frame in progress is done with.
        CGuard guard(d->mutex);
        d->lastRxTime.store(CPollingTimer::getMilliSec(), std::memory_order_relaxed);
        const unsigned int canId = msg.getID();
        // The identifier is checked before it selects a slot. With reception switched off, the
        // time above and the callback below still see the frame.
        if (d->rxEnabled && canId < CListenerArchive::SLOT_COUNT) {
            if (CCANListener* listener = d->archive.getListener(canId))
                listener->processRxMsg(msg);
        }
    }
    if (!d->hasRxCallback.load(std::memory_order_acquire))
        return;
    // Held during the call, which is what makes setCANRxCallback() wait for a running callback.
    CGuard guard(d->rxCallbackMutex);
    if (d->rxCallback)
        d->rxCallback(msg);
}

void CCANopenBus::setCANRxCallback(const MsgCallback& callback)
{
    CGuard guard(d->rxCallbackMutex);
    d->rxCallback = callback;
    d->hasRxCallback.store(static_cast<bool>(d->rxCallback), std::memory_order_release);
}

void CCANopenBus::setCANTxCallback(const MsgCallback& callback)
{
    CGuard guard(d->txCallbackMutex);
    d->txCallback = callback;
    d->hasTxCallback.store(static_cast<bool>(d->txCallback), std::memory_order_release);
}

// Waits on the bus mutex, so once this returns to another thread no frame is still being handed on
// under the former setting.
void CCANopenBus::setMsgTxRxEnable(bool enable)
{
    CGuard guard(d->mutex);
    d->rxEnabled = enable;
}

std::uint64_t CCANopenBus::msecsSinceLastRx() const
{
    return CPollingTimer::getMilliSec() - lastRxMilliSec();
}

std::uint64_t CCANopenBus::lastRxMilliSec() const
{
    return d->lastRxTime.load(std::memory_order_relaxed);
}

CCANListener* CCANopenBus::addListener(CCANListener& listener)
{
    const unsigned int canId = listener.getCanId();
    // Set before filing, since a frame may reach the listener as soon as it has its slot.
    listener.setBus(this);
    CGuard guard(d->mutex);
    CCANListener* previous = canId < CListenerArchive::SLOT_COUNT ? d->archive.getListener(canId) : nullptr;
    // Empties the slot first, so that the new listener does not meet the old one. The displaced
    // listener is returned and gets no setBus(nullptr) here, unlike in removeListener().
    d->archive.removeListener(canId);
    d->archive.addListener(&listener);
    return previous;
}

void CCANopenBus::removeListener(CCANListener& listener)
{
    {
        CGuard guard(d->mutex);
        d->archive.removeListener(&listener);
    }
    // Cleared only after the unfiling, which waits for a frame in progress; the listener can thus
    // use its bus until that frame is handled.
    listener.setBus(nullptr);
}

CCANListener* CCANopenBus::removeListener(unsigned int canId)
{
    CCANListener* removed;
    {
        CGuard guard(d->mutex);
        removed = d->archive.removeListener(canId);
    }
    if (removed != nullptr)
        removed->setBus(nullptr);
    return removed;
}

// Exchanges under one lock, so no frame falls between removal and filing. A null listener just
// empties the slot.
CCANListener* CCANopenBus::setListener(CCANListener* listener, unsigned int canId)
{
    CGuard guard(d->mutex);
    CCANListener* previous = d->archive.removeListener(canId);
    if (listener != nullptr) {
        listener->setBus(this);
        d->archive.addListener(listener);
    }
    return previous;
}

// Called by setCanId() when the listener already carries its new identifier, so the slot to empty
// has to be named separately.
int CCANopenBus::changeListenerCanId(CCANListener* listener, unsigned int oldCanId)
{
    CGuard guard(d->mutex);
    d->archive.removeListener(oldCanId);
    d->archive.addListener(listener);
    return 0;
}

bool CCANopenBus::isListenerRegistered(const CCANListener* listener) const
{
    // Recursive, so a listener may ask this, through isRegisteredOnBus(), while it handles a
    // frame.
    CGuard guard(d->mutex);
    return d->archive.containsListener(listener);
}

CCANListener* CCANopenBus::listener(unsigned int canId) const
{
    CGuard guard(d->mutex);
    return d->archive.getListener(canId);
}

void CCANopenBus::removeAllListeners()
{
    CGuard guard(d->mutex);
    d->archive.clear();
}

void CCANopenBus::enableCANRxFilterSupport(bool enable)
{
    d->archive.enableCANRxFilterSupport(enable);
}

int CCANopenBus::updateRxFilters()
{
    return d->archive.setAllCANRxFilters();
}

unsigned int CCANopenBus::sdoTransferTimeout(eSdoTransferTimoutId id) const
{
    return id == SDO_TIMEOUT_DEFAULT ? d->sdoTimeoutDefault.load() : d->sdoTimeoutPreop.load();
}

void CCANopenBus::setSdoTransferTimeout(eSdoTransferTimoutId id, unsigned int ms)
{
    if (id == SDO_TIMEOUT_DEFAULT)
        d->sdoTimeoutDefault = ms;
    else
        d->sdoTimeoutPreop = ms;
}

void CCANopenBus::notifyDllEvent(unsigned int code)
{
    CStackEventData event;
    event.EventType = STACK_EVENT_DLL;
    event.Data1 = code;
    event.Data2 = 0;
    notifyStackEvent(event);
}

void CCANopenBus::notifyErrEvent(int code)
{
    CStackEventData event;
    event.EventType = STACK_EVENT_ERR;
    // The sign survives as a bit pattern: -5 travels as FFFFFFFBh, and a cast back to int restores
    // it.
    event.Data1 = static_cast<std::uint32_t>(code);
    event.Data2 = 0;
    notifyStackEvent(event);
}

void CCANopenBus::notifyGuardEvent(unsigned char nodeId, eGuardEvent guardEvent)
{
    CStackEventData event;
    event.EventType = STACK_EVENT_GUARD;
    event.Data1 = nodeId;
    event.Data2 = static_cast<std::uint32_t>(guardEvent);
    notifyStackEvent(event);
}

void CCANopenBus::notifyBootup(unsigned char nodeId)
{
    {
        CGuard guard(d->mutex);
        if (!d->bootupReporting)
            return;
    }
    // Posted after the mutex is released here, though on the dispatch thread the outer hold of the
    // recursive mutex remains.
    CStackEventData event;
    event.EventType = STACK_EVENT_NMT;
    event.Data1 = nodeId;
    event.Data2 = NMT_EVENT_INITIALISING;
    notifyStackEvent(event);
}

void CCANopenBus::setBootupReporting(bool on)
{
    CGuard guard(d->mutex);
    d->bootupReporting = on;
}

bool CCANopenBus::isBootupReporting() const
{
    CGuard guard(d->mutex);
    return d->bootupReporting;
}

void CCANopenBus::notifyEmcyEvent(CRemoteDevice* device, const CEmcyMsg& msg)
{
    if (!PARLO_CHECK(device != nullptr, "pRemoteDevice"))
        return;
    CStackEventData event;
    event.EventType = STACK_EVENT_EMCY;
    event.Data1 = device->getNodeId();
    event.Data2 = msg.emergencyErrorCode();
    // The whole message goes along, as Data1 and Data2 have room for just the node id and the
    // error code.
    event.Msg = msg;
    notifyStackEvent(event);
}

// Queues the bare handler pointer, so the handler must stay alive until the event is delivered or
// removeAsyncEvents() has returned.
void CCANopenBus::processRxCANMsgAsynchronously(IAsyncEventHandler* handler, const CCANMsg& msg)
{
    if (!PARLO_CHECK(handler != nullptr, "pHandler"))
        return;
    CStackEventData event;
    event.EventType = STACK_EVENT_ASYNC;
    event.Handler = handler;
    event.Msg = msg;
    notifyStackEvent(event);
}

void CCANopenBus::notifyStackEvent(const CStackEventData& event)
{
    std::shared_ptr<CStackEventQueue> queue;
    {
        std::lock_guard<std::mutex> lock(d->eventQueueMutex);
        // Sharing the queue keeps it alive through the post even if close() detaches it meanwhile.
        queue = d->eventQueue;
    }
    // Without a connection the event is dropped; it does not go to the application queue either.
    if (!queue)
        return;
    // Asynchronous frames always need the event thread. Other events go there only while a
    // listener is set; otherwise they are kept for readStackEventQueue(), and that post never
    // waits, as nobody may be reading.
    if (event.EventType == STACK_EVENT_ASYNC || d->stackEventListener.load() != nullptr) {
        if (!queue->store(event, kEventPostWaitMs))
            PARLO_LOG(StackDiag::LEVEL_ERROR, "Error writing stack event into stack event queue");
    } else if (!d->appQueue.store(event, 0)) {
        PARLO_LOG(StackDiag::LEVEL_ERROR, "Stack event queue full - event lost");
    }
    // Keeps the index within the table: asynchronous events have no text there.
    if (event.EventType != STACK_EVENT_ASYNC && event.EventType <= STACK_EVENT_GUARD)
        PARLO_LOG(StackDiag::LEVEL_INFO, kPostTexts[event.EventType], event.Data1, event.Data2);
}

void CCANopenBus::removeAsyncEvents(const IAsyncEventHandler* handler)
{
    // Null also stands for "nothing being delivered", so the wait below would hold up the caller
    // on an idle bus.
    if (handler == nullptr)
        return;
    std::shared_ptr<CStackEventQueue> queue;
    {
        std::lock_guard<std::mutex> lock(d->eventQueueMutex);
        queue = d->eventQueue;
    }
    // Held from the purge to the wait, so beginDelivery() cannot start on a frame for this handler
    // in between. Frames posted later are not covered: whatever posts them must be stopped first.
    std::unique_lock<std::mutex> lock(d->deliveryMutex);
    if (queue)
        queue->removeIf([handler](const CStackEventData& event) {
            return event.EventType == STACK_EVENT_ASYNC && event.Handler == handler;
        });
    // "CAN Event" removing the handler it delivers to returns into it: no wait.
    const std::uint64_t me = CThread::currentThreadId();
    d->deliveryDone.wait(lock, [&] { return d->delivering != handler || d->deliveringThread == me; });
}

bool CCANopenBus::readStackEventQueue(CStackEventData& event)
{
    // Holds the events posted while no stack-event listener was set; false when there is none.
    return d->appQueue.take(event, 0);
}

void CCANopenBus::setStackEventListener(IStackEventListener* listener)
{
    std::unique_lock<std::mutex> lock(d->deliveryMutex);
    // Exchanged under the delivery lock: a delivery already marked may still use the old listener
    // and is waited for below, while one that begins later loads the new pointer.
    IStackEventListener* previous = d->stackEventListener.exchange(listener);
    if (previous == nullptr || previous == listener)
        return;
    // A caller in a frame listener or a frame callback, or holding
    // busMutex(), holds what the delivery may need (that lock, or "CAN
    // Dispatch" for close()): waiting for it there would lock both threads
    // up for good.
    if (d->holdsALockAroundOutsideCode())
        return;
    // The listener taken off may go once this returns: a delivery to it in
    // progress ends first, unless it is the caller ("CAN Event" itself).
    const std::uint64_t me = CThread::currentThreadId();
    d->deliveryDone.wait(lock, [&] { return !d->deliveringToListener || d->deliveringThread == me; });
}

void CCANopenBus::handleStackEvent(const CStackEventData& event)
{
    // Loaded at delivery, not at posting: an event queued for a listener since replaced goes to
    // the new one, and is dropped if there is none.
    if (IStackEventListener* listener = d->stackEventListener.load())
        listener->handleStackEvent(event);
}

void CCANopenBus::setDeviceEventListener(IDeviceEventListener* listener)
{
    // A plain swap without waiting: a handleProcDataChange() in progress on another thread may
    // still be inside the old listener.
    d->deviceEventListener = listener;
}

// Calls the listener directly on the calling thread, with no queue in between.
void CCANopenBus::handleProcDataChange(CRemoteDevice* device, unsigned short index, unsigned char subIndex)
{
    if (IDeviceEventListener* listener = d->deviceEventListener.load())
        listener->handleProcDataChange(device, index, subIndex);
}

void CCANopenBus::getDetectedNodeIdList(CNodeIdListBitfield& list) const
{
    // The boot-up listener adds ids on the dispatch thread under the bus mutex.
    CGuard guard(d->mutex);
    d->detected.getNodeIdBitfield(list);
}

CMutex& CCANopenBus::busMutex() const
{
    return d->mutex;
}

void CCANopenBus::setupBootupListener()
{
    CGuard guard(d->mutex);
    // Needed here because the boot-up listener is filed through the archive and does not pass
    // through addListener(), which would set its bus.
    d->bootup.setBus(this);
    d->bootup.registerListeners();
}

void CCANopenBus::removeBootupListener()
{
    CGuard guard(d->mutex);
    // Under the same mutex as frame delivery, so no frame meets a half-restored set of slots.
    d->bootup.removeListeners();
}

CBootupListener* CCANopenBus::bootupListener() const
{
    return &d->bootup;
}

// Handed out without a lock; the dispatch thread adds ids under busMutex(), so a caller has to
// hold it while using the list.
INodeIdList* CCANopenBus::detectedNodeIdList() const
{
    return &d->detected;
}

CListenerArchive& CCANopenBus::listenerArchive() const
{
    return d->archive;
}

} // namespace Zub
