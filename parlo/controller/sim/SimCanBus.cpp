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
constexpr unsigned int kPutWaitMs = 200;
constexpr unsigned int kTakeWaitMs = 200;
constexpr unsigned int kDeliverWaitMs = 200;
constexpr unsigned int kStopWaitMs = 300;
constexpr int kBusThreadPriority = 6;
constexpr unsigned int kBatchSize = 64;
// Frames of a run handed to the bus queue under one lock: a whole sub-block
// of a block transfer (127 segments).
constexpr unsigned int kRunSize = 128;

// A frame on the cable and the controller that wrote it (none when written
// through putMsgToBus); the sender is only compared, never called.
struct CBusFrame
{
    CCANMsg msg;
    const CSimCanController* sender = nullptr;
};

// The distinct senders of a batch, for the order of the wake-ups.
class CSenders
{
public:
    void note(const CSimCanController* sender)
    {
        if (sender == nullptr || std::find(m_senders, m_senders + m_count, sender) != m_senders + m_count)
            return;
        m_senders[m_count++] = sender;
    }
    bool sent(const CSimCanController* controller) const
    {
        return std::find(m_senders, m_senders + m_count, controller) != m_senders + m_count;
    }

private:
    const CSimCanController* m_senders[kBatchSize];
    unsigned int m_count = 0;
};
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

    CBoundedQueue<CBusFrame> queue{kBusQueueSize, kReaderReserve};

private:
    CSimCanBusPrivate* m_bus;
};

class CSimCanBusPrivate
{
public:
    explicit CSimCanBusPrivate(CSimCanBus* owner) : q(owner) {}

    void deliver(CCANMsg* msgs, unsigned int n, const CSenders& senders)
    {
        // Held across the delivery, so a controller that detaches waits until
        // the delivery thread no longer uses it.
        std::lock_guard<std::mutex> lock(controllersMutex);
        // Every controller with room takes the frames at once; their readers
        // are woken next, the senders' own last, so that on a processor
        // shared by several readers the one a frame is meant for runs first.
        // Then the delivery waits for room at those whose readers lag, as a
        // cable holds back its writers until every card has taken the frame.
        // A writer that reads a controller itself never waits for the bus,
        // so the readers waited for here are not waiting for this thread.
        unsigned int lagging[CSimCanBus::MAX_CONTROLLERS];
        unsigned int taken[CSimCanBus::MAX_CONTROLLERS];
        bool wakeDue[CSimCanBus::MAX_CONTROLLERS];
        unsigned int laggingCount = 0;
        for (unsigned int i = 0; i < count; ++i) {
            const unsigned int stored = controllers[i]->receiveMsgs(msgs, n, wakeDue[i]);
            if (stored < n) {
                lagging[laggingCount] = i;
                taken[laggingCount++] = stored;
            }
        }
        for (const bool senderPass : {false, true})
            for (unsigned int i = 0; i < count; ++i)
                if (wakeDue[i] && senders.sent(controllers[i]) == senderPass)
                    controllers[i]->wakeReader();
        for (unsigned int k = 0; k < laggingCount; ++k)
            controllers[lagging[k]]->receiveRest(msgs + taken[k], n - taken[k], kDeliverWaitMs);
    }

    // Queues frames of one writer in order, each wait for room up to 200 ms,
    // until giveUp; returns how many were queued.
    template <typename GiveUp>
    unsigned int put(const CSimCanController* sender, const CCANMsg* msgs, unsigned int count, GiveUp giveUp)
    {
        CBoundedQueue<CBusFrame>& queue = thread->queue;
        // A thread that reads a controller (a bus's dispatch thread answering
        // a frame) must not wait for the delivery thread, which may be
        // waiting for that very reader, or for another reader waiting in
        // turn: its frames go beyond the queue's capacity at once.
        const bool reader = threadReadsSimCanController();
        if (count == 1) {
            const CBusFrame frame{*msgs, sender};
            return (reader ? queue.storeUsingReserve(frame) : queue.store(frame, kPutWaitMs)) ? 1 : 0;
        }
        CBusFrame frames[kRunSize];
        unsigned int stored = 0;
        while (stored < count) {
            const unsigned int chunk = std::min(count - stored, kRunSize);
            for (unsigned int i = 0; i < chunk; ++i)
                frames[i] = CBusFrame{msgs[stored + i], sender};
            if (reader) {
                if (!queue.storeUsingReserve(frames, chunk))
                    return stored;
                stored += chunk;
                continue;
            }
            unsigned int done = 0;
            while (done < chunk && !giveUp()) {
                // Every frame has its 200 ms, as when written one by one.
                const unsigned int more = queue.storeSomeUnless(frames + done, chunk - done, kPutWaitMs, giveUp);
                if (more == 0)
                    return stored + done;
                done += more;
            }
            stored += done;
            if (done < chunk)
                return stored;
        }
        return stored;
    }

    CSimCanBus* q;
    std::shared_ptr<CSimCanBusLink> link = std::make_shared<CSimCanBusLink>();
    std::unique_ptr<CSimCanBusThread> thread;
    mutable std::mutex controllersMutex;
    CSimCanController* controllers[CSimCanBus::MAX_CONTROLLERS] = {};
    unsigned int count = 0;
};

void CSimCanBusThread::run()
{
    // Frames waiting together are handed on together: one lock per queue
    // per batch instead of per frame, in the same order.
    CBusFrame batch[kBatchSize];
    CCANMsg msgs[kBatchSize];
    while (isActive()) {
        const unsigned int n = queue.takeSomeUnless(batch, kBatchSize, kTakeWaitMs, [this] { return !isActive(); });
        if (n == 0)
            continue;
        CSenders senders;
        for (unsigned int i = 0; i < n; ++i) {
            msgs[i] = batch[i].msg;
            senders.note(batch[i].sender);
        }
        m_bus->deliver(msgs, n, senders);
        for (unsigned int i = 0; i < n; ++i)
            PARLO_TRACE_IF(StackDiag::TRACE_FRAMES, "%s", msgs[i].toString().c_str());
    }
}

CSimCanBus::CSimCanBus() : d(new CSimCanBusPrivate(this))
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
    return msg != nullptr && putMsgFrom(nullptr, *msg);
}

unsigned int CSimCanBus::putMsgsToBus(const CCANMsg* msgs, unsigned int count, const std::function<bool()>& giveUp)
{
    return putMsgsFrom(nullptr, msgs, count, giveUp);
}

bool CSimCanBus::putMsgFrom(const CSimCanController* sender, const CCANMsg& msg)
{
    return d->put(sender, &msg, 1, [] { return false; }) == 1;
}

unsigned int CSimCanBus::putMsgsFrom(const CSimCanController* sender, const CCANMsg* msgs, unsigned int count,
                                     const std::function<bool()>& giveUp)
{
    if (msgs == nullptr || count == 0)
        return 0;
    return d->put(sender, msgs, count, [&giveUp] { return giveUp && giveUp(); });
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
        d->deliver(msg, 1, CSenders());
}

} // namespace Zub
