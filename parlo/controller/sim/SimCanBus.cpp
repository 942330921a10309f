#include "parlo/controller/sim/SimCanBus.h"

#include "parlo/common/CANMsg.h"
#include "parlo/common/StackDiag.h"
#include "parlo/controller/sim/SimCanBusLink_p.h"
#include "parlo/controller/sim/SimCanController.h"
#include "zub/BoundedQueue.h"
#include "zub/SpinWait.h"
#include "zub/Thread.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace Zub {

namespace {
constexpr unsigned int kBusQueueSize = 1024;
// Room beyond the queue for writers that read a simulated controller
// themselves and so never wait (see putMsgToBus).
constexpr unsigned int kReaderReserve = 1024;
constexpr unsigned int kTakeWaitMs = 200;
constexpr unsigned int kStopWaitMs = 300;
constexpr int kBusThreadPriority = 6;
constexpr unsigned int kBatchSize = 64;
} // namespace

class CSimCanBusThread : public CThread
{
public:
    explicit CSimCanBusThread(CSimCanBusPrivate* bus)
        : CThread("CSimCanBus", kBusThreadPriority)
        , m_bus(bus)
    {
        queue.spinBeforeSleeping(SpinWait::HAND_OFF_SPIN_US);
    }
    void run() override;

    CBoundedQueue<CCANMsg> queue{kBusQueueSize, kReaderReserve};

private:
    CSimCanBusPrivate* m_bus;
};

class CSimCanBusPrivate
{
public:
    CSimCanBusPrivate(CSimCanBus* owner, unsigned int roomWaitMs)
        : q(owner), link(std::make_shared<CSimCanBusLink>(roomWaitMs))
    {
    }

    // Given at construction; the controllers read it through the link.
    unsigned int roomWaitMs() const { return link->roomWaitMs; }

    void deliver(CCANMsg* msgs, unsigned int n)
    {
        // Held across the delivery, so a controller that detaches waits until
        // the delivery thread no longer uses it.
        std::lock_guard<std::mutex> lock(controllersMutex);
        // Every controller with room takes the frames at once; then the
        // delivery waits for room at those whose readers lag, as a cable
        // holds back its writers until every card has taken the frame. A
        // writer that reads a controller itself never waits for the bus, so
        // the readers waited for here are not waiting for this thread.
        unsigned int lagging[CSimCanBus::MAX_CONTROLLERS];
        unsigned int taken[CSimCanBus::MAX_CONTROLLERS];
        unsigned int laggingCount = 0;
        for (unsigned int i = 0; i < count; ++i) {
            const unsigned int stored = controllers[i]->receiveMsgs(msgs, n);
            if (stored < n) {
                lagging[laggingCount] = i;
                taken[laggingCount++] = stored;
            }
        }
        for (unsigned int k = 0; k < laggingCount; ++k)
            controllers[lagging[k]]->receiveRest(msgs + taken[k], n - taken[k], roomWaitMs());
    }

    CSimCanBus* q;
    std::shared_ptr<CSimCanBusLink> link;
    std::unique_ptr<CSimCanBusThread> thread;
    mutable std::mutex controllersMutex;
    CSimCanController* controllers[CSimCanBus::MAX_CONTROLLERS] = {};
    unsigned int count = 0;
};

void CSimCanBusThread::run()
{
    // Frames waiting together are handed on together: one lock per queue
    // per batch instead of per frame, in the same order.
    CCANMsg batch[kBatchSize];
    while (isActive()) {
        const unsigned int n = queue.takeSomeUnless(batch, kBatchSize, kTakeWaitMs, [this] { return !isActive(); });
        if (n == 0)
            continue;
        m_bus->deliver(batch, n);
        for (unsigned int i = 0; i < n; ++i)
            PARLO_TRACE_IF(StackDiag::TRACE_FRAMES, "%s", batch[i].toString().c_str());
    }
}

CSimCanBus::CSimCanBus(unsigned int roomWaitMs) : d(new CSimCanBusPrivate(this, roomWaitMs))
{
    d->link->bus = this;
    d->thread.reset(new CSimCanBusThread(d.get()));
    d->thread->start();
}

CSimCanBus::~CSimCanBus()
{
    {
        // Writers still in putMsgToBus finish first; none starts afterwards,
        // so the queue is not in use when it goes with the thread.
        std::unique_lock<std::shared_mutex> gone(d->link->mutex);
        d->link->bus = nullptr;
    }
    close();
    d->thread.reset();
    std::lock_guard<std::mutex> lock(d->controllersMutex);
    for (unsigned int i = 0; i < d->count; ++i)
        d->controllers[i]->detachedFromBus();
    d->count = 0;
}

bool CSimCanBus::addSimCanController(CSimCanController* controller)
{
    std::lock_guard<std::mutex> lock(d->controllersMutex);
    if (controller == nullptr || d->count >= MAX_CONTROLLERS)
        return false;
    d->controllers[d->count++] = controller;
    return true;
}

bool CSimCanBus::removeSimCanController(CSimCanController* controller)
{
    std::lock_guard<std::mutex> lock(d->controllersMutex);
    CSimCanController** end = d->controllers + d->count;
    CSimCanController** found = std::find(d->controllers, end, controller);
    if (found == end)
        return false;
    std::copy(found + 1, end, found);
    --d->count;
    d->controllers[d->count] = nullptr;
    return true;
}

bool CSimCanBus::putMsgToBus(const CCANMsg* msg)
{
    if (msg == nullptr)
        return false;
    // A thread that reads a controller (a bus's dispatch thread answering a
    // frame) must not wait for the delivery thread, which may be waiting for
    // that very reader, or for another reader waiting in turn: its frames go
    // beyond the queue's capacity at once.
    if (threadReadsSimCanController())
        return d->thread->queue.storeUsingReserve(*msg);
    return d->thread->queue.store(*msg, d->roomWaitMs());
}

unsigned int CSimCanBus::putMsgsToBus(const CCANMsg* msgs, unsigned int count, const std::function<bool()>& giveUp)
{
    if (msgs == nullptr || count == 0)
        return 0;
    CBoundedQueue<CCANMsg>& queue = d->thread->queue;
    if (threadReadsSimCanController())
        return queue.storeUsingReserve(msgs, count) ? count : 0;
    const auto abandon = [&giveUp] { return giveUp && giveUp(); };
    unsigned int stored = 0;
    while (stored < count && !abandon()) {
        // Every frame has its wait, as when written one by one.
        const unsigned int more = queue.storeSomeUnless(msgs + stored, count - stored, d->roomWaitMs(), abandon);
        if (more == 0)
            break;
        stored += more;
    }
    return stored;
}

void CSimCanBus::close()
{
    d->thread->requestStop();
    d->thread->queue.wakeWaitingConsumers();
    d->thread->waitForCompletion(kStopWaitMs);
}

std::shared_ptr<CSimCanBusLink> CSimCanBus::link() const
{
    return d->link;
}

CThread* CSimCanBus::getThreadObj() const
{
    return d->thread.get();
}

unsigned int CSimCanBus::controllerCount() const
{
    std::lock_guard<std::mutex> lock(d->controllersMutex);
    return d->count;
}

void CSimCanBus::receiveMsg(CCANMsg* msg)
{
    if (msg != nullptr)
        d->deliver(msg, 1);
}

} // namespace Zub
